#pragma once

#include <string>
#include <vector>

#include "board/board.h"

// Reads a FEN into a board and writes a board as FEN; also the two small
// helpers of EPD test files.
class ChessFENParser {
public:
    explicit ChessFENParser(ChessBoard& board) : board(board) {}

    // Reads a FEN (standard KQkq or Chess960 file letters in the castling
    // field). A rejected text leaves the board unchanged.
    bool set(const std::string& text);
    std::string get() const;

    // Value of an EPD operation in a line, or empty.
    static std::string getOption(const std::string& line, const std::string& opcode);
    // Appends the lines (longer than 2 characters) of a text file.
    static bool load(const std::string& fileName, std::vector<std::string>& lines);

private:
    ChessBoard& board;
};
