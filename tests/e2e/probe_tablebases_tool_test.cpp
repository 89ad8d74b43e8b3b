// The "-probetb FEN" tool through the real executable.
#include <gtest/gtest.h>
#include <sstream>

#include "support/process.h"
#include "tablebases/tb_helpers.h"

namespace {

using TestSupport::runProcess;
using TestSupport::TempDir;

const std::string exe = VELMOR_EXE;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TestSupport::ProcessResult probe(const std::string& syzygyPath, const std::string& fen) {
    TempDir dir;
    dir.write("velmor.ini", "SyzygyPath=" + syzygyPath + "\nLogLevel=0\n");
    return runProcess(exe, {"-probetb", fen}, "", dir.path());
}

// Rank of a move line's result for the mover, best first.
int resultRank(const std::string& line) {
    static const char* const order[] = {" : win,", " : cursed win,", " : draw,", " : blessed loss,", " : loss,"};
    for (int i = 0; i < 5; i++)
        if (line.find(order[i]) != std::string::npos) return i;
    return -1;
}

TEST(ProbeTablebaseCommand, ReportOfAPosition) {
    // Black to move loses in KRvK (DTZ of an independent prober: -26).
    const auto r = probe(TbTest::localTables(), "8/4k3/8/8/4R3/8/7K/8 b - - 0 1");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], "Tablebases loaded = 9, largest = 4");
    EXPECT_EQ(out[1], "FEN : 8/4k3/8/8/4R3/8/7K/8 b - - 0 1");
    EXPECT_EQ(out[2], "WDL = loss");
    EXPECT_EQ(out[3], "DTZ = -26");
    // Black's king on e7 attacked by the rook's file: d6, d7, d8, f6, f7, f8.
    ASSERT_EQ(out.size(), 4u + 6u);
    int previous = -1;
    for (size_t i = 4; i < out.size(); i++) {
        EXPECT_EQ(out[i].rfind("Ke7-", 0), 0u) << out[i];
        EXPECT_NE(out[i].find(", DTZ = "), std::string::npos) << out[i];
        EXPECT_EQ(resultRank(out[i]), 4) << out[i];
        // Every move loses; the longest resistance comes first.
        const int dtz = std::stoi(out[i].substr(out[i].find("DTZ = ") + 6));
        if (previous >= 0) {
            EXPECT_LE(dtz, previous) << out[i];
        }
        previous = dtz;
    }
    // The best defence keeps the loss one ply shorter than the position's DTZ.
    EXPECT_NE(out[4].find("DTZ = 25"), std::string::npos) << out[4];
}

// A win whose best move mates at once is one ply from zeroing, also when
// the table holds the other side to move (KRvKB here).
TEST(ProbeTablebaseCommand, MateAtOnceIsOnePly) {
    const auto r = probe(TbTest::localTables(), "1R6/3b4/8/8/8/3K4/8/3k4 w - - 0 1");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[2], "WDL = win");
    EXPECT_EQ(out[3], "DTZ = 1");
    EXPECT_EQ(out[4], "Rb8-b1 : win, DTZ = 1");
}

TEST(ProbeTablebaseCommand, MovesOrderedByResult) {
    // White wins by taking the rook with check; other moves draw or lose.
    const auto r = probe(TbTest::localTables(), "r6k/8/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(r.status, 0);
    const auto out = lines(r.out);
    ASSERT_GT(out.size(), 5u);
    EXPECT_EQ(out[2], "WDL = win");
    EXPECT_EQ(out[3], "DTZ = 1");
    EXPECT_EQ(out[4].rfind("Ra1xa8 : win, DTZ = ", 0), 0u) << out[4];
    int previous = 0;
    for (size_t i = 4; i < out.size(); i++) {
        const int rank = resultRank(out[i]);
        EXPECT_GE(rank, previous) << out[i];
        previous = rank;
    }
    EXPECT_EQ(resultRank(out.back()), 4) << out.back();  // Ra2?? Rxa2
}

TEST(ProbeTablebaseCommand, TwoDirectoriesInTheSetting) {
    TempDir empty;
    const auto r = probe(empty.path() + ";" + TbTest::localTables() + ";", "8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1");
    EXPECT_EQ(r.status, 0);
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "Tablebases loaded = 9, largest = 4");
    EXPECT_EQ(out[2], "WDL = win");
}

TEST(ProbeTablebaseCommand, NoResultWithoutTheTable) {
    const auto r = probe(TbTest::localTables(), "8/8/3k4/8/8/3K4/8/5BN1 w - - 0 1");
    EXPECT_EQ(r.status, 0);
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[2], "WDL = no result");
    EXPECT_EQ(out[3], "DTZ = no result");
}

TEST(ProbeTablebaseCommand, BadFenAndMissingTables) {
    auto r = probe(TbTest::localTables(), "8/8/8/8 w - - 0 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Bad FEN string ! only 4 ranks\n");

    TempDir empty;
    for (const std::string& path : {std::string("<empty>"), empty.path(), std::string("/no/such/folder")}) {
        r = probe(path, "8/4k3/8/8/4R3/8/7K/8 b - - 0 1");
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.out, "Tablebases not loaded.\n") << path;
    }

    // Without a settings file the path is empty: nothing is loaded.
    TempDir noConfig;
    r = runProcess(exe, {"-probetb", "8/4k3/8/8/4R3/8/7K/8 b - - 0 1"}, "", noConfig.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Tablebases not loaded.\n");
}

// The scan is logged.
TEST(ProbeTablebaseCommand, ScanIsLogged) {
    TempDir dir;
    dir.write("velmor.ini", "SyzygyPath=" + TbTest::localTables() + "\nLogLevel=7\n");
    const auto r = runProcess(exe, {"-probetb", "8/4k3/8/8/4R3/8/7K/8 b - - 0 1"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(dir.read("logfile.txt").find("Found 9 tablebases."), std::string::npos);
}

}  // namespace
