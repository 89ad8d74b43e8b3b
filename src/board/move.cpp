/*
 * Builds move text from the packed bits alone, without a board, and orders scored moves in place.
 */
#include "board/move.h"

std::string ChessMove::strSquare(Square sq) {
    return std::string{char('a' + fileOf(sq)), char('1' + rankOf(sq))};
}

std::string ChessMove::text() const {
    if (data == 0) return "";
    // The destination is the rook's square, so e1h1 (file 7 against 4) gives O-O.
    if (isCastling()) return fileOf(to()) < fileOf(from()) ? "O-O-O" : "O-O";
    std::string s;
    if (piece() != PAWN) s += Velmor::piecesName[piece() + 8];
    s += strSquare(from());
    s += isCapture() ? 'x' : '-';
    s += strSquare(to());
    if (promotion()) {
        s += '=';
        s += Velmor::piecesName[promotion() + 8];
    }
    return s;
}

void ChessMoveSortList::sort(int start, int n) {
    for (int i = start + 1; i < start + n; i++) {
        ChessMoveSortEntry e = entries[i];
        int j = i - 1;
        // Strict comparison keeps equal values in order; entries before start stay untouched.
        while (j >= start && entries[j].value < e.value) {
            entries[j + 1] = entries[j];
            j--;
        }
        entries[j + 1] = e;
    }
}
