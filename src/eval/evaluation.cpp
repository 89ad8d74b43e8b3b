// The hand-written evaluation, in named parts: material, pawns, the pieces
// of each type, kings, king safety, threats and passed pawns, each a sum by
// side (ChessEvalTrace names them); then a personality's percentages, the
// taper between middle game and endgame, drawish material and randomness.
#include <algorithm>

#include "base/score.h"
#include "eval/endgames.h"
#include "eval/eval.h"

using namespace BitBoards;

namespace {

constexpr uint64_t bit(Square sq) {
    return uint64_t(1) << sq;
}

// Attack sets of a side's knights, bishops, rooks and queens.
enum { ATT_KNIGHT, ATT_BISHOP, ATT_ROOK, ATT_QUEEN };

// The part of the evaluation that holds a piece type's terms.
constexpr int partOf(int type) {
    return type == KNIGHT   ? EvalPart::Knights
           : type == BISHOP ? EvalPart::Bishops
           : type == ROOK   ? EvalPart::Rooks
                            : EvalPart::Queens;
}

}  // namespace

// One evaluation of one position: what its parts share (pawn sets, attack
// sets, king areas) and the parts' sums by side. The parts are added in
// order, each reading the attack sets the ones before it completed: the
// pieces' attacks are known to the kings, all attacks (the kings' included)
// to king safety, threats and passed pawns. Every member is inlined into
// ChessEval::evaluation, which keeps the sets in registers across the parts
// (apart, the evaluation took a tenth longer). The parts add up their terms
// in local sums and store them once, for the same reason.
template <bool Trace>
class ChessEvaluation {
public:
    [[gnu::always_inline]] inline ChessEvaluation(const ChessEval& eval, const ChessBoard& board,
                                                  ChessEvalTrace* trace);

    // Adds every part; the pawn structure comes from pawnTable unless Trace.
    [[gnu::always_inline]] inline void addParts(ChessPawnHashTable* pawnTable);
    // The final score for White: the parts blended (with a personality's
    // percentages and randomness when withPersonality), tapered and
    // scaled by the drawish-material factor scale (32nds).
    [[gnu::always_inline]] inline int conclude(int scale, bool withPersonality);

private:
    [[gnu::always_inline]] inline void material();
    // Returns the pawn entry, for its passed pawns.
    [[gnu::always_inline]] inline ChessPawnHashEntry pawns(ChessPawnHashTable* pawnTable);
    // Square values, attack set, mobility and the type's own terms of side
    // s's pieces of one type (knight, bishop, rook or queen).
    template <int Type>
    [[gnu::always_inline]] inline void pieces(Side s);
    // The king's square value and its pawn shield.
    [[gnu::always_inline]] inline void kingShelter(Side s);
    // The danger to side s's king (a penalty, see eval_terms.h).
    [[gnu::always_inline]] inline void kingSafety(Side s);
    // Side s's threats against the other side's pieces and pawns.
    [[gnu::always_inline]] inline void threats(Side s);
    [[gnu::always_inline]] inline void passedPawns(Side s, uint64_t passed);

    const ChessEval& eval;
    const ChessBoard& board;
    ChessEvalTrace* trace;
    const ChessTermAdder<Trace> add;
    EvalPair parts[EvalPart::COUNT][2] = {};

    uint64_t pawnSet[2];
    uint64_t pawnAttacks[2];
    // The squares counted for mobility: not attacked by enemy pawns, not
    // the own king and not an own pawn that cannot advance.
    uint64_t mobilityArea[2];
    uint64_t attacks[2][4] = {};  // by ATT_KNIGHT .. ATT_QUEEN
    uint64_t allAttacks[2];       // every square a side attacks, king included once kings are added
    uint64_t attackedTwice[2];    // squares a side attacks at least twice
    // The king's area (the king and its neighbours) of each side, and the
    // enemy pieces that attack it: their number by type, and their attacks
    // on its squares.
    uint64_t kingArea[2];
    int areaAttackers[2][4] = {};
    int areaAttackerCount[2] = {0, 0};
    int areaAttacks[2] = {0, 0};
};

