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

}  // namespace

// What the piece terms of one evaluation share: pawn sets, the squares
// counted for mobility, and the sums by side.
struct ChessPieceTerms {
    uint64_t pawns[2];
    uint64_t pawnAttacks[2];
    // Squares neither own pieces nor attacked by enemy pawns.
    uint64_t mobilityArea[2];
    uint64_t attacks[2][4] = {};  // by ATT_KNIGHT .. ATT_QUEEN
    int mid[2] = {0, 0}, end[2] = {0, 0};
    int mobMid[2] = {0, 0}, mobEnd[2] = {0, 0};
};

template <int Type>
void ChessEval::evalPieces(const ChessBoard& board, Side s, ChessPieceTerms& t) const {
    const Side o = ~s;
    const uint64_t occupied = board.bitboardAll;
    // The endgame value of a piece replaces its middle-game one in the end sum.
    const int endMaterial = piecesValueEnd[Type] - piecesValue[Type];
    for (uint64_t b = board.bitboardPiece[s][Type]; b;) {
        const Square sq = popLsb(b);
        t.mid[s] += psqt[s][Type][sq].mid;
        t.end[s] += psqt[s][Type][sq].end + endMaterial;

        uint64_t a;
        const EvalPair* mobility;
        if constexpr (Type == KNIGHT) {
            a = knight_attack[sq];
            mobility = KnightMobility;
        } else if constexpr (Type == BISHOP) {
            a = bishopAttacks(sq, occupied);
            mobility = BishopMobility;
        } else if constexpr (Type == ROOK) {
            a = rookAttacks(sq, occupied);
            mobility = RookMobility;
        } else {
            a = queenAttacks(sq, occupied);
            mobility = QueenMobility;
        }
        t.attacks[s][Type - KNIGHT] |= a;
        const EvalPair& mob = mobility[popCount(a & t.mobilityArea[s])];
        t.mobMid[s] += mob.mid;
        t.mobEnd[s] += mob.end;

        const uint64_t enemyPawns = t.pawns[o];
        if constexpr (Type == KNIGHT) {
            // Outpost: out of reach of enemy pawns and guarded by an own pawn.
            if (!(t.pawnAttacks[o] & bit(sq)) && (t.pawnAttacks[s] & bit(sq))) {
                t.mid[s] += outpostKnight[s][sq].mid;
                t.end[s] += outpostKnight[s][sq].end;
            }
            // Knight caught in the enemy's corner behind two pawns.
            const bool trapped = s == WHITE ? (sq == A7 && (enemyPawns & bit(A6)) && (enemyPawns & bit(B7))) ||
                                                  (sq == H7 && (enemyPawns & bit(H6)) && (enemyPawns & bit(G7)))
                                            : (sq == A2 && (enemyPawns & bit(A3)) && (enemyPawns & bit(B2))) ||
                                                  (sq == H2 && (enemyPawns & bit(H3)) && (enemyPawns & bit(G2)));
            if (trapped) {
                t.mid[s] -= TrappedKnight.mid;
                t.end[s] -= TrappedKnight.end;
            }
        } else if constexpr (Type == BISHOP) {
            // Bishop that took the a7/h7 pawn and is shut in by b6/g6.
            const bool trapped = s == WHITE
                                     ? (sq == A7 && (enemyPawns & bit(B6))) || (sq == H7 && (enemyPawns & bit(G6)))
                                     : (sq == A2 && (enemyPawns & bit(B3))) || (sq == H2 && (enemyPawns & bit(G3)));
            if (trapped) {
                t.mid[s] -= TrappedBishop.mid;
                t.end[s] -= TrappedBishop.end;
            }
        } else if constexpr (Type == ROOK) {
            const uint64_t fileMask = BitBoards::file[fileOf(sq)];
            if (!(t.pawns[s] & fileMask)) {
                const EvalPair& bonus = (enemyPawns & fileMask) ? RookSemiOpenFile : RookOpenFile;
                t.mid[s] += bonus.mid;
                t.end[s] += bonus.end;
            }
            // The seventh rank seen from s, with the enemy king on its back
            // rank or enemy pawns on the seventh.
            const uint64_t seventh = BitBoards::rank[s == WHITE ? 6 : 1];
            const uint64_t enemyBack = BitBoards::rank[s == WHITE ? 7 : 0];
            if ((bit(sq) & seventh) && ((bit(board.kingSquare[o]) & enemyBack) || (enemyPawns & seventh))) {
                t.mid[s] += Rook7thRank.mid;
                t.end[s] += Rook7thRank.end;
            }
            // Rook shut in on its back rank by its own uncastled king.
            const Square home = s == WHITE ? A1 : A8;
            const int rookFile = sq - home, kingFile = board.kingSquare[s] - home;
            if (rookFile >= 0 && rookFile < 8 && kingFile >= 0 && kingFile < 8) {
                const bool trapped = (rookFile >= 6 && kingFile >= 5 && kingFile < rookFile) ||
                                     (rookFile <= 2 && kingFile >= 1 && kingFile <= 2 && kingFile > rookFile);
                if (trapped) {
                    t.mid[s] -= TrappedRook.mid;
                    t.end[s] -= TrappedRook.end;
                }
            }
        }
    }
}

