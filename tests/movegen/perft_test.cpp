#include <gtest/gtest.h>

#include <cstdlib>

#include "app/chess_tools.h"
#include "base/text.h"
#include "engine/engine.h"
#include "support/board_helpers.h"
#include "support/process.h"

using namespace testsupport;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t DEFAULT_NODE_BUDGET = 150000;
#else
constexpr uint64_t DEFAULT_NODE_BUDGET = 2000000;
#endif

// Largest count checked per depth; VELMOR_PERFT_NODES overrides it.
uint64_t nodeBudget() {
    const char* env = std::getenv("VELMOR_PERFT_NODES");
    return env ? std::strtoull(env, nullptr, 10) : DEFAULT_NODE_BUDGET;
}

// Runs every depth of every line whose count fits the budget.
void runPerftFile(const std::string& path, bool chess960) {
    ensureTables();
    auto lines = readPerftFile(path);
    ASSERT_FALSE(lines.empty()) << path;
    const uint64_t budget = nodeBudget();
    int checked = 0;
    for (const auto& line : lines) {
        ChessEngine engine;
        engine.chess960 = chess960;
        ASSERT_TRUE(engine.setFENPosition(line.fen)) << line.fen;
        for (const auto& [depth, expected] : line.depths) {
            if (expected > budget) continue;
            ChessTools tools(engine, engine.board);
            tools.perft(depth);
            ASSERT_EQ(tools.nodes, expected) << line.fen << " depth " << depth;
            checked++;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(Perft, CoreFixture) {
    runPerftFile(std::string(VELMOR_TEST_DATA) + "/perft-core.epd", false);
}

TEST(Perft, PublicStandardSuite) {
    const std::string dir = sharedDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";
    runPerftFile(dir + "/data/perft-standard.epd", false);
}

TEST(Perft, PublicChess960Suite) {
    const std::string dir = sharedDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";
    runPerftFile(dir + "/data/perft-chess960.epd", true);
}

TEST(Perft, PerftdClassifiesLeaves) {
    ensureTables();
    struct {
        const char* fen;
        int depth;
        uint64_t nodes, captures, ep, checks, mates, promotions, castlings;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281, 1576, 0, 469, 8, 0, 0},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039, 351, 1, 3, 0, 0, 91},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862, 17102, 45, 993, 1, 0,
         3162},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238, 3348, 123, 1680, 17, 0, 0},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467, 1021, 4, 38, 22, 120, 0},
    };
    for (const auto& c : cases) {
        ChessEngine engine;
        ASSERT_TRUE(engine.setFENPosition(c.fen));
        ChessTools tools(engine, engine.board);
        tools.perftd(c.depth);
        EXPECT_EQ(tools.nodes, c.nodes) << c.fen;
        EXPECT_EQ(tools.captures, c.captures) << c.fen;
        EXPECT_EQ(tools.enPassants, c.ep) << c.fen;
        EXPECT_EQ(tools.checks, c.checks) << c.fen;
        EXPECT_EQ(tools.mates, c.mates) << c.fen;
        EXPECT_EQ(tools.promotions, c.promotions) << c.fen;
        EXPECT_EQ(tools.castlings, c.castlings) << c.fen;
    }
}

TEST(Perft, SearchAllMovesAndFormatNumber) {
    ensureTables();
    ChessEngine engine;
    engine.setStartPosition();
    ChessTools tools(engine, engine.board);
    EXPECT_EQ(tools.searchAllMoves(1), 20u);
    EXPECT_EQ(tools.searchAllMoves(3), 8902u);
    EXPECT_EQ(formatNumber(0), "0");
    EXPECT_EQ(formatNumber(20), "20");
    EXPECT_EQ(formatNumber(1000), "1 000");
    EXPECT_EQ(formatNumber(8902), "8 902");
    EXPECT_EQ(formatNumber(119060324), "119 060 324");
    EXPECT_EQ(formatNumber(1000000007), "1 000 000 007");
}

}  // namespace