template <bool Trace>
ChessEvaluation<Trace>::ChessEvaluation(const ChessEval& eval, const ChessBoard& board, ChessEvalTrace* trace)
    : eval(eval), board(board), trace(trace), add{eval.params, trace} {
    const uint64_t occupied = board.bitboardAll;
    for (const Side s : {BLACK, WHITE}) {
        pawnSet[s] = board.bitboardPiece[s][PAWN];
        pawnAttacks[s] = pawnAttackSet(pawnSet[s], s);
    }
    const uint64_t blocked[2] = {pawnSet[BLACK] & (occupied << 8), pawnSet[WHITE] & (occupied >> 8)};
    for (const Side s : {BLACK, WHITE}) {
        const uint64_t king = bit(board.kingSquare[s]);
        mobilityArea[s] = ~(pawnAttacks[~s] | king | blocked[s]);
        kingArea[s] = kingAttack[board.kingSquare[s]] | king;
        allAttacks[s] = pawnAttacks[s];
        attackedTwice[s] = pawnDoubleAttackSet(pawnSet[s], s);
    }
}

template <bool Trace>
void ChessEvaluation<Trace>::addParts(ChessPawnHashTable* pawnTable) {
    material();
    add(parts[EvalPart::Tempo][board.side], board.side, EvalTerm::Tempo);
    const ChessPawnHashEntry pawnEntry = pawns(pawnTable);
    for (const Side s : {WHITE, BLACK}) {
        pieces<KNIGHT>(s);
        pieces<BISHOP>(s);
        pieces<ROOK>(s);
        pieces<QUEEN>(s);
    }
    for (const Side s : {WHITE, BLACK}) kingShelter(s);
    for (const Side s : {WHITE, BLACK}) {
        const uint64_t kingAttacks = kingAttack[board.kingSquare[s]];
        attackedTwice[s] |= allAttacks[s] & kingAttacks;
        allAttacks[s] |= kingAttacks;
    }
    for (const Side s : {WHITE, BLACK}) kingSafety(s);
    for (const Side s : {WHITE, BLACK}) {
        threats(s);
        passedPawns(s, s == WHITE ? pawnEntry.passedWhite : pawnEntry.passedBlack);
    }
}

template <bool Trace>
void ChessEvaluation<Trace>::material() {
    using namespace EvalTerm;
    for (const Side s : {BLACK, WHITE}) {
        EvalPair sum{0, 0};
        // The material key holds one 4-bit count per type.
        const uint64_t counts = board.materialKey >> (32 * s);
        for (int type = PAWN; type <= QUEEN; type++)
            add(sum, s, PieceValue + type - PAWN, int((counts >> (4 * type)) & 15));
        if (((counts >> (4 * BISHOP)) & 15) >= 2) add(sum, s, BishopPair);
        parts[EvalPart::Material][s] = sum;
    }
}

template <bool Trace>
ChessPawnHashEntry ChessEvaluation<Trace>::pawns(ChessPawnHashTable* pawnTable) {
    using namespace EvalTerm;
    ChessPawnHashEntry entry;
    if constexpr (Trace) {
        EvalPair sides[2];
        entry = eval.pawnStructure<true>(board, add, sides);
        for (const Side s : {BLACK, WHITE}) parts[EvalPart::Pawns][s] += sides[s];
    } else {
        // The table keeps the balance only: it counts on White's side.
        entry = eval.evalPawnStructure(board, *pawnTable);
        parts[EvalPart::Pawns][WHITE] += EvalPair{entry.mid, entry.end};
    }
    // Centre pawns on their start squares with the square ahead occupied.
    for (const Side s : {BLACK, WHITE}) {
        const Square d = s == WHITE ? D2 : D7, e = s == WHITE ? E2 : E7, ahead = s == WHITE ? 8 : -8;
        const int blocked =
            ((pawnSet[s] & bit(d)) && board.pieces[d + ahead]) + ((pawnSet[s] & bit(e)) && board.pieces[e + ahead]);
        add(parts[EvalPart::Pawns][s], s, BlockedCenterPawn, blocked);
    }
    return entry;
}

