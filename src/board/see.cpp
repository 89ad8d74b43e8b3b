#include <algorithm>

#include "board/board.h"

using namespace BitBoards;
using Velmor::pieceValueSee;

// Material balance of the capture sequence on the move's target square, each
// side recapturing with its least valuable piece and free to stop.
int ChessBoard::staticExchangeEvaluation(ChessMove move) const {
    // Bit 0: removing the piece can uncover a diagonal slider; bit 1: an
    // orthogonal one.
    static constexpr int attType[8] = {0, 1, 0, 1, 2, 3, 0, 0};
    const Square t = move.to();
    uint64_t occupancy = bitboardAll;
    const uint64_t diagonal = bitboardPiece[0][BISHOP] | bitboardPiece[0][QUEEN] | bitboardPiece[1][BISHOP] |
                              bitboardPiece[1][QUEEN];
    const uint64_t orthogonal =
        bitboardPiece[0][ROOK] | bitboardPiece[0][QUEEN] | bitboardPiece[1][ROOK] | bitboardPiece[1][QUEEN];

    uint64_t attackers = (pawnAttack[WHITE][t] & bitboardPiece[BLACK][PAWN]) |
                         (pawnAttack[BLACK][t] & bitboardPiece[WHITE][PAWN]) |
                         (knightAttack[t] & (bitboardPiece[0][KNIGHT] | bitboardPiece[1][KNIGHT])) |
                         (kingAttack[t] & (bitboardPiece[0][KING] | bitboardPiece[1][KING])) |
                         (bishopAttacks(t, occupancy) & diagonal) | (rookAttacks(t, occupancy) & orthogonal);

    int gain[40];
    gain[0] = pieceValueSee[move.captured()];
    int onTarget = move.piece();
    if (move.promotion()) {
        gain[0] += pieceValueSee[move.promotion()] - pieceValueSee[PAWN];
        onTarget = move.promotion();
    }
    occupancy ^= square[move.from()];
    if (move.isEnPassant()) occupancy ^= square[t + Velmor::enpassantOffset[side]];

    if (attType[onTarget] & 1) attackers |= bishopAttacks(t, occupancy) & diagonal;
    if (onTarget == PAWN || (attType[onTarget] & 2)) attackers |= rookAttacks(t, occupancy) & orthogonal;
    attackers &= occupancy;
    if (!attackers) return gain[0];

    Side turn = ~side;
    int count = 1;
    for (;;) {
        int picked = 0;
        uint64_t pick = 0;
        for (int type = PAWN; type <= KING; type++) {
            pick = attackers & bitboardPiece[turn][type];
            if (pick) {
                picked = type;
                break;
            }
        }
        if (!picked) {
            if (count == 1) return gain[0];
            break;
        }
        occupancy ^= pick & (0 - pick);  // the lowest square of that type
        if (picked == PAWN || picked == BISHOP || picked == QUEEN) attackers |= bishopAttacks(t, occupancy) & diagonal;
        if (picked == ROOK || picked == QUEEN) attackers |= rookAttacks(t, occupancy) & orthogonal;

        gain[count] = pieceValueSee[onTarget] - gain[count - 1];
        const bool tookKing = onTarget == KING;
        count++;
        if (tookKing) break;
        onTarget = picked;
        turn = ~turn;
        attackers &= occupancy;
        if (!attackers) break;
    }
    for (int k = count - 1; k >= 1; k--) gain[k - 1] = -std::max(-gain[k - 1], gain[k]);
    return gain[0];
}
