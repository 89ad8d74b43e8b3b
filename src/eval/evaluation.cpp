#include <algorithm>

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

int ChessEval::evaluate(const ChessBoard& board, ChessPawnHashTable& pawnTable, int alpha, int beta) const {
    const int difference = material(board, board.side) - material(board, ~board.side);
    if (difference + LAZY_MARGIN < alpha || difference - LAZY_MARGIN > beta) return difference;
    return evaluateFull(board, pawnTable, nullptr);
}

int ChessEval::evaluateFull(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalDetail* detail) const {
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
        matMid[s] = matEnd[s] = material(board, s);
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
    const uint64_t occupied = board.bitboardAll;
    const uint64_t pawnAttacks[2] = {pawnAttackSet(pawns[BLACK], BLACK), pawnAttackSet(pawns[WHITE], WHITE)};
    const uint64_t mobilityArea[2] = {~board.bitboardSide[BLACK] & ~pawnAttacks[WHITE],
                                      ~board.bitboardSide[WHITE] & ~pawnAttacks[BLACK]};
    uint64_t attacks[2][4] = {};
    int sideMid[2] = {0, 0}, sideEnd[2] = {0, 0};
    int mobMid[2] = {0, 0}, mobEnd[2] = {0, 0};

    const int knightEnd = piecesValueEnd[KNIGHT] - piecesValue[KNIGHT];
    for (const Side s : {WHITE, BLACK}) {
        for (uint64_t b = board.bitboardPiece[s][KNIGHT]; b;) {
            const Square sq = popLsb(b);
            sideMid[s] += psqt[s][KNIGHT][sq].mid;
            sideEnd[s] += psqt[s][KNIGHT][sq].end + knightEnd;
            const uint64_t a = knight_attack[sq];
            attacks[s][ATT_KNIGHT] |= a;
            const EvalPair& mob = KnightMobility[popCount(a & mobilityArea[s])];
            mobMid[s] += mob.mid;
            mobEnd[s] += mob.end;
            // Outpost: out of reach of enemy pawns and guarded by an own pawn.
            if (!(pawnAttacks[~s] & bit(sq)) && (pawnAttacks[s] & bit(sq))) {
                sideMid[s] += outpostKnight[s][sq].mid;
                sideEnd[s] += outpostKnight[s][sq].end;
            }
            // Knight caught in the enemy's corner behind two pawns.
            const uint64_t enemy = pawns[~s];
            const bool trapped = s == WHITE ? (sq == A7 && (enemy & bit(A6)) && (enemy & bit(B7))) ||
                                                  (sq == H7 && (enemy & bit(H6)) && (enemy & bit(G7)))
                                            : (sq == A2 && (enemy & bit(A3)) && (enemy & bit(B2))) ||
                                                  (sq == H2 && (enemy & bit(H3)) && (enemy & bit(G2)));
            if (trapped) {
                sideMid[s] -= TrappedKnight.mid;
                sideEnd[s] -= TrappedKnight.end;
            }
        }
    }

    const int bishopEnd = piecesValueEnd[BISHOP] - piecesValue[BISHOP];
    for (const Side s : {WHITE, BLACK}) {
        for (uint64_t b = board.bitboardPiece[s][BISHOP]; b;) {
            const Square sq = popLsb(b);
            sideMid[s] += psqt[s][BISHOP][sq].mid;
            sideEnd[s] += psqt[s][BISHOP][sq].end + bishopEnd;
            const uint64_t a = bishopAttacks(sq, occupied);
            attacks[s][ATT_BISHOP] |= a;
            const EvalPair& mob = BishopMobility[popCount(a & mobilityArea[s])];
            mobMid[s] += mob.mid;
            mobEnd[s] += mob.end;
            // Bishop that took the a7/h7 pawn and is shut in by b6/g6.
            const uint64_t enemy = pawns[~s];
            const bool trapped = s == WHITE ? (sq == A7 && (enemy & bit(B6))) || (sq == H7 && (enemy & bit(G6)))
                                            : (sq == A2 && (enemy & bit(B3))) || (sq == H2 && (enemy & bit(G3)));
            if (trapped) {
                sideMid[s] -= TrappedBishop.mid;
                sideEnd[s] -= TrappedBishop.end;
            }
        }
    }

    const int rookEnd = piecesValueEnd[ROOK] - piecesValue[ROOK];
    for (const Side s : {WHITE, BLACK}) {
        const Side o = ~s;
        const Square ownKing = board.kingSquare[s];
        // Ranks seen from s: its seventh, and the enemy's back rank.
        const uint64_t seventh = BitBoards::rank[s == WHITE ? 6 : 1];
        const uint64_t enemyBack = BitBoards::rank[s == WHITE ? 7 : 0];
        const Square home = s == WHITE ? A1 : A8;
        for (uint64_t b = board.bitboardPiece[s][ROOK]; b;) {
            const Square sq = popLsb(b);
            sideMid[s] += psqt[s][ROOK][sq].mid;
            sideEnd[s] += psqt[s][ROOK][sq].end + rookEnd;
            const uint64_t a = rookAttacks(sq, occupied);
            attacks[s][ATT_ROOK] |= a;
            const EvalPair& mob = RookMobility[popCount(a & mobilityArea[s])];
            mobMid[s] += mob.mid;
            mobEnd[s] += mob.end;

            const uint64_t fileMask = BitBoards::file[fileOf(sq)];
            if (!(pawns[s] & fileMask)) {
                const EvalPair& bonus = (pawns[o] & fileMask) ? RookSemiOpenFile : RookOpenFile;
                sideMid[s] += bonus.mid;
                sideEnd[s] += bonus.end;
            }
            if ((bit(sq) & seventh) && ((bit(board.kingSquare[o]) & enemyBack) || (pawns[o] & seventh))) {
                sideMid[s] += Rook7thRank.mid;
                sideEnd[s] += Rook7thRank.end;
            }
            // Rook shut in on its back rank by its own uncastled king.
            const int rookFile = sq - home, kingFile = ownKing - home;
            if (rookFile >= 0 && rookFile < 8 && kingFile >= 0 && kingFile < 8) {
                const bool trapped = (rookFile >= 6 && kingFile >= 5 && kingFile < rookFile) ||
                                     (rookFile <= 2 && kingFile >= 1 && kingFile <= 2 && kingFile > rookFile);
                if (trapped) {
                    sideMid[s] -= TrappedRook.mid;
                    sideEnd[s] -= TrappedRook.end;
                }
            }
        }
    }

    const int queenEnd = piecesValueEnd[QUEEN] - piecesValue[QUEEN];
    for (const Side s : {WHITE, BLACK}) {
        for (uint64_t b = board.bitboardPiece[s][QUEEN]; b;) {
            const Square sq = popLsb(b);
            sideMid[s] += psqt[s][QUEEN][sq].mid;
            sideEnd[s] += psqt[s][QUEEN][sq].end + queenEnd;
            const uint64_t a = queenAttacks(sq, occupied);
            attacks[s][ATT_QUEEN] |= a;
            const EvalPair& mob = QueenMobility[popCount(a & mobilityArea[s])];
            mobMid[s] += mob.mid;
            mobEnd[s] += mob.end;
        }
    }

    // Kings: square values, pawn shield and the enemy's attack on the
    // squares around the king, weighted by the enemy's material.
    int kingSafety[2];
    for (const Side s : {WHITE, BLACK}) {
        const Side o = ~s;
        const Square king = board.kingSquare[s];
        sideMid[s] += psqt[s][KING][king].mid;
        sideEnd[s] += psqt[s][KING][king].end;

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
        int units = KingAttackWeight[0] * popCount(zone & attacks[o][ATT_KNIGHT]) +
                    KingAttackWeight[1] * popCount(zone & attacks[o][ATT_BISHOP]) +
                    KingAttackWeight[2] * popCount(zone & attacks[o][ATT_ROOK]) +
                    KingAttackWeight[3] * popCount(zone & attacks[o][ATT_QUEEN]);
        units = std::min(units, 31);
        kingSafety[s] = (shield - KingDanger[units]) * matMid[o] / StartMaterial;
    }

    mid += sideMid[WHITE] - sideMid[BLACK];
    end += sideEnd[WHITE] - sideEnd[BLACK];
    evalPassedPawns(board, passedWhite, passedBlack, mid, end);

    // Blend. A personality weighs mobility and king safety of the engine's
    // own side and of the opponent by separate percentages.
    int midTotal, endTotal;
    if (!personalityLoaded) {
        midTotal = mid + mobMid[WHITE] - mobMid[BLACK] + kingSafety[WHITE] - kingSafety[BLACK];
        endTotal = end + mobEnd[WHITE] - mobEnd[BLACK];
    } else {
        const ChessPersonality& p = personalityValues;
        int mobility[2], safety[2];
        mobility[ownSide] = p.MobilityOwn;
        mobility[~ownSide] = p.MobilityOpp;
        safety[ownSide] = p.KingSafetyOwn;
        safety[~ownSide] = p.KingSafetyOpp;
        midTotal = mid + (mobMid[WHITE] * mobility[WHITE] - mobMid[BLACK] * mobility[BLACK]) / 100 +
                   kingSafety[WHITE] * safety[WHITE] / 100 - kingSafety[BLACK] * safety[BLACK] / 100;
        endTotal = end + (mobEnd[WHITE] * mobility[WHITE] - mobEnd[BLACK] * mobility[BLACK]) / 100;
    }

    const int phase = std::min(phaseSum, 24);
    int score = (midTotal * phase + endTotal * (24 - phase)) / 24;
    const int unscaled = score;
    if (scale != 32) score = score * scale / 32;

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
            detail->mobMid[s] = mobMid[s];
            detail->mobEnd[s] = mobEnd[s];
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
