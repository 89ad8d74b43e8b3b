#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"

namespace Velmor {

// The Polyglot random numbers (polyglotRandom.cpp): 64 * kind + square for
// the pieces, then castling (768 + 0..3), en-passant file (772 + file) and
// white to move (780).
extern const uint64_t Random64[781];
// Piece type of the promotion code of a Polyglot move (bits 12-14):
// 1 knight, 2 bishop, 3 rook, 4 queen; the unused codes give no promotion.
inline constexpr int promotionFromPolyglot[8] = {0, KNIGHT, BISHOP, ROOK, QUEEN, 0, 0, 0};

}  // namespace Velmor

// One 16-byte entry of a Polyglot book, decoded from its big-endian bytes.
struct BookFileEntry {
    uint64_t key = 0;
    uint16_t move = 0;
    uint16_t weight = 0;         // relative weight; 0: never played
    uint16_t learn[2] = {0, 0};  // kept as read, not used
};

// A Polyglot opening book read straight from its file: nothing is loaded
// into memory, every lookup is a binary search by key with single-entry
// reads. Reads that fail (past the end, truncated or vanished file) end a
// lookup without a move; every move offered is checked against the legal
// moves of the position first.
//
// Whether the book may be used at all (the engine's own-book flag, no ponder
// search, fewer than 20 moves in the game, no infinite search) is decided by
// the caller before findBookMove; showBookMoves is given the own-book flag.
// No locking: one thread at a time uses the book.
class ChessOpeningBook {
public:
    static constexpr int ENTRY_SIZE = 16;
    static constexpr uint64_t DEFAULT_SEED = 5489;

    ChessOpeningBook();

    // Closes any open book, then opens fileName for reading and reseeds the
    // random generator from the wall clock (ms since the epoch). An empty
    // file opens and never yields a move.
    bool open(const std::string& fileName);
    void close();
    bool isOpen() const { return file.is_open(); }
    // Whole 16-byte entries in the open file (0 when closed); a partial last
    // entry is not counted.
    uint64_t size() const { return entryCount; }

    // Entry number index of the file; false when the book is closed or
    // fewer than 16 bytes can be read there.
    bool read(unsigned long index, BookFileEntry& entry);

    // The Polyglot key of a position.
    uint64_t makePolyglotHashKey(const ChessBoard& board) const;
    // The engine move of a Polyglot move in this position, not checked for
    // legality. e1g1/e1c1 (e8g8/e8c8) of a king on its start square become
    // castling (king takes own rook h1/a1), and so does the king taking one
    // of its castling rooks (e1h1, the way Polyglot books store castling).
    // 0 when the origin holds no piece of the side to move or equals the
    // destination.
    ChessMove moveFromPolyglot(const ChessBoard& board, unsigned short move) const;

    // The book move of the position, or 0: one draw in 0..weight per entry
    // of the position with a non-zero weight, the largest draw wins (the
    // first of them on a tie). Entries of weight 0 are never chosen; when
    // all entries of the position have weight 0 there is no book move (0).
    // The move must be one of the first count moves of legalMoves (the
    // legal moves of the position); otherwise a warning "invalid book move
    // : ..." is logged and 0 is returned.
    ChessMove findBookMove(const ChessBoard& board, const ChessMoveSortList& legalMoves, int count);

    // Every entry with this key, in file order (weight 0 included); false
    // when the key is absent or a read fails.
    bool findEntries(uint64_t key, std::vector<BookFileEntry>& entries);

    // Lists the entries of the position with a non-zero weight: move text,
    // weight and share of the total, one flushed line each. Prints "book not
    // loaded" when ownBook is false, nothing when the book is closed or the
    // position is not in it, and "not found" when all its weights are 0.
    void showBookMoves(const ChessBoard& board, bool ownBook, std::ostream& out);

    // Reseeds the generator of the weighted choice (tests use fixed seeds).
    void seed(uint64_t value) { random.seed(value); }
    // Uniform integer in 0..w from one generator output in almost every
    // case: the high word of output * (w + 1), redrawn in the rare case that
    // the low word falls in the biased range.
    uint64_t randomUpTo(uint64_t w);

private:
    // Index of the first entry with this key; false when there is none or a
    // read fails.
    bool findFirst(uint64_t key, unsigned long& index);

    std::ifstream file;
    std::mt19937_64 random;
    uint64_t entryCount = 0;
};
