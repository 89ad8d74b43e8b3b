#include <algorithm>

#include "base/score.h"
#include "eval/endgames.h"
#include "eval/eval.h"

using namespace BitBoards;

namespace {

// The material shortcut of evaluate: the positional terms are assumed never
// to be worth more than this (about a bishop). A fixed number, independent
// of any personality.
constexpr int LAZY_MARGIN = 335;

constexpr uint64_t FILE_A = 0x0101010101010101ULL;

constexpr uint64_t bit(Square sq) {
    return uint64_t(1) << sq;
}

inline Square msb(uint64_t b) {
    return 63 - __builtin_clzll(b);
}

inline uint64_t pawnAttackSet(uint64_t pawns, Side s) {
    const uint64_t notA = ~FILE_A, notH = ~(FILE_A << 7);
    return s == WHITE ? ((pawns & notA) << 7) | ((pawns & notH) << 9) : ((pawns & notA) >> 9) | ((pawns & notH) >> 7);
}

inline int bishopCount(uint64_t materialKey, Side s) {
    return int((materialKey >> (4 * (BISHOP + 8 * s))) & 15);
}

// Attack sets of a side's knights, bishops, rooks and queens.
enum { ATT_KNIGHT, ATT_BISHOP, ATT_ROOK, ATT_QUEEN };

// Records n uses of a parameter by side s in a trace evaluation.
template <bool Trace>
inline void use(ChessEvalTrace* trace, int index, Side s, float n = 1) {
    if constexpr (Trace) trace->uses[index][s] += n;
}

inline void addTo(int& mid, int& end, const EvalPair& value) {
    mid += value.mid;
    end += value.end;
}

}  // namespace

// What the piece terms of one evaluation share: pawn sets, the squares
// counted for mobility, and the sums by side.
struct ChessPieceTerms {
    uint64_t pawns[2];
    uint64_t pawnAttacks[2];
    // The squares counted for mobility: not attacked by enemy pawns, not
    // the own king and not an own pawn that cannot advance.
    uint64_t mobilityArea[2];
    uint64_t attacks[2][4] = {};     // by ATT_KNIGHT .. ATT_QUEEN
    uint64_t allAttacks[2];          // every square a side attacks, king included
    uint64_t attackedTwice[2] = {};  // squares a side attacks at least twice
    // The king's area (the king and its neighbours) of each side, and the
    // enemy pieces that attack it: their number by type, and their attacks
    // on its squares.
    uint64_t kingArea[2];
    int areaAttackers[2][4] = {};
    int areaAttackerCount[2] = {0, 0};
    int areaAttacks[2] = {0, 0};
    int mid[2] = {0, 0}, end[2] = {0, 0};
    int mobMid[2] = {0, 0}, mobEnd[2] = {0, 0};
};

