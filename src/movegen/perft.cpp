/*
 * Walks the legal move tree depth first on one shared board, making each move before going deeper
 * and taking it back afterwards. The counters share one loop that drops moves leaving the mover's
 * king attacked. Visitors run with the move still on the board, so they can recurse or test for
 * check directly.
 */
#include "movegen/perft.h"

#include "movegen/movegen.h"

namespace Perft {

namespace {

// Calls visit(move) for every legal move of the position, with the move
// made on the board.
template <typename Visit>
void forEachLegalMove(ChessBoard& board, Visit visit) {
    ChessMoveSortList list;
    const Side us = board.side;
    const bool inCheck = board.inCheck();
    MoveGen::generateAllMoves(board, list, inCheck);
    // Computed before the loop, while the board still holds the position that every move in the
    // list starts from.
    const uint64_t exposing = board.exposingSquares(inCheck);
    for (int i = 0; i < list.end; i++) {
        const ChessMove m = list.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (!board.leftKingAttacked(m, exposing, us)) visit(m);
        board.unMakeMove(m, rec);
    }
}

void countDetailed(ChessBoard& board, int depth, Counts& counts) {
    forEachLegalMove(board, [&](ChessMove m) {
        if (depth > 1) {
            countDetailed(board, depth - 1, counts);
            return;
        }
        counts.nodes++;
        if (m.isCapture()) counts.captures++;
        if (m.isEnPassant()) counts.enPassants++;
        if (m.promotion()) counts.promotions++;
        if (m.isCastling()) counts.castlings++;
        if (board.inCheck()) {
            counts.checks++;
            bool escape = false;
            // The replies come from the checked side, so a visitor that never runs means mate.
            forEachLegalMove(board, [&](ChessMove) { escape = true; });
            if (!escape) counts.mates++;
        }
    });
}

}  // namespace

uint64_t perft(ChessBoard& board, int depth) {
    uint64_t nodes = 0;
    // The last ply counts moves without descending: the initial position gives 20 at depth 1 and
    // 20 * 20 = 400 at depth 2.
    forEachLegalMove(board, [&](ChessMove) { nodes += depth <= 1 ? 1 : perft(board, depth - 1); });
    return nodes;
}

Counts perftDetailed(ChessBoard& board, int depth) {
    Counts counts;
    countDetailed(board, depth, counts);
    return counts;
}

std::vector<DivideEntry> divide(ChessBoard& board, int depth) {
    std::vector<DivideEntry> entries;
    forEachLegalMove(board, [&](ChessMove m) { entries.push_back({m, depth < 2 ? 1 : perft(board, depth - 1)}); });
    return entries;
}

}  // namespace Perft