int ChessEval::evaluate(const ChessBoard& board, ChessPawnHashTable& pawnTable, int alpha, int beta) const {
    const int sides[2] = {material(board, BLACK), material(board, WHITE)};
    const int difference = sides[board.side] - sides[~board.side];
    if (difference + LAZY_MARGIN < alpha || difference - LAZY_MARGIN > beta)
        return std::clamp(difference, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);
    return evaluateMaterial(board, pawnTable, nullptr, sides);
}

int ChessEval::evaluateFull(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalDetail* detail) const {
    const int sides[2] = {material(board, BLACK), material(board, WHITE)};
    return evaluateMaterial(board, pawnTable, detail, sides);
}

int ChessEval::evaluateMaterial(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalDetail* detail,
                                const int (&material)[2]) const {
    // Endgame knowledge first: dead draws, won basic endings and drawish
    // material that lowers the final score.
    const int phaseSum = board.gamePhase[BLACK] + board.gamePhase[WHITE];
    int scale = 32;
    if (phaseSum <= 8) {
        int score;
        if (ChessEndGames::recognize(board, piecesValueEnd, score, scale)) {
            if (detail) {
                *detail = ChessEvalDetail{};
                detail->recognized = true;
                detail->score = board.side == WHITE ? score : -score;
            }
            return score;
        }
    }

    // Material with the bishop pair (middle-game material also weighs the
    // enemy's attack on the king below).
    int matMid[2], matEnd[2];
    for (const Side s : {BLACK, WHITE}) {
        matMid[s] = matEnd[s] = material[s];
        if (bishopCount(board.materialKey, s) >= 2) {
            matMid[s] += BishopPair.mid;
            matEnd[s] += BishopPair.end;
        }
    }
    int mid = matMid[WHITE] - matMid[BLACK];
    int end = matEnd[WHITE] - matEnd[BLACK];

    if (board.side == WHITE) {
        mid += Tempo.mid;
        end += Tempo.end;
    } else {
        mid -= Tempo.mid;
        end -= Tempo.end;
    }

    const uint64_t pawns[2] = {board.bitboardPiece[BLACK][PAWN], board.bitboardPiece[WHITE][PAWN]};

    // Centre pawns on their start squares with the square ahead occupied.
    const int blockedWhite =
        ((pawns[WHITE] & bit(D2)) && board.pieces[D3]) + ((pawns[WHITE] & bit(E2)) && board.pieces[E3]);
    const int blockedBlack =
        ((pawns[BLACK] & bit(D7)) && board.pieces[D6]) + ((pawns[BLACK] & bit(E7)) && board.pieces[E6]);
    mid -= (blockedWhite - blockedBlack) * BlockedCenterPawn.mid;
    end -= (blockedWhite - blockedBlack) * BlockedCenterPawn.end;

    const ChessPawnHashEntry& pawnEntry = evalPawnStructure(board, pawnTable);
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
    t.mobilityArea[BLACK] = ~board.bitboardSide[BLACK] & ~t.pawnAttacks[WHITE];
    t.mobilityArea[WHITE] = ~board.bitboardSide[WHITE] & ~t.pawnAttacks[BLACK];
    for (const Side s : {WHITE, BLACK}) {
        evalPieces<KNIGHT>(board, s, t);
        evalPieces<BISHOP>(board, s, t);
        evalPieces<ROOK>(board, s, t);
        evalPieces<QUEEN>(board, s, t);
    }

    // Kings: square values, pawn shield and the enemy's attack on the
    // squares around the king, weighted by the enemy's material.
    int kingSafety[2];
    for (const Side s : {WHITE, BLACK}) {
        const Side o = ~s;
        const Square king = board.kingSquare[s];
        t.mid[s] += psqt[s][KING][king].mid;
        t.end[s] += psqt[s][KING][king].end;

        int shield = 0;
        const int kingRank = s == WHITE ? rankOf(king) : 7 - rankOf(king);
        if (kingRank <= 1) {
            const int kingFile = fileOf(king);
            for (int f = std::max(0, kingFile - 1); f <= std::min(7, kingFile + 1); f++) {
                const uint64_t onFile = pawns[s] & BitBoards::file[f];
                if (!onFile) {
                    shield += KingShield[0];
                } else {
                    const Square nearest = s == WHITE ? lsb(onFile) : msb(onFile);
                    shield += KingShield[s == WHITE ? rankOf(nearest) : 7 - rankOf(nearest)];
                }
            }
        }

        const uint64_t zone = king_attack[king];
        int units = KingAttackWeight[0] * popCount(zone & t.attacks[o][ATT_KNIGHT]) +
                    KingAttackWeight[1] * popCount(zone & t.attacks[o][ATT_BISHOP]) +
                    KingAttackWeight[2] * popCount(zone & t.attacks[o][ATT_ROOK]) +
                    KingAttackWeight[3] * popCount(zone & t.attacks[o][ATT_QUEEN]);
        units = std::min(units, 31);
        kingSafety[s] = (shield - KingDanger[units]) * matMid[o] / StartMaterial;
    }

    mid += t.mid[WHITE] - t.mid[BLACK];
    end += t.end[WHITE] - t.end[BLACK];
    evalPassedPawns(board, passedWhite, passedBlack, mid, end);

    // Blend. A personality weighs mobility and king safety of the engine's
    // own side and of the opponent by separate percentages.
    int midTotal, endTotal;
    if (!personalityLoaded) {
        midTotal = mid + t.mobMid[WHITE] - t.mobMid[BLACK] + kingSafety[WHITE] - kingSafety[BLACK];
        endTotal = end + t.mobEnd[WHITE] - t.mobEnd[BLACK];
    } else {
        const ChessPersonality& p = personalityValues;
        int mobility[2], safety[2];
        mobility[ownSide] = p.MobilityOwn;
        mobility[~ownSide] = p.MobilityOpp;
        safety[ownSide] = p.KingSafetyOwn;
        safety[~ownSide] = p.KingSafetyOpp;
        midTotal = mid + (t.mobMid[WHITE] * mobility[WHITE] - t.mobMid[BLACK] * mobility[BLACK]) / 100 +
                   kingSafety[WHITE] * safety[WHITE] / 100 - kingSafety[BLACK] * safety[BLACK] / 100;
        endTotal = end + (t.mobEnd[WHITE] * mobility[WHITE] - t.mobEnd[BLACK] * mobility[BLACK]) / 100;
    }

    const int phase = std::min(phaseSum, 24);
    int score = (midTotal * phase + endTotal * (24 - phase)) / 24;
    const int unscaled = score;
    if (scale != 32) score = score * scale / 32;
    score = std::clamp(score, -Score::EVAL_LIMIT, Score::EVAL_LIMIT);

    // Randomness: blend with a noise value that is fixed for the position.
    if (personalityLoaded && personalityValues.Randomness != 0) {
        const int r = personalityValues.Randomness;
        const int noise = int(board.hashKey % 200) - 100;
        score = (score * (100 - r) + noise * r) / 100;
    }

    if (detail) {
        detail->mid = mid;
        detail->end = end;
        for (int s = 0; s < 2; s++) {
            detail->mobMid[s] = t.mobMid[s];
            detail->mobEnd[s] = t.mobEnd[s];
            detail->kingSafety[s] = kingSafety[s];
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
