#include <iostream>

#include "protocol/module.h"

// -probebook FEN: the book moves of one position, listed on standard output.
// With "Book" 0 the book stays closed and nothing is listed.
bool ChessModule::cmdProbeBook(const std::string& fen) {
    if (!prepareToolPosition(fen)) return false;
    if (Book != 0 && !openBook()) {
        std::cout << "book fiole not found" << std::endl;
        return false;
    }
    engine.showBookMoves();
    return true;
}