template <int Type, bool Trace>
void ChessEval::evalPieces(const ChessBoard& board, Side s, ChessPieceTerms& t, ChessEvalTrace* trace) const {
    using namespace EvalTerm;
    constexpr int psqtTerm = Type == KNIGHT   ? KnightPsqt
                             : Type == BISHOP ? BishopPsqt
                             : Type == ROOK   ? RookPsqt
                                              : QueenPsqt;
    constexpr int mobilityTerm = Type == KNIGHT   ? KnightMobility
                                 : Type == BISHOP ? BishopMobility
                                 : Type == ROOK   ? RookMobility
                                                  : QueenMobility;
    const Side o = ~s;
    const int flip = s == WHITE ? 56 : 0;
    const uint64_t occupied = board.bitboardAll;
    // The endgame value of a piece replaces its middle-game one in the end sum.
    const int endMaterial = piecesValueEnd[Type] - piecesValue[Type];
    for (uint64_t b = board.bitboardPiece[s][Type]; b;) {
        const Square sq = popLsb(b);
        t.mid[s] += psqt[s][Type][sq].mid;
        t.end[s] += psqt[s][Type][sq].end + endMaterial;
        use<Trace>(trace, psqtTerm + (sq ^ flip), s);

        uint64_t a;
        if constexpr (Type == KNIGHT)
            a = knight_attack[sq];
        else if constexpr (Type == BISHOP)
            a = bishopAttacks(sq, occupied);
        else if constexpr (Type == ROOK)
            a = rookAttacks(sq, occupied);
        else
            a = queenAttacks(sq, occupied);
        t.attackedTwice[s] |= t.allAttacks[s] & a;
        t.allAttacks[s] |= a;
        t.attacks[s][Type - KNIGHT] |= a;
        if (a & t.kingArea[o]) {
            t.areaAttackers[o][Type - KNIGHT]++;
            t.areaAttackerCount[o]++;
            t.areaAttacks[o] += popCount(a & t.kingArea[o]);
        }
        const int reached = popCount(a & t.mobilityArea[s]);
        addTo(t.mobMid[s], t.mobEnd[s], params[mobilityTerm + reached]);
        use<Trace>(trace, mobilityTerm + reached, s);

        const uint64_t enemyPawns = t.pawns[o];
        if constexpr (Type == KNIGHT) {
            // Outpost: out of reach of enemy pawns and guarded by an own pawn.
            if (!(t.pawnAttacks[o] & bit(sq)) && (t.pawnAttacks[s] & bit(sq))) {
                addTo(t.mid[s], t.end[s], outpostKnight[s][sq]);
                use<Trace>(trace, KnightOutpost + (sq ^ flip), s);
            }
            // Knight caught in the enemy's corner behind two pawns.
            const bool trapped = s == WHITE ? (sq == A7 && (enemyPawns & bit(A6)) && (enemyPawns & bit(B7))) ||
                                                  (sq == H7 && (enemyPawns & bit(H6)) && (enemyPawns & bit(G7)))
                                            : (sq == A2 && (enemyPawns & bit(A3)) && (enemyPawns & bit(B2))) ||
                                                  (sq == H2 && (enemyPawns & bit(H3)) && (enemyPawns & bit(G2)));
            if (trapped) {
                addTo(t.mid[s], t.end[s], params[TrappedKnight]);
                use<Trace>(trace, TrappedKnight, s);
            }
        } else if constexpr (Type == BISHOP) {
            // Bishop that took the a7/h7 pawn and is shut in by b6/g6.
            const bool trapped = s == WHITE
                                     ? (sq == A7 && (enemyPawns & bit(B6))) || (sq == H7 && (enemyPawns & bit(G6)))
                                     : (sq == A2 && (enemyPawns & bit(B3))) || (sq == H2 && (enemyPawns & bit(G3)));
            if (trapped) {
                addTo(t.mid[s], t.end[s], params[TrappedBishop]);
                use<Trace>(trace, TrappedBishop, s);
            }
        } else if constexpr (Type == ROOK) {
            const uint64_t fileMask = BitBoards::file[fileOf(sq)];
            if (!(t.pawns[s] & fileMask)) {
                const int bonus = (enemyPawns & fileMask) ? RookSemiOpenFile : RookOpenFile;
                addTo(t.mid[s], t.end[s], params[bonus]);
                use<Trace>(trace, bonus, s);
            }
            // The seventh rank seen from s, with the enemy king on its back
            // rank or enemy pawns on the seventh.
            const uint64_t seventh = BitBoards::rank[s == WHITE ? 6 : 1];
            const uint64_t enemyBack = BitBoards::rank[s == WHITE ? 7 : 0];
            if ((bit(sq) & seventh) && ((bit(board.kingSquare[o]) & enemyBack) || (enemyPawns & seventh))) {
                addTo(t.mid[s], t.end[s], params[Rook7thRank]);
                use<Trace>(trace, Rook7thRank, s);
            }
            // Rook shut in on its back rank by its own uncastled king.
            const Square home = s == WHITE ? A1 : A8;
            const int rookFile = sq - home, kingFile = board.kingSquare[s] - home;
            if (rookFile >= 0 && rookFile < 8 && kingFile >= 0 && kingFile < 8) {
                const bool trapped = (rookFile >= 6 && kingFile >= 5 && kingFile < rookFile) ||
                                     (rookFile <= 2 && kingFile >= 1 && kingFile <= 2 && kingFile > rookFile);
                if (trapped) {
                    addTo(t.mid[s], t.end[s], params[TrappedRook]);
                    use<Trace>(trace, TrappedRook, s);
                }
            }
        }
    }
}

