#include "book/opening_book.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <vector>

#include "base/logger.h"

namespace {

__extension__ typedef unsigned __int128 uint128;

uint64_t bigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; i++) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

ChessOpeningBook::ChessOpeningBook() : random(DEFAULT_SEED) {}

bool ChessOpeningBook::open(const std::string& fileName) {
    // A new name (from the options) replaces the book that was open.
    close();
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) return false;
    file.open(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        file.setstate(std::ios::failbit);
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff bytes = file.tellg();
    entryCount = bytes > 0 ? uint64_t(bytes) / ENTRY_SIZE : 0;
    file.clear();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    random.seed(uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    return true;
}

void ChessOpeningBook::close() {
    if (file.is_open()) file.close();
    file.clear();
    entryCount = 0;
}

bool ChessOpeningBook::read(unsigned long index, BookFileEntry& entry) {
    // Indices past the counted entries cannot be read whole; refusing them
    // here also keeps index * 16 from overflowing.
    if (!file.is_open() || index >= entryCount) return false;
    unsigned char bytes[ENTRY_SIZE];
    file.clear();
    file.seekg(std::streamoff(index) * ENTRY_SIZE, std::ios::beg);
    file.read(reinterpret_cast<char*>(bytes), ENTRY_SIZE);
    if (file.gcount() != ENTRY_SIZE) {
        file.clear();
        return false;
    }
    entry.key = bigEndian(bytes, 8);
    entry.move = uint16_t(bigEndian(bytes + 8, 2));
    entry.weight = uint16_t(bigEndian(bytes + 10, 2));
    entry.learn[0] = uint16_t(bigEndian(bytes + 12, 2));
    entry.learn[1] = uint16_t(bigEndian(bytes + 14, 2));
    return true;
}

uint64_t ChessOpeningBook::makePolyglotHashKey(const ChessBoard& board) const {
    using Velmor::Random64;
    uint64_t key = 0;
    for (Square sq = 0; sq < 64; sq++) {
        const int type = board.pieces[sq];
        if (!type) continue;
        const int white = int((board.bitboardSide[WHITE] >> sq) & 1);
        key ^= Random64[64 * (2 * (type - 1) + white) + sq];
    }
    if (board.castlingRights & WHITE_KING_SIDE) key ^= Random64[768];
    if (board.castlingRights & WHITE_QUEEN_SIDE) key ^= Random64[769];
    if (board.castlingRights & BLACK_KING_SIDE) key ^= Random64[770];
    if (board.castlingRights & BLACK_QUEEN_SIDE) key ^= Random64[771];
    // The en-passant file counts only when a pawn of the side to move stands
    // beside the pawn that has just advanced two squares, whether or not the
    // capture would be legal.
    if (board.enPassant) {
        const int file = board.enPassant - 1;
        const Square pushed = makeSquare(file, board.side == WHITE ? 4 : 3);
        uint64_t beside = 0;
        if (file > 0) beside |= BitBoards::square[pushed - 1];
        if (file < 7) beside |= BitBoards::square[pushed + 1];
        if (beside & board.bitboardPiece[board.side][PAWN]) key ^= Random64[772 + file];
    }
    if (board.side == WHITE) key ^= Random64[780];
    return key;
}

ChessMove ChessOpeningBook::moveFromPolyglot(const ChessBoard& board, unsigned short move) const {
    const Square to = move & 63;
    const Square from = (move >> 6) & 63;
    const int promotion = Velmor::promotionFromPolyglot[(move >> 12) & 7];
    const int piece = board.pieces[from];
    if (!piece || !((board.bitboardSide[board.side] >> from) & 1) || from == to) return ChessMove();

    const Square home = board.side == WHITE ? A1 : A8;
    if (piece == KING && from == home + 4 && (to == home + 6 || to == home + 2)) {
        // Castling in the engine's form: the king takes its own rook, and a
        // castling captures nothing (the generator's encoding).
        const Square rook = to == home + 6 ? home + 7 : home;
        return ChessMove::make(from, rook, KING, 0, 0, ChessMove::CASTLING_FLAG);
    }
    if (piece == KING && from == board.castleKingSquare[board.side] &&
        (to == board.castleRookSquare[0][board.side] || to == board.castleRookSquare[1][board.side]) &&
        board.pieces[to] == ROOK && ((board.bitboardSide[board.side] >> to) & 1)) {
        // Polyglot books write castling as the king taking its own rook (e1h1):
        // that is already the engine's form.
        return ChessMove::make(from, to, KING, 0, 0, ChessMove::CASTLING_FLAG);
    }
    if (piece == PAWN && board.enPassant && to == makeSquare(board.enPassant - 1, board.side == WHITE ? 5 : 2)) {
        // The target square is empty; the captured pawn is written as in the
        // generated en-passant moves.
        return ChessMove::make(from, to, PAWN, PAWN, 0, ChessMove::ENPASSANT_FLAG);
    }
    return ChessMove::make(from, to, piece, board.pieces[to], promotion);
}

uint64_t ChessOpeningBook::randomUpTo(uint64_t w) {
    const uint64_t n = w + 1;
    uint128 product = uint128(random()) * n;
    uint64_t low = uint64_t(product);
    if (low < n) {
        // 2^64 mod n: the low words below it would favour some results.
        const uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            product = uint128(random()) * n;
            low = uint64_t(product);
        }
    }
    return uint64_t(product >> 64);
}

