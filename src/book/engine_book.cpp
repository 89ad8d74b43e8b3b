// The engine's use of its opening book: opening and closing it for the
// protocols, and the listing command.
#include <iostream>

#include "protocol/module.h"

bool ChessModule::openBook() {
    engine.ownBook = engine.book.open(BookFile);
    return engine.ownBook;
}

void ChessModule::closeBook() {
    engine.ownBook = false;
    engine.book.close();
}

void ChessEngine::showBookMoves() {
    book.showBookMoves(board, ownBook, std::cout);
}
