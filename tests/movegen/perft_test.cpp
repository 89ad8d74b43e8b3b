#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "movegen/perft.h"
#include "support/board_helpers.h"
#include "support/process.h"

using namespace TestSupport;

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
void runPerftFile(const std::string& path) {
    ensureTables();
    auto lines = readPerftFile(path);
    ASSERT_FALSE(lines.empty()) << path;
    const uint64_t budget = nodeBudget();
    int checked = 0;
    for (const auto& line : lines) {
        ChessBoard board = boardFromFen(line.fen);
        for (const auto& [depth, expected] : line.depths) {
            if (expected > budget) continue;
            ASSERT_EQ(Perft::perft(board, depth), expected) << line.fen << " depth " << depth;
            checked++;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(Perft, CoreFixture) {
    runPerftFile(std::string(VELMOR_TEST_DATA) + "/perft-core.epd");
}

TEST(Perft, PublicStandardSuite) {
    const std::string dir = sharedDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";
    runPerftFile(dir + "/data/perft-standard.epd");
}

TEST(Perft, PublicChess960Suite) {
    const std::string dir = sharedDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";
    runPerftFile(dir + "/data/perft-chess960.epd");
}

// Castling rights of positions with two rooks on a wing, read as X-FEN (K/Q:
// the outermost rook of the wing) or Shredder-FEN (a file letter: the rook
// of that file), in standard and Chess960 set-ups. Whichever rook the field
// names is the one that castles and whose move or capture drops the right.
// The counts were computed independently with chessops 0.15.1 (npm), its
// perft over Chess960 castling rules with the same reading of the field.
TEST(Perft, CastlingRookNamedByTheFen) {
    ensureTables();
    const struct {
        const char* fen;
        std::vector<uint64_t> counts;  // depth 1, 2, ...
    } cases[] = {
        // K names h1, whose castling f1 blocks; F names f1, which may castle.
        {"4k3/8/8/8/8/8/8/4KR1R w K - 0 1", {20, 60, 1534, 8117, 227454}},
        {"4k3/8/8/8/8/8/8/4KR1R w H - 0 1", {20, 60, 1534, 8117}},
        {"4k3/8/8/8/8/8/8/4KR1R w F - 0 1", {21, 63, 1598, 8470, 236952}},
        {"r1r1k3/8/8/8/8/8/8/4K3 b q - 0 1", {22, 98, 2691, 13800, 403128}},
        {"r1r1k3/8/8/8/8/8/8/4K3 b a - 0 1", {22, 98, 2691, 13800}},
        {"r1r1k3/8/8/8/8/8/8/4K3 b c - 0 1", {23, 101, 2765, 14230, 414442}},
        // The castling rook a8 can be taken (by the bishop, by the rook).
        {"r1r1k3/8/8/8/8/8/6B1/4K3 w q - 0 1", {14, 282, 3589, 86546}},
        {"r1r1k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", {15, 290, 4385, 102246}},
        // Both colours, both wings.
        {"rr2k2r/8/8/8/8/8/8/R3K1RR w KQkq - 0 1", {31, 807, 24973, 733560}},
        {"rr2k2r/8/8/8/8/8/8/R3K1RR w GQkb - 0 1", {32, 861, 26750, 786470}},
        {"r1r1k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3KR1R w KQkq - 0 1", {21, 458, 9949, 214735}},
        {"r1r1k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3KR1R w FQkc - 0 1", {22, 500, 11070, 246984}},
        // Chess960 arrays with inner rooks (b and f), alone and with a rook on h.
        {"nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w KQkq - 0 1", {18, 324, 6658, 136313}},
        {"nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1", {18, 324, 6658, 136313}},
        {"1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R w KQkq - 0 1", {23, 529, 12081, 275858}},
        {"1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R w FBfb - 0 1", {24, 576, 13566, 319468}},
        {"1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R b HBhb - 0 1", {23, 529, 12081, 275858}},
        {"rk3rr1/8/8/8/8/8/8/RK3RR1 w KQkq - 0 1", {29, 705, 21116, 599079}},
        {"rk3rr1/8/8/8/8/8/8/RK3RR1 w FAfa - 0 1", {29, 705, 21110, 598787}},
    };
    const uint64_t budget = nodeBudget();
    for (const auto& c : cases) {
        ChessBoard board = boardFromFen(c.fen);
        for (size_t depth = 1; depth <= c.counts.size(); depth++) {
            if (c.counts[depth - 1] > budget) continue;
            EXPECT_EQ(Perft::perft(board, int(depth)), c.counts[depth - 1]) << c.fen << " depth " << depth;
        }
    }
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
        ChessBoard board = boardFromFen(c.fen);
        const Perft::Counts counts = Perft::perftDetailed(board, c.depth);
        EXPECT_EQ(counts.nodes, c.nodes) << c.fen;
        EXPECT_EQ(counts.captures, c.captures) << c.fen;
        EXPECT_EQ(counts.enPassants, c.ep) << c.fen;
        EXPECT_EQ(counts.checks, c.checks) << c.fen;
        EXPECT_EQ(counts.mates, c.mates) << c.fen;
        EXPECT_EQ(counts.promotions, c.promotions) << c.fen;
        EXPECT_EQ(counts.castlings, c.castlings) << c.fen;
    }
}

TEST(Perft, DivideSumsToPerftAndLeavesTheBoard) {
    ensureTables();
    ChessBoard board = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const ChessBoard before = board;
    EXPECT_EQ(Perft::perft(board, 1), 20u);
    EXPECT_EQ(Perft::perft(board, 3), 8902u);
    const auto entries = Perft::divide(board, 3);
    ASSERT_EQ(entries.size(), 20u);
    uint64_t total = 0;
    for (const auto& e : entries) total += e.count;
    EXPECT_EQ(total, 8902u);
    EXPECT_EQ(checkConsistency(board), "");
    EXPECT_EQ(board.hashKey, before.hashKey);
}

}  // namespace
