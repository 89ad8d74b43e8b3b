#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"

// Move-tree counts that check the generator and make/unmake: every move of
// every node is made, tested for legality and taken back. The board is left
// as it was.
namespace Perft {

// Leaves of the legal move tree at depth (at least 1).
uint64_t perft(ChessBoard& board, int depth);

// The leaves at depth classified by the move that reaches them.
struct Counts {
    uint64_t nodes = 0;
    uint64_t captures = 0;
    uint64_t enPassants = 0;
    uint64_t checks = 0;
    uint64_t mates = 0;
    uint64_t promotions = 0;
    uint64_t castlings = 0;
};
Counts perftDetailed(ChessBoard& board, int depth);

// The leaves below each legal root move, in generation order.
struct DivideEntry {
    ChessMove move;
    uint64_t count;
};
std::vector<DivideEntry> divide(ChessBoard& board, int depth);

}  // namespace Perft
