#pragma once

#include <string>

#include "board/board.h"

namespace MoveGen {

// The legal move of the position that a move in standard algebraic
// notation names ("Nbd7", "exd6", "e8=Q", "O-O"; check and annotation marks
// are ignored, "0-0" is read as "O-O" and a promotion may drop its '='), or
// the null move when the text names no legal move or more than one.
ChessMove moveFromSan(const ChessBoard& board, const std::string& san);

}  // namespace MoveGen