template <bool Trace>
template <int Type>
void ChessEvaluation<Trace>::pieces(Side s) {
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
    const uint64_t enemyPawns = pawnSet[o];
    EvalPair sum{0, 0}, mobility{0, 0};
    for (uint64_t b = board.bitboardPiece[s][Type]; b;) {
        const Square sq = popLsb(b);
        add(sum, s, psqtTerm + (sq ^ flip), eval.psqt[s][Type][sq]);

        uint64_t a;
        if constexpr (Type == KNIGHT)
            a = knightAttack[sq];
        else if constexpr (Type == BISHOP)
            a = bishopAttacks(sq, occupied);
        else if constexpr (Type == ROOK)
            a = rookAttacks(sq, occupied);
        else
            a = queenAttacks(sq, occupied);
        attackedTwice[s] |= allAttacks[s] & a;
        allAttacks[s] |= a;
        attacks[s][Type - KNIGHT] |= a;
        if (a & kingArea[o]) {
            areaAttackers[o][Type - KNIGHT]++;
            areaAttackerCount[o]++;
            areaAttacks[o] += popCount(a & kingArea[o]);
        }
        add(mobility, s, mobilityTerm + popCount(a & mobilityArea[s]));

        if constexpr (Type == KNIGHT) {
            // Outpost: out of reach of enemy pawns and guarded by an own pawn.
            if (!(pawnAttacks[o] & bit(sq)) && (pawnAttacks[s] & bit(sq)))
                add(sum, s, KnightOutpost + (sq ^ flip), eval.outpostKnight[s][sq]);
            // Knight caught in the enemy's corner behind two pawns.
            const bool trapped = s == WHITE ? (sq == A7 && (enemyPawns & bit(A6)) && (enemyPawns & bit(B7))) ||
                                                  (sq == H7 && (enemyPawns & bit(H6)) && (enemyPawns & bit(G7)))
                                            : (sq == A2 && (enemyPawns & bit(A3)) && (enemyPawns & bit(B2))) ||
                                                  (sq == H2 && (enemyPawns & bit(H3)) && (enemyPawns & bit(G2)));
            if (trapped) add(sum, s, TrappedKnight);
        } else if constexpr (Type == BISHOP) {
            // Bishop that took the a7/h7 pawn and is shut in by b6/g6.
            const bool trapped = s == WHITE
                                     ? (sq == A7 && (enemyPawns & bit(B6))) || (sq == H7 && (enemyPawns & bit(G6)))
                                     : (sq == A2 && (enemyPawns & bit(B3))) || (sq == H2 && (enemyPawns & bit(G3)));
            if (trapped) add(sum, s, TrappedBishop);
        } else if constexpr (Type == ROOK) {
            const uint64_t fileMask = BitBoards::file[fileOf(sq)];
            if (!(pawnSet[s] & fileMask)) add(sum, s, (enemyPawns & fileMask) ? RookSemiOpenFile : RookOpenFile);
            // The seventh rank seen from s, with the enemy king on its back
            // rank or enemy pawns on the seventh.
            const uint64_t seventh = BitBoards::rank[s == WHITE ? 6 : 1];
            const uint64_t enemyBack = BitBoards::rank[s == WHITE ? 7 : 0];
            if ((bit(sq) & seventh) && ((bit(board.kingSquare[o]) & enemyBack) || (enemyPawns & seventh)))
                add(sum, s, Rook7thRank);
            // Rook shut in on its back rank by its own uncastled king.
            const Square home = s == WHITE ? A1 : A8;
            const int rookFile = sq - home, kingFile = board.kingSquare[s] - home;
            if (rookFile >= 0 && rookFile < 8 && kingFile >= 0 && kingFile < 8) {
                const bool trapped = (rookFile >= 6 && kingFile >= 5 && kingFile < rookFile) ||
                                     (rookFile <= 2 && kingFile >= 1 && kingFile <= 2 && kingFile > rookFile);
                if (trapped) add(sum, s, TrappedRook);
            }
        }
    }
    parts[partOf(Type)][s] = sum;
    parts[EvalPart::Mobility][s] += mobility;
}