bool ChessOpeningBook::findFirst(uint64_t key, unsigned long& index) {
    BookFileEntry entry;
    unsigned long lo = 0, hi = (unsigned long)entryCount;
    while (lo < hi) {
        const unsigned long mid = lo + (hi - lo) / 2;
        if (!read(mid, entry)) return false;
        if (entry.key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= entryCount || !read(lo, entry) || entry.key != key) return false;
    index = lo;
    return true;
}

ChessMove ChessOpeningBook::findBookMove(const ChessBoard& board, const ChessMoveSortList& legalMoves, int count) {
    if (!isOpen() || entryCount == 0) return ChessMove();
    const uint64_t key = makePolyglotHashKey(board);
    unsigned long first;
    if (!findFirst(key, first)) return ChessMove();

    // Weight 0 marks a move the book keeps but never plays (as Polyglot
    // does): such an entry takes no part in the draw, and a position whose
    // entries all have weight 0 has no book move, so it is searched.
    uint64_t best = 0;
    bool found = false;
    unsigned long chosen = first;
    BookFileEntry entry;
    for (unsigned long i = first; i < entryCount; i++) {
        if (!read(i, entry)) return ChessMove();
        if (entry.key != key) break;
        if (entry.weight == 0) continue;
        const uint64_t r = randomUpTo(entry.weight);
        if (!found || r > best) {
            best = r;
            chosen = i;
            found = true;
        }
    }
    if (!found) return ChessMove();

    if (!read(chosen, entry)) return ChessMove();
    const ChessMove move = moveFromPolyglot(board, entry.move);
    if (move.isNull()) return ChessMove();
    const int n = std::min(count, legalMoves.size());
    for (int i = 0; i < n; i++)
        if (legalMoves[i].move == move) return move;
    Logger::warning() << "invalid book move : " << move.text();
    return ChessMove();
}

bool ChessOpeningBook::findEntries(uint64_t key, std::vector<BookFileEntry>& entries) {
    entries.clear();
    unsigned long first;
    if (!findFirst(key, first)) return false;
    BookFileEntry entry;
    for (unsigned long i = first; i < entryCount; i++) {
        if (!read(i, entry)) return false;
        if (entry.key != key) break;
        entries.push_back(entry);
    }
    return true;
}

void ChessOpeningBook::showBookMoves(const ChessBoard& board, bool ownBook, std::ostream& out) {
    if (!ownBook) {
        out << "book not loaded" << std::endl;
        return;
    }
    std::vector<BookFileEntry> entries;
    if (!isOpen() || entryCount == 0 || !findEntries(makePolyglotHashKey(board), entries)) return;

    uint64_t total = 0;
    for (const BookFileEntry& entry : entries) total += entry.weight;
    if (total == 0) {
        out << "not found" << std::endl;
        return;
    }
    // Each line is formatted on its own stream so that the caller's stream
    // keeps its flags.
    for (const BookFileEntry& entry : entries) {
        if (entry.weight == 0) continue;
        std::ostringstream line;
        line << std::right << std::setw(8) << moveFromPolyglot(board, entry.move).text() << " = " << std::setw(9)
             << entry.weight << " (" << std::fixed << std::setprecision(2) << 100.0 * entry.weight / double(total)
             << " %)";
        out << line.str() << std::endl;
    }
}
