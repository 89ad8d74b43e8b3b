#include <iostream>

#include "protocol/module.h"

// The opening book is not part of this build yet: no book file opens.
bool ChessModule::openBook() {
    engine.ownBook = false;
    return false;
}

void ChessModule::closeBook() {
    engine.ownBook = false;
}

void ChessEngine::showBookMoves() {
    std::cout << "book not loaded" << std::endl;
}
