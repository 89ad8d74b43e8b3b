#pragma once

#include <string>
#include <vector>

#include "board/board.h"

// Reads a FEN into a board and writes a board as FEN; also the two small
// helpers of EPD test files.
class ChessFENParser {
public:
    explicit ChessFENParser(ChessBoard& board) : board(board) {}

    // Reads a FEN, X-FEN or Shredder-FEN: in the castling field K/Q name the
    // outermost rook of the wing, a file letter the rook of that file. The
    // two move counters may be missing. A text that is malformed
    // or not a playable position is refused: the board stays unchanged and
    // error (when given) says what is wrong. The board keeps no move
    // number; moveNumber (when given) receives the FEN's (1 when missing).
    bool set(const std::string& text, std::string* error = nullptr, int* moveNumber = nullptr);
    // Where the position of an EPD line ends: after its four fields and the
    // move counters when it has them, before its operations.
    static size_t epdFieldsEnd(const std::string& line);
    // The position as X-FEN: KQkq unless a castling rook is an inner rook of
    // its wing, which is written with its file letter; the en-passant
    // square only when the side to move can legally take there (the board
    // keeps it after every double step); the move number is the one given
    // (the board keeps none: ChessEngine::fen gives the game's).
    std::string get(int moveNumber = 1) const;

    // The piece-placement field of a FEN from the piece letters of the 64
    // squares (a1 first; 0 for an empty square).
    static std::string placementField(const char (&squares)[64]);

    // Value of an EPD operation in a line, or empty.
    static std::string getOption(const std::string& line, const std::string& opcode);
    // Appends the lines (longer than 2 characters) of a text file.
    static bool load(const std::string& fileName, std::vector<std::string>& lines);

private:
    ChessBoard& board;
};