// The shield is weighted by the enemy's material; the danger from the
// enemy's attacks is kingSafety's.
template <bool Trace>
void ChessEvaluation<Trace>::kingShelter(Side s) {
    using namespace EvalTerm;
    const Square king = board.kingSquare[s];
    add(parts[EvalPart::Kings][s], s, KingPsqt + (king ^ (s == WHITE ? 56 : 0)), eval.psqt[s][KING][king]);

    EvalPair shield{0, 0};
    const int kingRank = s == WHITE ? rankOf(king) : 7 - rankOf(king);
    if (kingRank <= 1) {
        const int kingFile = fileOf(king);
        for (int f = std::max(0, kingFile - 1); f <= std::min(7, kingFile + 1); f++) {
            const uint64_t onFile = pawnSet[s] & BitBoards::file[f];
            int shieldRank = 0;
            if (onFile) {
                const Square nearest = s == WHITE ? lsb(onFile) : msb(onFile);
                shieldRank = s == WHITE ? rankOf(nearest) : 7 - rankOf(nearest);
            }
            add(shield, s, KingShield + shieldRank);
        }
    }
    // The shield counts by the enemy's share of the start material (its
    // middle-game material with the bishop pair), and so do its uses.
    const int enemyMaterial = parts[EvalPart::Material][~s].mid, start = eval.StartMaterial;
    parts[EvalPart::KingSafety][s] += EvalPair{shield.mid * enemyMaterial / start, shield.end * enemyMaterial / start};
    if constexpr (Trace) {
        const float weight = float(enemyMaterial) / float(start);
        for (int rank = 0; rank < 8; rank++)
            if (trace->uses[KingShield + rank][s] != 0) trace->uses[KingShield + rank][s] *= weight;
    }
}

template <bool Trace>
void ChessEvaluation<Trace>::kingSafety(Side s) {
    using namespace EvalTerm;
    const Side o = ~s;
    const int enemyQueens = popCount(board.bitboardPiece[o][QUEEN]);
    if (areaAttackerCount[s] <= 1 - enemyQueens) return;

    const Square king = board.kingSquare[s];
    const uint64_t occupied = board.bitboardAll;
    // Squares the enemy attacks that are guarded at most once, and then
    // only by the king or the queen.
    const uint64_t weak =
        allAttacks[o] & ~attackedTwice[s] & (~allAttacks[s] | attacks[s][ATT_QUEEN] | kingAttack[king]);
    // Where an enemy piece may stand safely: not on its own pieces, and not
    // guarded, or weak and attacked twice.
    const uint64_t safe = ~board.bitboardSide[o] & (~allAttacks[s] | (weak & attackedTwice[o]));
    const uint64_t bishopLines = bishopAttacks(king, occupied), rookLines = rookAttacks(king, occupied);
    const int uses[] = {
        areaAttackers[s][ATT_KNIGHT],
        areaAttackers[s][ATT_BISHOP],
        areaAttackers[s][ATT_ROOK],
        areaAttackers[s][ATT_QUEEN],
        areaAttacks[s],
        popCount(weak & kingArea[s]),
        enemyQueens == 0,
        popCount(knightAttack[king] & safe & attacks[o][ATT_KNIGHT]),
        popCount(bishopLines & safe & attacks[o][ATT_BISHOP]),
        popCount(rookLines & safe & attacks[o][ATT_ROOK]),
        popCount((bishopLines | rookLines) & safe & attacks[o][ATT_QUEEN]),
        1,
    };
    static_assert(sizeof(uses) / sizeof(uses[0]) == COUNT - SAFETY_FIRST);
    EvalPair danger{0, 0};
    for (int i = 0; i < COUNT - SAFETY_FIRST; i++) add(danger, s, SAFETY_FIRST + i, uses[i]);
    const int mid = std::max(danger.mid, 0), end = std::max(danger.end, 0);
    parts[EvalPart::KingSafety][s] += EvalPair{-mid * mid / SAFETY_MID_DIVISOR, -end / SAFETY_END_DIVISOR};
}

