// "-probebook FEN" through the real executable, with a velmor.ini in a
// temporary working directory.
#include <gtest/gtest.h>

#include "support/process.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;
const std::string fixtureBook = std::string(VELMOR_TEST_DATA) + "/book-games.bin";
const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void writeIni(const TempDir& dir, const std::string& book, const std::string& bookFile) {
    dir.write("velmor.ini", "Book=" + book + "\nBookFile=" + bookFile + "\nLogLevel=0\n");
}

TEST(ProbeBookCommand, ListsTheBookMoves) {
    TempDir dir;
    writeIni(dir, "1", fixtureBook);
    auto r = runProcess(exe, {"-probebook", startFen}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "   e2-e4 =         5 (50.00 %)\n"
              "   h2-h4 =         4 (40.00 %)\n"
              "   d2-d4 =         1 (10.00 %)\n");
    // Castling stored as king onto rook is listed as castling.
    r = runProcess(exe, {"-probebook", "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"}, "",
                   dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "     O-O =         2 (50.00 %)\n   c2-c3 =         2 (50.00 %)\n");
    // Any non-zero Book value opens the book; a relative name is found in the
    // working directory; a position outside the book lists nothing.
    dir.write("book.bin", std::string(16, '\0'));
    writeIni(dir, "2", "book.bin");
    r = runProcess(exe, {"-probebook", startFen, "ignored"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The log stays closed with LogLevel 0.
    EXPECT_FALSE(dir.exists("logfile.txt"));
}

TEST(ProbeBookCommand, Failures) {
    TempDir dir;
    const struct {
        const char* book;
        std::string bookFile;
        std::string fen;
        int status;
        std::string out;
    } cases[] = {
        {"1", dir.file("absent.bin"), startFen, 1, "book file not found: " + dir.file("absent.bin") + "\n"},
        {"1", "", startFen, 1, "no book file: BookFile is empty\n"},
        {"0", dir.file("absent.bin"), startFen, 0, ""},
        {"0", fixtureBook, startFen, 0, ""},
        {"1", fixtureBook, "rnbqkbnr/pppppppp/8/8 w KQkq - 0 1", 1, "Bad FEN string ! only 4 ranks\n"},
        {"1", dir.file("absent.bin"), "not a fen", 1,
         "Bad FEN string ! 4 fields expected (placement, side to move, castling, en passant), found 3\n"},
    };
    for (const auto& c : cases) {
        writeIni(dir, c.book, c.bookFile);
        auto r = runProcess(exe, {"-probebook", c.fen}, "", dir.path());
        SCOPED_TRACE(std::string("Book=") + c.book + " BookFile=" + c.bookFile + " FEN " + c.fen);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
