// The move-tree counting tools through the real executable.
#include <gtest/gtest.h>

#include "support/process.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

// Each test starts the real executable in a temporary directory of its own and checks the exit
// status together with the text it printed. Full reports are compared as a whole after stable()
// has removed the timing values, so one changed count, label or space fails the test. Larger or
// rejected runs are checked on the raw output.
const std::string exe = VELMOR_EXE;

// The report without its time and speed values, which vary.
std::string stable(const std::string& out) {
    std::string result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Cuts after the equals sign, so "Time  = 00:00:01" becomes "Time  =" and the label's
        // padding is still compared. Without an equals sign, npos + 1 wraps to 0 and the line
        // becomes empty.
        if (line.rfind("Time", 0) == 0 || line.rfind("Speed", 0) == 0) line = line.substr(0, line.find('=') + 1);
        // getline drops the line end, so it is put back on every line; a report lacking its final
        // newline therefore compares equal.
        result += line + "\n";
    }
    return result;
}

TEST(PerftTools, PerftReport) {
    TempDir dir;
    auto r = runProcess(exe, {"-perft", "4"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(stable(r.out), "Depth 4\nNodes = 197 281\nTime  =\nSpeed =\n");
    // stable() removed this value, so the raw output is searched for its fixed start.
    EXPECT_NE(r.out.find("Time  = 00:00:"), std::string::npos);
}

TEST(PerftTools, PerftdReport) {
    TempDir dir;
    auto r = runProcess(
        exe, {"-perftd", "2", "-fen", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}, "",
        dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(stable(r.out),
              "Depth 2\n"
              "Nodes           = 2 039\n"
              "Nodes captures  = 351\n"
              "Nodes e.p       = 1\n"
              "Nodes check     = 3\n"
              "Nodes mate      = 0\n"
              "Nodes promotion = 0\n"
              "Nodes castle    = 91\n"
              "Time            =\n"
              "Speed           =\n");
}

TEST(PerftTools, DivideReport) {
    TempDir dir;
    auto r = runProcess(exe, {"-divide", "1", "-fen", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    // The king has four squares, as its own pawn holds e2, and the pawn has two moves: 4 + 2 = 6.
    EXPECT_EQ(stable(r.out),
              "    Ke1-d1 : 1\n"
              "    Ke1-f1 : 1\n"
              "    Ke1-d2 : 1\n"
              "    Ke1-f2 : 1\n"
              "     e2-e3 : 1\n"
              "     e2-e4 : 1\n"
              "\n"
              "total : 6\n"
              "Time  =\n"
              "Speed =\n");
    // From the start position only two lines are picked out; the newline before "total" ties the
    // match to the start of a line.
    r = runProcess(exe, {"-divide", "3"}, "", dir.path());
    EXPECT_NE(r.out.find("\ntotal : 8 902\n"), std::string::npos);
    EXPECT_NE(r.out.find("    Ng1-f3 : 440\n"), std::string::npos);
}

TEST(PerftTools, BadInput) {
    TempDir dir;
    auto r = runProcess(exe, {"-perft", "3", "-fen", "rnbqkbnr/pppppppp/8/8 w KQkq - 0 1"}, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Bad FEN string ! only 4 ranks\n");
    // Unlike the FEN message above, this one goes to standard error and leaves standard output
    // empty.
    for (const char* depth : {"0", "-3"}) {
        r = runProcess(exe, {"-perft", depth}, "", dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("the depth must be at least 1"), std::string::npos) << r.err;
    }
}

}  // namespace