template <bool Trace>
void ChessEvaluation<Trace>::threats(Side s) {
    using namespace EvalTerm;
    const Side o = ~s;
    const uint64_t ours = allAttacks[s], theirs = allAttacks[o];
    const uint64_t minorAttacks = attacks[s][ATT_KNIGHT] | attacks[s][ATT_BISHOP];
    const uint64_t majorAttacks = attacks[s][ATT_ROOK] | attacks[s][ATT_QUEEN];
    const uint64_t kingAttacks = kingAttack[board.kingSquare[s]];
    const uint64_t(&their)[8] = board.bitboardPiece[o];
    const uint64_t minors = their[KNIGHT] | their[BISHOP];
    const uint64_t nonPawns = minors | their[ROOK] | their[QUEEN];

    // Safe pawn pushes: one step (two from the start rank) to empty squares
    // that no enemy pawn attacks and that are guarded or not attacked.
    const uint64_t empty = ~board.bitboardAll;
    const uint64_t startRank = BitBoards::rank[s == WHITE ? 2 : 5];
    uint64_t pushes = s == WHITE ? (pawnSet[s] << 8) & empty : (pawnSet[s] >> 8) & empty;
    pushes |= s == WHITE ? ((pushes & startRank) << 8) & empty : ((pushes & startRank) >> 8) & empty;
    pushes &= ~pawnAttacks[o] & (ours | ~theirs);

    const int counts[] = {
        popCount(their[PAWN] & ours & ~theirs),
        popCount(minors & pawnAttacks[s]),
        popCount(minors & minorAttacks),
        popCount(minors & majorAttacks & ~pawnAttacks[o]),
        popCount(their[ROOK] & (pawnAttacks[s] | minorAttacks)),
        popCount(their[QUEEN] & ours),
        popCount((minors | their[ROOK]) & kingAttacks & ~theirs),
        popCount(nonPawns & ours & ~theirs),
        popCount(pawnAttackSet(pushes, s) & nonPawns),
    };
    static_assert(sizeof(counts) / sizeof(counts[0]) == ThreatByPawnPush - ThreatWeakPawn + 1);
    EvalPair sum{0, 0};
    for (int i = 0; i < int(sizeof(counts) / sizeof(counts[0])); i++) add(sum, s, ThreatWeakPawn + i, counts[i]);
    parts[EvalPart::Threats][s] = sum;
}

// By the pawn's rank: the rank's value, a free stop square, the distances of
// both kings, and a stop square and a way ahead the enemy does not attack.
template <bool Trace>
void ChessEvaluation<Trace>::passedPawns(Side s, uint64_t passed) {
    using namespace EvalTerm;
    const Side o = ~s;
    const Square ownKing = board.kingSquare[s], enemyKing = board.kingSquare[o];
    EvalPair sum{0, 0};
    for (uint64_t b = passed; b;) {
        const Square sq = popLsb(b);
        const int r = s == WHITE ? rankOf(sq) : 7 - rankOf(sq);
        add(sum, s, PassedPawn + r);
        const Square stop = s == WHITE ? sq + 8 : sq - 8;
        if (stop >= 0 && stop < 64 && !board.pieces[stop]) add(sum, s, PassedPawnFreeStop + r);
        add(sum, s, PassedPawnEnemyKing + r, squareDistance(enemyKing, sq) - 1);
        add(sum, s, PassedPawnOwnKing + r, squareDistance(ownKing, sq) - 1);

        const uint64_t stopSquare = s == WHITE ? bit(sq) << 8 : bit(sq) >> 8;
        const uint64_t ahead =
            BitBoards::file[fileOf(sq)] & (s == WHITE ? ~uint64_t(0) << (8 * (rankOf(sq) + 1)) : bit(sq) - 1);
        if (!(stopSquare & allAttacks[o])) add(sum, s, PassedPawnSafeStop + r);
        if (!(ahead & allAttacks[o])) add(sum, s, PassedPawnSafePath + r);
    }
    parts[EvalPart::PassedPawns][s] = sum;
}