template <bool Trace>
EvalPair ChessEval::kingDanger(const ChessBoard& board, Side s, const ChessPieceTerms& t, ChessEvalTrace* trace) const {
    using namespace EvalTerm;
    const Side o = ~s;
    const int enemyQueens = popCount(board.bitboardPiece[o][QUEEN]);
    if (t.areaAttackerCount[s] <= 1 - enemyQueens) return {0, 0};

    const Square king = board.kingSquare[s];
    const uint64_t occupied = board.bitboardAll;
    // Squares the enemy attacks that are guarded at most once, and then
    // only by the king or the queen.
    const uint64_t weak =
        t.allAttacks[o] & ~t.attackedTwice[s] & (~t.allAttacks[s] | t.attacks[s][ATT_QUEEN] | king_attack[king]);
    // Where an enemy piece may stand safely: not on its own pieces, and not
    // guarded, or weak and attacked twice.
    const uint64_t safe = ~board.bitboardSide[o] & (~t.allAttacks[s] | (weak & t.attackedTwice[o]));
    const uint64_t bishopLines = bishopAttacks(king, occupied), rookLines = rookAttacks(king, occupied);
    const int uses[] = {
        t.areaAttackers[s][ATT_KNIGHT],
        t.areaAttackers[s][ATT_BISHOP],
        t.areaAttackers[s][ATT_ROOK],
        t.areaAttackers[s][ATT_QUEEN],
        t.areaAttacks[s],
        popCount(weak & t.kingArea[s]),
        enemyQueens == 0,
        popCount(knight_attack[king] & safe & t.attacks[o][ATT_KNIGHT]),
        popCount(bishopLines & safe & t.attacks[o][ATT_BISHOP]),
        popCount(rookLines & safe & t.attacks[o][ATT_ROOK]),
        popCount((bishopLines | rookLines) & safe & t.attacks[o][ATT_QUEEN]),
        1,
    };
    static_assert(sizeof(uses) / sizeof(uses[0]) == COUNT - SAFETY_FIRST);
    int mid = 0, end = 0;
    for (int i = 0; i < COUNT - SAFETY_FIRST; i++) {
        mid += uses[i] * params[SAFETY_FIRST + i].mid;
        end += uses[i] * params[SAFETY_FIRST + i].end;
        use<Trace>(trace, SAFETY_FIRST + i, s, float(uses[i]));
    }
    return {-std::max(mid, 0) * std::max(mid, 0) / SAFETY_MID_DIVISOR, -std::max(end, 0) / SAFETY_END_DIVISOR};
}

template <bool Trace>
void ChessEval::evalThreats(const ChessBoard& board, Side s, ChessPieceTerms& t, ChessEvalTrace* trace) const {
    using namespace EvalTerm;
    const Side o = ~s;
    const uint64_t ours = t.allAttacks[s], theirs = t.allAttacks[o];
    const uint64_t minorAttacks = t.attacks[s][ATT_KNIGHT] | t.attacks[s][ATT_BISHOP];
    const uint64_t majorAttacks = t.attacks[s][ATT_ROOK] | t.attacks[s][ATT_QUEEN];
    const uint64_t kingAttacks = king_attack[board.kingSquare[s]];
    const uint64_t(&their)[8] = board.bitboardPiece[o];
    const uint64_t minors = their[KNIGHT] | their[BISHOP];
    const uint64_t pieces = minors | their[ROOK] | their[QUEEN];

    // Safe pawn pushes: one step (two from the start rank) to empty squares
    // that no enemy pawn attacks and that are guarded or not attacked.
    const uint64_t empty = ~board.bitboardAll;
    const uint64_t startRank = BitBoards::rank[s == WHITE ? 2 : 5];
    uint64_t pushes = s == WHITE ? (t.pawns[s] << 8) & empty : (t.pawns[s] >> 8) & empty;
    pushes |= s == WHITE ? ((pushes & startRank) << 8) & empty : ((pushes & startRank) >> 8) & empty;
    pushes &= ~t.pawnAttacks[o] & (ours | ~theirs);

    const int counts[] = {
        popCount(their[PAWN] & ours & ~theirs),
        popCount(minors & t.pawnAttacks[s]),
        popCount(minors & minorAttacks),
        popCount(minors & majorAttacks & ~t.pawnAttacks[o]),
        popCount(their[ROOK] & (t.pawnAttacks[s] | minorAttacks)),
        popCount(their[QUEEN] & ours),
        popCount((minors | their[ROOK]) & kingAttacks & ~theirs),
        popCount(pieces & ours & ~theirs),
        popCount(pawnAttackSet(pushes, s) & pieces),
    };
    static_assert(sizeof(counts) / sizeof(counts[0]) == ThreatByPawnPush - ThreatWeakPawn + 1);
    for (int i = 0; i < int(sizeof(counts) / sizeof(counts[0])); i++) {
        const int term = ThreatWeakPawn + i;
        t.mid[s] += counts[i] * params[term].mid;
        t.end[s] += counts[i] * params[term].end;
        use<Trace>(trace, term, s, float(counts[i]));
    }
}

