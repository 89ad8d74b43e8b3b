// The test-suite and benchmark tools: texts, judging, reports.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/chess_tools.h"
#include "base/text.h"
#include "movegen/movegen.h"
#include "support/board_helpers.h"
#include "support/process.h"

using namespace TestSupport;

namespace {

// Checks move and score texts by direct calls, then runs the engine's executable and compares its
// exit status, standard output and logfile.txt with fixed expectations. Each test that starts the
// engine has its own temporary folder, where it puts the input files and finds the log. The
// wording and line breaks of the reports are pinned here, so a change to a report's text needs a
// matching change in these tests.
const std::string exe = VELMOR_EXE;

// Castling is given as the king moving onto its own rook: e8a8 must print O-O-O and e1h1 O-O. In
// the case with both marks, knights on c5, c3 and g3 all reach e4; the c3 knight shares its file
// with one and its rank with the other, so neither mark alone would do.
TEST(Tools, ShortAlgebraicText) {
    struct {
        const char* fen;
        const char* move;  // coordinate text
        const char* text;
    } cases[] = {
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},          // same rank: file
        {"k7/8/8/4R3/8/8/8/4RK2 w - - 0 1", "e1e3", "R1e3"},           // same file: rank
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7e8q", "e8=Q"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8a8", "O-O-O"},
        {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1f2", "Kxf2"},
        {"4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "c3e4", "Nce4"},          // neither file nor rank shared
        {"4k3/8/8/2N5/8/2N3N1/8/4K3 w - - 0 1", "c3e4", "Nc3e4"},       // both marks
        {"4k3/8/8/4pP2/8/8/8/4K3 w - e6 0 1", "f5e6", "fxe6"},           // en passant
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", "O-O"},
    };
    for (const auto& c : cases) {
        ChessBoard b = boardFromFen(c.fen);
        ChessMoveSortList list;
        const int n = MoveGen::generateAllMoves(b, list, b.inCheck());
        EXPECT_EQ(ChessTools::shortMoveText(findMove(b, c.move), list, n), c.text) << c.fen;
    }
}

TEST(Tools, FindMoveAndScoreText) {
    // The match is on whole words between spaces: f3 must not be found inside Nf3, although it is
    // part of that text.
    EXPECT_TRUE(findMoveInString("Nf3 e4", "e4"));
    EXPECT_TRUE(findMoveInString("Nf3", "Nf3"));
    EXPECT_FALSE(findMoveInString("Nf3 e4", "f3"));
    EXPECT_TRUE(findMoveInString("e4  d4", "d4"));  // two spaces make an empty word in between
    EXPECT_FALSE(findMoveInString("", "e4"));
    // Mate scores count down from 32000 by one for each half-move. 31995 is five half-moves away,
    // which rounds up to three moves, and -31998 is two, so one move. 31743 is too far below 32000
    // to count as a mate and prints as pawns and hundredths.
    struct {
        int score;
        const char* text;
    } cases[] = {{31999, "+M1"}, {-31998, "-M1"}, {31995, "+M3"}, {-35, "-0.35"}, {0, "+0.00"},
                 {120, "+1.20"}, {-1200, "-12.00"}, {31743, "+317.43"}};
    for (const auto& c : cases) EXPECT_EQ(ChessTools::scoreText(c.score), c.text) << c.score;
}

TEST(Tools, TestSuiteReport) {
    TempDir dir;
    dir.write("velmor.ini", "LogLevel=7\n");
    // Only the first three lines are judged, and the engine plays Ra8 mate in each. So bm Ra8+ is
    // solved in spite of its check sign, bm Kf2 fails, and am Ra8# fails because the move to avoid
    // was played. The others lack bm and am, have only four ranks, or leave the side to move
    // already mated; they go to the log and stay out of the score of 1 / 3.
    dir.write("suite.epd",
              "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8+; id \"mate\";\n"
              "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Kf2; id \"wrong\";\n"
              "6k1/5ppp/8/8/8/8/8/R5K1 w - - am Ra8#; id \"avoid\";\n"
              "6k1/5ppp/8/8/8/8/8/R5K1 w - - id \"nothing\";\n"
              "6k1/5ppp/8/8 w - - bm Ra8; id \"bad fen\";\n"
              "R5k1/5ppp/8/8/8/8/8/6K1 b - - bm Kh8; id \"mated\";\n");
    auto r = runProcess(exe, {"-testsuite", "16", "1", "depth", "3", "suite.epd"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Velmor version 3.1.0\nTest suite : suite.epd\n", 0), 0u);
    EXPECT_NE(r.out.find("\nresult => 'Ra8' : ok\n\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nresult => 'Ra8, Ra1-a8' : bad\n\n"), std::string::npos);
    EXPECT_NE(r.out.find("Score : 1 / 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Depth : min = 3, max = 3, average = 3\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nBad results : \n\n6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Kf2; id \"wrong\";\n"
                         "6k1/5ppp/8/8/8/8/8/R5K1 w - - am Ra8#; id \"avoid\";\n"),
              std::string::npos);
    // Report lines of the searches: depth column, time, nodes, speed, score, moves.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n    3/\d  00:00:\d\d\.\d{3} +\d[\d ]* +\d[\d ]* +\+M1  Ra1-a8 \n)")))
        << r.out;
    const std::string log = dir.read("logfile.txt");
    EXPECT_NE(log.find("WARNING no bm or am in fen : 6k1/5ppp/8/8/8/8/8/R5K1 w - - id \"nothing\";"), std::string::npos);
    EXPECT_NE(log.find("WARNING bad FEN : 6k1/5ppp/8/8 w - - bm Ra8;"), std::string::npos);
    EXPECT_NE(log.find("WARNING no possible moves : R5k1/5ppp/8/8/8/8/8/6K1 b - - bm Kh8;"), std::string::npos);

    // An empty file, and a missing one.
    dir.write("empty.epd", "");
    // An empty suite still gets the closing report, with zero totals, while a missing one stops
    // after the two heading lines. Both exit with status 0, so the status does not tell them
    // apart.
    r = runProcess(exe, {"-testsuite", "16", "1", "depth", "3", "empty.epd"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Total nodes : 0\nSpeed : 0 nodes/s\nDepth : min = 1024, max = 0, average = 1024\n"
                         "Score : 0 / 0\n"),
              std::string::npos)
        << r.out;
    r = runProcess(exe, {"-testsuite", "16", "1", "depth", "3", "missing.epd"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Velmor version 3.1.0\nTest suite : missing.epd\n");
    EXPECT_NE(dir.read("logfile.txt").find("ERROR file not found : missing.epd"), std::string::npos);
}

TEST(Tools, BenchmarkReport) {
    TempDir dir;
    dir.write("velmor.ini", "LogLevel=7\n");
    dir.write("two.epd", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nnot a position at all\n");
    auto r = runProcess(exe, {"-benchmark", "16", "1", "depth", "4", "two.epd"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    // regex_match has to cover the whole output, so a stray line or a warning on standard output
    // fails the test. The line that is no position still takes its number in the progress count,
    // hence Position 2 / 2.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Position 1 / 2\nPosition 2 / 2\n\nTime : \\d+\\.\\d\\d s \\(\\d\\d:\\d\\d:"
                                                   "\\d\\d\\.\\d{3}\\)\nNodes : \\d[\\d ]*\nAverage speed : \\d[\\d ]* "
                                                   "nodes/s\nHash table size : 16 Mb\nSearch depth : 4\n"
                                                   "Number of threads : 1\n")))
        << r.out;
    EXPECT_NE(dir.read("logfile.txt").find("WARNING bad FEN : not a position at all"), std::string::npos);
    // Time mode: the depths of the positions searched (a line that is no
    // position counts in none of them).
    r = runProcess(exe, {"-benchmark", "16", "1", "time", "1", "two.epd"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(Average depth = (\d+), min = (\d+), max = (\d+)\n)"))) << r.out;
    // One position was searched, so average, minimum and maximum must agree. If the skipped line
    // were counted with depth 0, it would pull the minimum down.
    EXPECT_EQ(m[1], m[2]) << r.out;
    EXPECT_EQ(m[2], m[3]) << r.out;
    EXPECT_GE(std::stoi(m[1]), 4) << r.out;
    // A readable file without a position (empty, or only lines that are
    // none) says so and fails.
    dir.write("none.epd", "");
    dir.write("junk.epd", "not a position at all\n");
    // (the progress lines come first)
    for (const char* file : {"none.epd", "junk.epd"}) {
        r = runProcess(exe, {"-benchmark", "16", "300", "time", "1", file}, "", dir.path());
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.out.find(std::string("\nNo position to search: ") + file + " holds no position that can be set up\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Average"), std::string::npos) << r.out;
    }
}

// The node count of the default benchmark with one thread is a signature of
// the search: it changes only when the search's behaviour changes. Update it
// (tests/data/bench-signature) deliberately, in the same commit, when the
// search changes on purpose.
uint64_t benchSignature() {
    // A file that cannot be read leaves nodes at 0, so the comparison with a real search fails.
    std::ifstream file(std::string(VELMOR_TEST_DATA) + "/bench-signature");
    uint64_t nodes = 0;
    file >> nodes;
    return nodes;
}

TEST(Tools, BenchmarkSignature) {
    // The count is grouped as in the report, and the closing line break keeps it from matching
    // just the start of a longer number.
    const std::string signature = "Nodes : " + formatNumber(benchSignature()) + "\n";
    TempDir dir;
    auto r = runProcess(exe, {"-benchmark"}, "", dir.path(), 600000);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(signature), std::string::npos) << r.out.substr(r.out.find("\nTime"));
    // The signature belongs to these defaults. Another hash size, depth or thread count can change
    // the node count, so a changed default shows up here.
    EXPECT_NE(r.out.find("Hash table size : 256 Mb\nSearch depth : 12\nNumber of threads : 1\n"), std::string::npos);
}

}  // namespace
