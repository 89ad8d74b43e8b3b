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
// move wins at once (a promotion its new piece too) and the piece it puts
// there. The pieces that can take part come with gatherAttackers.
ChessBoard::Exchange ChessBoard::startExchange(ChessMove move) const {
    Exchange x;
    x.gain = pieceValueSee[move.captured()];
    x.onTarget = move.piece();
    if (move.promotion()) {
        x.gain += pieceValueSee[move.promotion()] - pieceValueSee[PAWN];
        x.onTarget = move.promotion();
    }
    return x;
}

// Every piece of either side that can take on the target after the move,
// the sliders the move uncovers included.
void ChessBoard::Exchange::gatherAttackers(const ChessBoard& board, ChessMove move) {
    const Square t = move.to();
    const auto& bb = board.bitboardPiece;
    occupancy = board.bitboardAll;
    diagonal = bb[0][BISHOP] | bb[0][QUEEN] | bb[1][BISHOP] | bb[1][QUEEN];
    orthogonal = bb[0][ROOK] | bb[0][QUEEN] | bb[1][ROOK] | bb[1][QUEEN];
    attackers = (pawnAttack[WHITE][t] & bb[BLACK][PAWN]) | (pawnAttack[BLACK][t] & bb[WHITE][PAWN]) |
                (knightAttack[t] & (bb[0][KNIGHT] | bb[1][KNIGHT])) | (kingAttack[t] & (bb[0][KING] | bb[1][KING])) |
                (bishopAttacks(t, occupancy) & diagonal) | (rookAttacks(t, occupancy) & orthogonal);
    occupancy ^= square[move.from()];
    if (move.isEnPassant()) occupancy ^= square[t + Velmor::enpassantOffset[board.side]];
    if (attType[onTarget] & 1) attackers |= bishopAttacks(t, occupancy) & diagonal;
    if (onTarget == PAWN || (attType[onTarget] & 2)) attackers |= rookAttacks(t, occupancy) & orthogonal;
    attackers &= occupancy;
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
    x.gatherAttackers(*this, move);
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
    x.gatherAttackers(*this, move);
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
