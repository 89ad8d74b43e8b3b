// The two real books of the shared data folder.
#include <gtest/gtest.h>

#include <set>

#include "book/book_helpers.h"

using booktest::listing;
using booktest::pgText;
using booktest::START_FEN;
using TestSupport::boardFromFen;
using TestSupport::findMove;

namespace {

// Opens a shared book, or tells why the test is skipped.
std::string sharedBook(const std::string& name) {
    const std::string dir = TestSupport::sharedDir();
    return dir.empty() ? "" : dir + "/data/books/" + name;
}

#define OPEN_SHARED_BOOK(book, name)                                                             \
    const std::string path = sharedBook(name);                                                   \
    if (path.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";        \
    ASSERT_TRUE(book.open(path)) << "missing " << path

// Raw moves and weights of the position's entries, in file order.
std::vector<std::pair<std::string, int>> entriesOf(ChessOpeningBook& book, const ChessBoard& board) {
    std::vector<BookFileEntry> entries;
    std::vector<std::pair<std::string, int>> result;
    if (book.findEntries(book.makePolyglotHashKey(board), entries))
        for (const BookFileEntry& e : entries) result.push_back({pgText(e.move), e.weight});
    return result;
}

ChessMove bookMove(ChessOpeningBook& book, const ChessBoard& board) {
    booktest::LegalList legal(board);
    return book.findBookMove(board, legal.list, legal.list.size());
}

using Entries = std::vector<std::pair<std::string, int>>;

TEST(SharedBooks, PerformanceBookEntries) {
    ChessOpeningBook book;
    OPEN_SHARED_BOOK(book, "performance.bin");
    EXPECT_EQ(book.size(), 92954u);
    const struct {
        const char* fen;
        Entries expected;
    } cases[] = {
        {START_FEN.c_str(), {{"e2e4", 1}, {"d2d4", 1}, {"c2c4", 1}}},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {{"e7e5", 1}, {"c7c5", 1}}},
        {"r1bqr1k1/pp1nbppp/2p2n2/3p2B1/3P4/2NBP3/PPQ1NPPP/R3K2R w KQ - 5 10",
         {{"e1h1", 159}, {"e1a1", 18}, {"h2h3", 16}}},
        {"r3k1nr/1pp1q1pp/p1pb1p2/4p3/3PP1b1/2P1BN2/PP1N1PPP/R2Q1RK1 b kq - 4 9", {{"e8a8", 25}}},
        {"1r1qr1k1/1b2bp1n/p2p2pB/1pnPp2p/P1p1P3/R1P2NNP/1PBQ1PP1/4R1K1 w - - 0 1", {{"e1a1", 21}}},
    };
    for (const auto& c : cases) EXPECT_EQ(entriesOf(book, boardFromFen(c.fen)), c.expected) << c.fen;
}

// The moves chosen from the real book: castling entries (king onto rook)
// are played as castling, and every choice comes from the position.
TEST(SharedBooks, PerformanceBookChoices) {
    ChessOpeningBook book;
    OPEN_SHARED_BOOK(book, "performance.bin");
    book.seed(11);
    booktest::LogCapture log;
    const struct {
        const char* fen;
        std::set<std::string> expected;
    } cases[] = {
        {START_FEN.c_str(), {"e2-e4", "d2-d4", "c2-c4"}},
        {"r1bqr1k1/pp1nbppp/2p2n2/3p2B1/3P4/2NBP3/PPQ1NPPP/R3K2R w KQ - 5 10", {"O-O", "O-O-O", "h2-h3"}},
        {"r3k1nr/1pp1q1pp/p1pb1p2/4p3/3PP1b1/2P1BN2/PP1N1PPP/R2Q1RK1 b kq - 4 9", {"O-O-O"}},
        {"1r1qr1k1/1b2bp1n/p2p2pB/1pnPp2p/P1p1P3/R1P2NNP/1PBQ1PP1/4R1K1 w - - 0 1", {"Re1-a1"}},
    };
    for (const auto& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        std::set<std::string> chosen;
        for (int i = 0; i < 300; i++) chosen.insert(bookMove(book, board).text());
        EXPECT_EQ(chosen, c.expected) << c.fen;
    }
    const std::string text = log.text();
    EXPECT_EQ(text.find("invalid book move"), std::string::npos);
}

// Following the heaviest entry (the first on a tie) from the start position
// until the position has no entry; castling entries are king onto rook.
TEST(SharedBooks, PerformanceBookMainLine) {
    ChessOpeningBook book;
    OPEN_SHARED_BOOK(book, "performance.bin");
    ChessBoard board = boardFromFen(START_FEN);
    int plies = 0;
    for (Entries entries; !(entries = entriesOf(book, board)).empty() && plies < 200; plies++) {
        auto best = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second > best->second) best = it;
        const ChessMove move = findMove(board, best->first);
        ASSERT_FALSE(move.isNull()) << best->first;
        ChessMoveRec rec;
        board.makeMove(move, rec);
    }
    // 15...: 29 plies. The last move was g2-g4, which our FEN writes as an
    // en-passant square; no black pawn can take, so the key ignores it.
    EXPECT_EQ(plies, 29);
    const std::string expected = "r2q1rk1/4bppp/p2p1n2/np5b/3BP1P1/5N1P/PPB2P2/RN1QR1K1 b - - 0 15";
    const auto firstThreeFields = [](const std::string& fen) {
        std::istringstream in(fen);
        std::string placement, side, castling;
        in >> placement >> side >> castling;
        return placement + " " + side + " " + castling;
    };
    EXPECT_EQ(firstThreeFields(ChessFENParser(board).get()), firstThreeFields(expected));
    EXPECT_EQ(book.makePolyglotHashKey(board), book.makePolyglotHashKey(boardFromFen(expected)));
}

TEST(SharedBooks, SmallBookListing) {
    ChessOpeningBook book;
    OPEN_SHARED_BOOK(book, "small.bin");
    EXPECT_EQ(book.size(), 1862u);
    EXPECT_EQ(listing(book, boardFromFen(START_FEN)),
              "   e2-e4 =      1133 (45.87 %)\n"
              "   d2-d4 =       906 (36.68 %)\n"
              "  Ng1-f3 =       198 (8.02 %)\n"
              "   c2-c4 =       191 (7.73 %)\n"
              "   g2-g3 =        20 (0.81 %)\n"
              "   b2-b3 =         9 (0.36 %)\n"
              "   f2-f4 =         9 (0.36 %)\n"
              "  Nb1-c3 =         4 (0.16 %)\n");
}

}  // namespace
