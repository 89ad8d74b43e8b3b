#include <algorithm>

#include "board/board.h"

using namespace BitBoards;
using Velmor::pieceValueSee;

namespace {

// Bit 0: removing the piece can uncover a diagonal slider; bit 1: an
// orthogonal one.
constexpr int attType[8] = {0, 1, 0, 1, 2, 3, 0, 0};

}  // namespace

// The exchange on the move's target square once the move is made: what the
// move wins at once, the piece that stands there, and every piece of either
// side that can take part (x-rays uncovered by the move included).
ChessBoard::Exchange ChessBoard::startExchange(ChessMove move) const {
    Exchange x;
    const Square t = move.to();
    x.occupancy = bitboardAll;
    x.diagonal =
        bitboardPiece[0][BISHOP] | bitboardPiece[0][QUEEN] | bitboardPiece[1][BISHOP] | bitboardPiece[1][QUEEN];
    x.orthogonal = bitboardPiece[0][ROOK] | bitboardPiece[0][QUEEN] | bitboardPiece[1][ROOK] | bitboardPiece[1][QUEEN];

    x.attackers = (pawnAttack[WHITE][t] & bitboardPiece[BLACK][PAWN]) |
                  (pawnAttack[BLACK][t] & bitboardPiece[WHITE][PAWN]) |
                  (knightAttack[t] & (bitboardPiece[0][KNIGHT] | bitboardPiece[1][KNIGHT])) |
                  (kingAttack[t] & (bitboardPiece[0][KING] | bitboardPiece[1][KING])) |
                  (bishopAttacks(t, x.occupancy) & x.diagonal) | (rookAttacks(t, x.occupancy) & x.orthogonal);

    x.gain = pieceValueSee[move.captured()];
    x.onTarget = move.piece();
    if (move.promotion()) {
        x.gain += pieceValueSee[move.promotion()] - pieceValueSee[PAWN];
        x.onTarget = move.promotion();
    }
    x.occupancy ^= square[move.from()];
    if (move.isEnPassant()) x.occupancy ^= square[t + Velmor::enpassantOffset[side]];

    if (attType[x.onTarget] & 1) x.attackers |= bishopAttacks(t, x.occupancy) & x.diagonal;
    if (x.onTarget == PAWN || (attType[x.onTarget] & 2)) x.attackers |= rookAttacks(t, x.occupancy) & x.orthogonal;
    x.attackers &= x.occupancy;
    return x;
}

// Takes the least valuable piece of side turn that attacks the target off
// the board, uncovering the sliders behind it; its type, or 0 when there is
// none.
int ChessBoard::Exchange::takeLeastValuable(const ChessBoard& board, Side turn, Square target) {
    for (int type = PAWN; type <= KING; type++) {
        const uint64_t pick = attackers & board.bitboardPiece[turn][type];
        if (!pick) continue;
        occupancy ^= pick & (0 - pick);  // the lowest square of that type
        if (type == PAWN || type == BISHOP || type == QUEEN) attackers |= bishopAttacks(target, occupancy) & diagonal;
        if (type == ROOK || type == QUEEN) attackers |= rookAttacks(target, occupancy) & orthogonal;
        attackers &= occupancy;
        return type;
    }
    return 0;
}

// Material balance of the capture sequence on the move's target square, each
// side recapturing with its least valuable piece and free to stop.
int ChessBoard::staticExchangeEvaluation(ChessMove move) const {
    Exchange x = startExchange(move);
    if (!x.attackers) return x.gain;
    const Square t = move.to();
    int gain[40];
    gain[0] = x.gain;
    int onTarget = x.onTarget;
    Side turn = ~side;
    int count = 1;
    for (;;) {
        const int picked = x.takeLeastValuable(*this, turn, t);
        if (!picked) {
            if (count == 1) return gain[0];
            break;
        }
        gain[count] = pieceValueSee[onTarget] - gain[count - 1];
        const bool tookKing = onTarget == KING;
        count++;
        if (tookKing) break;
        onTarget = picked;
        turn = ~turn;
        if (!x.attackers) break;
    }
    for (int k = count - 1; k >= 1; k--) gain[k - 1] = -std::max(-gain[k - 1], gain[k]);
    return gain[0];
}

// The same question answered against a threshold, which lets most exchanges
// end after a step or two: "balance" is how far the side that just took
// stands above what it needs, counted against the piece it put on the target.
bool ChessBoard::exchangeAtLeast(ChessMove move, int threshold) const {
    if (move.isCastling()) return threshold <= 0;
    Exchange x = startExchange(move);
    // Unanswered, the move falls short: no recapture can help.
    int balance = x.gain - threshold;
    if (balance < 0) return false;
    // Even losing the piece it moved, the move reaches the threshold.
    balance = pieceValueSee[x.onTarget] - balance;
    if (balance <= 0) return true;
    const Square t = move.to();
    if (x.onTarget == KING) return !(x.attackers & bitboardSide[~side]);
    bool reached = true;  // for the moving side, were the exchange to stop here
    for (Side turn = ~side;; turn = ~turn) {
        const uint64_t own = x.attackers & bitboardSide[turn];
        if (!own) break;
        reached = !reached;
        const int picked = x.takeLeastValuable(*this, turn, t);
        // A king takes only when nothing can take it back.
        if (picked == KING) return (x.attackers & bitboardSide[~turn]) ? !reached : reached;
        balance = pieceValueSee[picked] - balance;
        if (balance < int(reached)) break;
    }
    return reached;
}
