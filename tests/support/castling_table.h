#pragma once

#include <string>
#include <vector>

namespace TestSupport {

// One row of tests/data/standard-castling-moves.txt: moves in standard
// notation from a position with Chess960 castling rights, and what they
// give.
struct StandardCastlingCase {
    int line = 0;
    std::string fen;
    std::string moves;      // space-separated coordinate moves
    std::string after;      // the FEN after the moves, or empty when refused
    std::string reference;  // "chess.js" or "own" (see the file)
    bool refused() const { return after.empty(); }
    // The moves before the last, the last one.
    std::string lastMove() const;
    std::string movesBeforeLast() const;
};

// The rows of the table; fails the calling test when the file is missing or
// a row is malformed.
std::vector<StandardCastlingCase> readStandardCastlingTable();

}  // namespace TestSupport
