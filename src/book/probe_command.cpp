#include <iostream>

#include "book/opening_book.h"
#include "protocol/module.h"

// -probebook FEN: the book moves of one position, listed on standard output.
// With "Book" 0 the book stays closed and nothing is listed.
bool ChessModule::cmdProbeBook(const std::string& fen) {
    engine.init(1);
    if (!engine.setFENPosition(fen)) {
        std::cout << "Bad FEN string !" << std::endl;
        return false;
    }
    // The tool uses a book of its own; the engine's own-book flag starts set,
    // so only a failed open turns the listing off.
    ChessOpeningBook book;
    bool ownBook = true;
    if (Book != 0) {
        ownBook = book.open(BookFile);
        if (!ownBook) {
            std::cout << "book fiole not found" << std::endl;
            return false;
        }
    }
    book.showBookMoves(engine.board, ownBook, std::cout);
    return true;
}