int ChessEval::evaluate(const ChessBoard& board, ChessPawnHashTable& pawnTable, int alpha, int beta) const {
    const int sides[2] = {material(board, BLACK), material(board, WHITE)};
    const int difference = sides[board.side] - sides[~board.side];
    if (difference + LAZY_MARGIN < alpha || difference - LAZY_MARGIN > beta)
        return std::clamp(difference, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);
    return evaluateMaterial<false>(board, &pawnTable, nullptr, sides, nullptr);
}

int ChessEval::evaluateFull(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalDetail* detail) const {
    const int sides[2] = {material(board, BLACK), material(board, WHITE)};
    return evaluateMaterial<false>(board, &pawnTable, detail, sides, nullptr);
}

int ChessEval::trace(const ChessBoard& board, ChessEvalTrace& trace) const {
    trace = ChessEvalTrace{};
    for (auto& uses : trace.uses) uses[BLACK] = uses[WHITE] = 0;
    const int sides[2] = {material(board, BLACK), material(board, WHITE)};
    return evaluateMaterial<true>(board, nullptr, nullptr, sides, &trace);
}

template <bool Trace>
int ChessEval::evaluateMaterial(const ChessBoard& board, ChessPawnHashTable* pawnTable, ChessEvalDetail* detail,
                                const int (&material)[2], ChessEvalTrace* trace) const {
    using namespace EvalTerm;
    // Endgame knowledge first: dead draws, won basic endings and drawish
    // material that lowers the final score.
    const int phaseSum = board.gamePhase[BLACK] + board.gamePhase[WHITE];
    int scale = ChessEndGames::FULL_SCALE;
    if (int score; endgameRule(board, score, scale)) {
        if (detail) {
            *detail = ChessEvalDetail{};
            detail->recognized = true;
            detail->score = board.side == WHITE ? score : -score;
        }
        if constexpr (Trace) {
            trace->recognized = true;
            trace->score = board.side == WHITE ? score : -score;
        }
        return score;
    }

    // Material with the bishop pair (middle-game material also weighs the
    // enemy's attack on the king below).
    int matMid[2], matEnd[2];
    for (const Side s : {BLACK, WHITE}) {
        matMid[s] = matEnd[s] = material[s];
        if constexpr (Trace) {
            const uint64_t counts = board.materialKey >> (32 * s);
            for (int type = PAWN; type <= QUEEN; type++)
                use<Trace>(trace, PieceValue + type - PAWN, s, float((counts >> (4 * type)) & 15));
        }
        if (bishopCount(board.materialKey, s) >= 2) {
            matMid[s] += params[BishopPair].mid;
            matEnd[s] += params[BishopPair].end;
            use<Trace>(trace, BishopPair, s);
        }
    }
    int mid = matMid[WHITE] - matMid[BLACK];
    int end = matEnd[WHITE] - matEnd[BLACK];

    const int tempoSign = board.side == WHITE ? 1 : -1;
    mid += tempoSign * params[Tempo].mid;
    end += tempoSign * params[Tempo].end;
    use<Trace>(trace, Tempo, board.side);

    const uint64_t pawns[2] = {board.bitboardPiece[BLACK][PAWN], board.bitboardPiece[WHITE][PAWN]};

    // Centre pawns on their start squares with the square ahead occupied.
    const int blockedWhite =
        ((pawns[WHITE] & bit(D2)) && board.pieces[D3]) + ((pawns[WHITE] & bit(E2)) && board.pieces[E3]);
    const int blockedBlack =
        ((pawns[BLACK] & bit(D7)) && board.pieces[D6]) + ((pawns[BLACK] & bit(E7)) && board.pieces[E6]);
    mid += (blockedWhite - blockedBlack) * params[BlockedCenterPawn].mid;
    end += (blockedWhite - blockedBlack) * params[BlockedCenterPawn].end;
    use<Trace>(trace, BlockedCenterPawn, WHITE, float(blockedWhite));
    use<Trace>(trace, BlockedCenterPawn, BLACK, float(blockedBlack));

    ChessPawnHashEntry traced;
    if constexpr (Trace) traced = pawnStructure<true>(board, trace);
    const ChessPawnHashEntry& pawnEntry = Trace ? traced : evalPawnStructure(board, *pawnTable);
    mid += pawnEntry.mid;
    end += pawnEntry.end;
    const uint64_t passedWhite = pawnEntry.passedWhite, passedBlack = pawnEntry.passedBlack;

    // Pieces: square values (with the move from middle-game to endgame
    // material), attack sets, mobility and the piece-specific terms.
    ChessPieceTerms t;
    t.pawns[BLACK] = pawns[BLACK];
    t.pawns[WHITE] = pawns[WHITE];
    t.pawnAttacks[BLACK] = pawnAttackSet(pawns[BLACK], BLACK);
    t.pawnAttacks[WHITE] = pawnAttackSet(pawns[WHITE], WHITE);
    const uint64_t blocked[2] = {pawns[BLACK] & (board.bitboardAll << 8), pawns[WHITE] & (board.bitboardAll >> 8)};
    for (const Side s : {BLACK, WHITE}) {
        t.mobilityArea[s] = ~(t.pawnAttacks[~s] | bit(board.kingSquare[s]) | blocked[s]);
        t.kingArea[s] = king_attack[board.kingSquare[s]] | bit(board.kingSquare[s]);
        // Pawns attack a square twice from both sides.
        const uint64_t notA = ~FILE_A, notH = ~(FILE_A << 7);
        const uint64_t left = s == WHITE ? (pawns[s] & notA) << 7 : (pawns[s] & notA) >> 9;
        const uint64_t right = s == WHITE ? (pawns[s] & notH) << 9 : (pawns[s] & notH) >> 7;
        t.allAttacks[s] = t.pawnAttacks[s];
        t.attackedTwice[s] = left & right;
    }
    for (const Side s : {WHITE, BLACK}) {
        evalPieces<KNIGHT, Trace>(board, s, t, trace);
        evalPieces<BISHOP, Trace>(board, s, t, trace);
        evalPieces<ROOK, Trace>(board, s, t, trace);
        evalPieces<QUEEN, Trace>(board, s, t, trace);
    }

    // Kings: square values and the pawn shield, weighted by the enemy's
    // material (the danger from the enemy's attacks follows below).
    int kingSafety[2], kingSafetyEnd[2];
    for (const Side s : {WHITE, BLACK}) {
        const Side o = ~s;
        const Square king = board.kingSquare[s];
        addTo(t.mid[s], t.end[s], psqt[s][KING][king]);
        use<Trace>(trace, KingPsqt + (king ^ (s == WHITE ? 56 : 0)), s);

        // The enemy's share of the start material weighs the king's terms.
        const float weight = Trace ? float(matMid[o]) / float(StartMaterial) : 0.0f;
        EvalPair safety{0, 0};
        const int kingRank = s == WHITE ? rankOf(king) : 7 - rankOf(king);
        if (kingRank <= 1) {
            const int kingFile = fileOf(king);
            for (int f = std::max(0, kingFile - 1); f <= std::min(7, kingFile + 1); f++) {
                const uint64_t onFile = pawns[s] & BitBoards::file[f];
                int shieldRank = 0;
                if (onFile) {
                    const Square nearest = s == WHITE ? lsb(onFile) : msb(onFile);
                    shieldRank = s == WHITE ? rankOf(nearest) : 7 - rankOf(nearest);
                }
                addTo(safety.mid, safety.end, params[KingShield + shieldRank]);
                use<Trace>(trace, KingShield + shieldRank, s, weight);
            }
        }

        kingSafety[s] = safety.mid * matMid[o] / StartMaterial;
        kingSafetyEnd[s] = safety.end * matMid[o] / StartMaterial;
    }

    for (const Side s : {WHITE, BLACK}) {
        const uint64_t kingAttacks = king_attack[board.kingSquare[s]];
        t.attackedTwice[s] |= t.allAttacks[s] & kingAttacks;
        t.allAttacks[s] |= kingAttacks;
    }
    for (const Side s : {WHITE, BLACK}) {
        const EvalPair danger = kingDanger<Trace>(board, s, t, trace);
        kingSafety[s] += danger.mid;
        kingSafetyEnd[s] += danger.end;
    }
    for (const Side s : {WHITE, BLACK}) {
        evalThreats<Trace>(board, s, t, trace);
        // Passed pawns whose way the enemy does not control.
        for (uint64_t b = s == WHITE ? passedWhite : passedBlack; b;) {
            const Square sq = popLsb(b);
            const int r = s == WHITE ? rankOf(sq) : 7 - rankOf(sq);
            const uint64_t ahead =
                BitBoards::file[fileOf(sq)] & (s == WHITE ? ~uint64_t(0) << (8 * (rankOf(sq) + 1)) : bit(sq) - 1);
            const uint64_t stop = s == WHITE ? bit(sq) << 8 : bit(sq) >> 8;
            if (!(stop & t.allAttacks[~s])) {
                addTo(t.mid[s], t.end[s], params[PassedPawnSafeStop + r]);
                use<Trace>(trace, PassedPawnSafeStop + r, s);
            }
            if (!(ahead & t.allAttacks[~s])) {
                addTo(t.mid[s], t.end[s], params[PassedPawnSafePath + r]);
                use<Trace>(trace, PassedPawnSafePath + r, s);
            }
        }
    }

    mid += t.mid[WHITE] - t.mid[BLACK];
    end += t.end[WHITE] - t.end[BLACK];
    passedPawns<Trace>(board, passedWhite, passedBlack, mid, end, trace);

    // Blend. A personality weighs mobility and king safety of the engine's
    // own side and of the opponent by separate percentages.
    int midTotal, endTotal;
    if (Trace || !personalityLoaded) {
        midTotal = mid + t.mobMid[WHITE] - t.mobMid[BLACK] + kingSafety[WHITE] - kingSafety[BLACK];
        endTotal = end + t.mobEnd[WHITE] - t.mobEnd[BLACK] + kingSafetyEnd[WHITE] - kingSafetyEnd[BLACK];
    } else {
        const ChessPersonality& p = personalityValues;
        int mobility[2], safety[2];
        mobility[ownSide] = p.MobilityOwn;
        mobility[~ownSide] = p.MobilityOpp;
        safety[ownSide] = p.KingSafetyOwn;
        safety[~ownSide] = p.KingSafetyOpp;
        midTotal = mid + (t.mobMid[WHITE] * mobility[WHITE] - t.mobMid[BLACK] * mobility[BLACK]) / 100 +
                   kingSafety[WHITE] * safety[WHITE] / 100 - kingSafety[BLACK] * safety[BLACK] / 100;
        endTotal = end + (t.mobEnd[WHITE] * mobility[WHITE] - t.mobEnd[BLACK] * mobility[BLACK]) / 100 +
                   kingSafetyEnd[WHITE] * safety[WHITE] / 100 - kingSafetyEnd[BLACK] * safety[BLACK] / 100;
    }

    const int phase = std::min(phaseSum, 24);
    int score = (midTotal * phase + endTotal * (24 - phase)) / 24;
    const int unscaled = score;
    if (scale != 32) score = score * scale / 32;
    score = std::clamp(score, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);

    // Randomness: blend with a noise value that is fixed for the position. A
    // negative share doubles the score at most, so it is brought back into
    // the evaluation's range after the blend.
    if (!Trace && personalityLoaded && personalityValues.Randomness != 0) {
        const int r = personalityValues.Randomness;
        const int noise = int(board.hashKey % 200) - 100;
        score = std::clamp((score * (100 - r) + noise * r) / 100, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);
    }

    if constexpr (Trace) {
        trace->phase = phase;
        trace->scale = scale;
        trace->score = score;
    }
    if (detail) {
        detail->mid = mid;
        detail->end = end;
        for (int s = 0; s < 2; s++) {
            detail->mobMid[s] = t.mobMid[s];
            detail->mobEnd[s] = t.mobEnd[s];
            detail->kingSafety[s] = kingSafety[s];
            detail->kingSafetyEnd[s] = kingSafetyEnd[s];
        }
        detail->midTotal = midTotal;
        detail->endTotal = endTotal;
        detail->phase = phase;
        detail->scale = scale;
        detail->unscaled = unscaled;
        detail->score = score;
        detail->recognized = false;
    }
    return board.side == WHITE ? score : -score;
}
