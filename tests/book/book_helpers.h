#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "book/opening_book.h"
#include "support/board_helpers.h"
#include "support/process.h"

namespace booktest {

const std::string START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct RawEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn = 0;
};

// The 16 big-endian bytes of each entry, in the given order.
inline std::string encode(const std::vector<RawEntry>& entries) {
    std::string bytes;
    for (const RawEntry& e : entries) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes += char((e.key >> shift) & 0xFF);
        bytes += char(e.move >> 8);
        bytes += char(e.move & 0xFF);
        bytes += char(e.weight >> 8);
        bytes += char(e.weight & 0xFF);
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((e.learn >> shift) & 0xFF);
    }
    return bytes;
}

// A Polyglot move from coordinate text: "e2e4", "a7a8q" (promotion letters
// n, b, r, q become the codes 1 to 4).
inline uint16_t pgMove(const std::string& text) {
    const int from = (text[1] - '1') * 8 + (text[0] - 'a');
    const int to = (text[3] - '1') * 8 + (text[2] - 'a');
    int promotion = 0;
    if (text.size() > 4) promotion = int(std::string("?nbrq").find(text[4]));
    return uint16_t(promotion << 12 | from << 6 | to);
}

// Coordinate text of a Polyglot move, castling kept as king onto own rook
// (the form TestSupport::findMove takes); unused promotion codes as digits.
inline std::string pgText(uint16_t move) {
    std::string text = ChessMove::strSquare((move >> 6) & 63) + ChessMove::strSquare(move & 63);
    const int promotion = (move >> 12) & 7;
    if (promotion) text += "?nbrq567"[promotion];
    return text;
}

inline std::string listing(ChessOpeningBook& book, const ChessBoard& board, bool ownBook = true) {
    std::ostringstream out;
    book.showBookMoves(board, ownBook, out);
    return out.str();
}

// The engine's legal move list of a position.
struct LegalList {
    ChessMoveSortList list;
    explicit LegalList(const ChessBoard& board) {
        for (ChessMove m : TestSupport::legalMoves(board)) list.add(m);
    }
};

// Sends the global log to a file for the lifetime of the object.
class LogCapture {
public:
    LogCapture() { Logger::gLog.openFile(dir.file("log.txt")); }
    ~LogCapture() { Logger::gLog.closeFile(); }
    std::string text() const { return dir.read("log.txt"); }

private:
    TestSupport::TempDir dir;
};

}  // namespace booktest