template <bool Trace>
int ChessEvaluation<Trace>::conclude(int scale, bool withPersonality) {
    // Everything but mobility and king safety counts as it is; those two are
    // weighed by a personality's percentages for the engine's own side and
    // for the opponent (100 without one).
    // (A loop that skipped the two by a condition was vectorised wrongly by
    // GCC 12 with AVX2: the weighed parts come last.)
    static_assert(EvalPart::Mobility == EvalPart::COUNT - 2 && EvalPart::KingSafety == EvalPart::COUNT - 1);
    EvalPair rest{0, 0};
    for (int part = 0; part < EvalPart::Mobility; part++) rest += parts[part][WHITE] - parts[part][BLACK];
    int mobility[2] = {100, 100}, safety[2] = {100, 100};
    if (withPersonality) {
        const ChessPersonality& p = eval.personality();
        mobility[eval.ownSide] = p.MobilityOwn;
        mobility[~eval.ownSide] = p.MobilityOpp;
        safety[eval.ownSide] = p.KingSafetyOwn;
        safety[~eval.ownSide] = p.KingSafetyOpp;
    }
    const EvalPair(&mob)[2] = parts[EvalPart::Mobility];
    const EvalPair(&safe)[2] = parts[EvalPart::KingSafety];
    const EvalPair total{rest.mid + (mob[WHITE].mid * mobility[WHITE] - mob[BLACK].mid * mobility[BLACK]) / 100 +
                             safe[WHITE].mid * safety[WHITE] / 100 - safe[BLACK].mid * safety[BLACK] / 100,
                         rest.end + (mob[WHITE].end * mobility[WHITE] - mob[BLACK].end * mobility[BLACK]) / 100 +
                             safe[WHITE].end * safety[WHITE] / 100 - safe[BLACK].end * safety[BLACK] / 100};

    const int phase = std::min(board.gamePhase[BLACK] + board.gamePhase[WHITE], 24);
    int score = (total.mid * phase + total.end * (24 - phase)) / 24;
    const int unscaled = score;
    if (scale != EndGames::FULL_SCALE) score = score * scale / EndGames::FULL_SCALE;
    score = std::clamp(score, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);

    // Randomness: blend with a noise value that is fixed for the position. A
    // negative share doubles the score at most, so it is brought back into
    // the evaluation's range after the blend.
    if (withPersonality && eval.personality().Randomness != 0) {
        const int r = eval.personality().Randomness;
        const int noise = int(board.hashKey % 200) - 100;
        score = std::clamp((score * (100 - r) + noise * r) / 100, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);
    }

    if constexpr (Trace) {
        std::copy(&parts[0][0], &parts[0][0] + 2 * EvalPart::COUNT, &trace->parts[0][0]);
        trace->total = total;
        trace->phase = phase;
        trace->scale = scale;
        trace->unscaled = unscaled;
        trace->score = score;
    }
    return score;
}

template <bool Trace>
int ChessEval::evaluation(const ChessBoard& board, ChessPawnHashTable* pawnTable, ChessEvalTrace* trace,
                          bool withPersonality) const {
    if constexpr (Trace) *trace = ChessEvalTrace{};
    // Endgame knowledge first: dead draws, won basic endings and drawish
    // material that lowers the final score.
    int scale;
    if (int score; endgameRule(board, score, scale)) {
        if constexpr (Trace) {
            trace->recognized = true;
            trace->score = board.side == WHITE ? score : -score;
        }
        return score;
    }
    ChessEvaluation<Trace> position(*this, board, trace);
    position.addParts(pawnTable);
    const int score = position.conclude(scale, withPersonality);
    return board.side == WHITE ? score : -score;
}

int ChessEval::evaluateFull(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalTrace* trace) const {
    if (trace) return evaluation<true>(board, nullptr, trace, personalityLoaded);
    return evaluation<false>(board, &pawnTable, nullptr, personalityLoaded);
}

int ChessEval::trace(const ChessBoard& board, ChessEvalTrace& trace) const {
    return evaluation<true>(board, nullptr, &trace, false);
}
