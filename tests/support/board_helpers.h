#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"

namespace TestSupport {

// Attack tables are filled once per test process.
void ensureTables();

// A board set from a FEN; fails the test when the FEN is rejected.
ChessBoard boardFromFen(const std::string& fen);

// Every legal move of the position, in generation order.
std::vector<ChessMove> legalMoves(const ChessBoard& board);

// Checks every incremental field of the board against a recomputation
// from its pieces; returns a description of the first mismatch or "".
std::string checkConsistency(const ChessBoard& board);

// Finds a legal move by its coordinate text (e2e4, e7e8q, e1h1 for castling).
ChessMove findMove(const ChessBoard& board, const std::string& text);

struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> depths;
};
// Reads "FEN ;D1 n ;D2 n ..." lines.
std::vector<PerftLine> readPerftFile(const std::string& path);

}  // namespace TestSupport
