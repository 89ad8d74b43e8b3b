#include "search/transposition_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace {

const ChessMove MOVE = ChessMove::make(12, 28, 1);

TEST(TranspositionTable, Sizes) {
    struct {
        unsigned long request;
        uint64_t entries;
    } cases[] = {{0, 65536}, {1, 65536}, {2, 131072}, {3, 262144}, {100, 128ULL * 65536}};
    for (const auto& c : cases) {
        ChessHashTable t;
        t.init(c.request);
        EXPECT_EQ(t.count, c.entries) << c.request;
        EXPECT_EQ(t.mask, c.entries - 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.memory) % 64, 0u);
        EXPECT_EQ(t.fillLevel(), 0);
    }
}

// Half the physical memory, as a power of two of megabytes: the announced
// maximum of 65536 MB must not be taken on a machine that cannot hold it.
TEST(TranspositionTable, SizeKeepsToTheMachinesMemory) {
    constexpr uint64_t MB = 1024 * 1024;
    struct {
        uint64_t physical;
        unsigned long megabytes;
    } cases[] = {{0, 1},
                 {MB, 1},
                 {3 * MB, 1},
                 {4 * MB, 2},
                 {24 * 1024 * MB, 8192},
                 {32 * 1024 * MB, 16384},
                 {1ULL << 50, 65536}};
    for (const auto& c : cases) EXPECT_EQ(ChessHashTable::affordableMegabytes(c.physical), c.megabytes) << c.physical;
}

// The resident memory of this process in bytes (0 where the system does
// not say).
uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * uint64_t(sysconf(_SC_PAGE_SIZE));
}

// A large table takes its memory only as it is filled, and clearing it
// empties it without writing it: a 1 GB table (Hash=999999999 gave 8 GB
// here, cleared byte by byte for 8 s before "uciok") is ready at once.
// Cleared after use, every entry reads empty again.
TEST(TranspositionTable, LargeTablesTakeMemoryAsTheyFill) {
    const uint64_t before = residentBytes();
    if (before == 0) GTEST_SKIP() << "no /proc/self/statm";
    ChessHashTable t;
    t.init(1024);
    ASSERT_TRUE(t.hasMemory());
    EXPECT_EQ(t.count, 1024ULL * 65536);
    EXPECT_LT(residentBytes(), before + 64 * 1024 * 1024) << "the table was written when made";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.memory) % (2 * 1024 * 1024), 0u);
    for (uint64_t key = 1; key < 20000; key++)
        t.addNode(key * 0x9E3779B97F4A7C15ULL, MOVE, int(key % 1000), 0, 5, 0, HashNodeType::Exact);
    ChessHashHit hit;
    ASSERT_TRUE(t.probe(7 * 0x9E3779B97F4A7C15ULL, hit));
    // The cleared table gives back the pages the stores took (a sanitizer
    // build keeps its own bookkeeping of them: a third of the growth).
    const uint64_t filled = residentBytes();
    t.clear();
    EXPECT_LT(residentBytes(), filled - (filled - before) / 3) << "the cleared table still holds its pages";
    int found = 0;
    for (uint64_t key = 1; key < 20000; key++) found += t.probe(key * 0x9E3779B97F4A7C15ULL, hit);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(t.fillLevel(), 0);
}

TEST(TranspositionTable, StoreProbeAndMateScores) {
    ChessHashTable t;
    t.init(1);
    const uint64_t key = 0x123456789ABCDEF0ULL;
    t.addNode(key, MOVE, 31990, 25, 10, 5, HashNodeType::Exact);
    ChessHashHit hit;
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.rawScore(), 31995);
    EXPECT_EQ(ChessHashTable::scoreFromTable(hit.rawScore(), 3), 31992);
    EXPECT_EQ(hit.compactMove(), MOVE.compact());
    EXPECT_EQ(hit.eval(), 25);
    EXPECT_EQ(hit.depth(), 10);
    EXPECT_EQ(hit.type(), HashNodeType::Exact);
    // Tablebase scores are distances from the node too.
    t.addNode(key, MOVE, 31700, -40, 10, 9, HashNodeType::Exact);
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.rawScore(), 31709);
    EXPECT_EQ(ChessHashTable::scoreFromTable(hit.rawScore(), 2), 31707);
    EXPECT_EQ(hit.eval(), -40);
    // An ordinary score is stored as it is.
    t.addNode(key, MOVE, 1234, ChessHashTable::NO_EVAL, 12, 9, HashNodeType::LowerBound);
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.rawScore(), 1234);
    EXPECT_EQ(hit.eval(), ChessHashTable::NO_EVAL);
    EXPECT_EQ(hit.type(), HashNodeType::LowerBound);
    t.addNode(key + 4 * 65536, MOVE, -31990, 0, 3, 4, HashNodeType::UpperBound);  // same bucket
    ASSERT_TRUE(t.probe(key + 4 * 65536, hit));
    EXPECT_EQ(hit.rawScore(), -31994);
    EXPECT_FALSE(t.probe(key ^ 1ULL << 40, hit));
    // A torn entry (data from another store) reads as a miss.
    hit.entry->word1.store(hit.data ^ 1);
    EXPECT_FALSE(t.probe(key + 4 * 65536, hit));
    // Whether the node was on a principal variation comes back with every
    // field as it was, at the last generations too; refreshing keeps it.
    for (const bool pv : {true, false}) {
        for (int g = 0; g < 130; g++) t.newGeneration();  // the generation wraps at 128
        t.addNode(key, MOVE, -777, 321, 127, 0, HashNodeType::UpperBound, pv);
        ASSERT_TRUE(t.probe(key, hit));
        EXPECT_EQ(hit.wasPv(), pv);
        EXPECT_EQ(hit.rawScore(), -777);
        EXPECT_EQ(hit.eval(), 321);
        EXPECT_EQ(hit.depth(), 127);
        EXPECT_EQ(hit.type(), HashNodeType::UpperBound);
        EXPECT_EQ(hit.age(), t.age);
        t.newGeneration();
        t.refresh(key, hit);
        ASSERT_TRUE(t.probe(key, hit));
        EXPECT_EQ(hit.age(), t.age);
        EXPECT_EQ(hit.wasPv(), pv);
    }
}

// A result of the same position replaces a deeper one only when it is exact
// (or the old one is of an older search); a result without a move keeps the
// move there was.
TEST(TranspositionTable, SamePositionKeepsTheDeeperResultAndTheMove) {
    ChessHashTable t;
    t.init(1);
    const uint64_t key = 0xABCDEF0123456789ULL;
    ChessHashHit hit;
    t.addNode(key, MOVE, 50, 10, 12, 0, HashNodeType::LowerBound);
    t.addNode(key, ChessMove(), 40, 10, 4, 0, HashNodeType::UpperBound);
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.depth(), 12);
    EXPECT_EQ(hit.rawScore(), 50);
    t.addNode(key, ChessMove(), 45, 10, 10, 0, HashNodeType::UpperBound);  // within three plies
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.depth(), 10);
    EXPECT_EQ(hit.compactMove(), MOVE.compact());
    t.addNode(key, ChessMove(), 30, 10, 2, 0, HashNodeType::Exact);
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.depth(), 2);
    EXPECT_EQ(hit.type(), HashNodeType::Exact);
    t.newGeneration();
    t.addNode(key, ChessMove(), 20, 10, 1, 0, HashNodeType::UpperBound);
    ASSERT_TRUE(t.probe(key, hit));
    EXPECT_EQ(hit.depth(), 1);
}

TEST(TranspositionTable, ReplacementPrefersOldAndShallow) {
    ChessHashTable t;
    t.init(1);
    const uint64_t base = 0x10000;  // bucket 0 for every key below
    auto key = [&](int i) { return base * uint64_t(i + 1); };
    // Four entries of the current generation: the shallowest goes. An older
    // generation counts 8 plies shallower for each step of age.
    const int depths[] = {9, 3, 7, 3};
    for (int i = 0; i < 4; i++) t.addNode(key(i), MOVE, 0, 0, depths[i], 0, HashNodeType::Exact);
    t.addNode(key(4), MOVE, 0, 0, 20, 0, HashNodeType::Exact);
    ChessHashHit hit;
    EXPECT_FALSE(t.probe(key(1), hit));  // the earlier of the two depth-3 entries
    EXPECT_TRUE(t.probe(key(3), hit));
    EXPECT_TRUE(t.probe(key(4), hit));
    // Among older entries the shallowest goes.
    t.newGeneration();
    t.addNode(key(5), MOVE, 0, 0, 1, 0, HashNodeType::Exact);
    EXPECT_FALSE(t.probe(key(3), hit));
    // An older entry goes before a current one, even a much shallower one.
    t.addNode(key(6), MOVE, 0, 0, 50, 0, HashNodeType::Exact);
    EXPECT_FALSE(t.probe(key(2), hit));  // depth 7, older
    EXPECT_TRUE(t.probe(key(5), hit));   // depth 1, current
    // A refreshed entry counts as current again.
    t.newGeneration();
    ASSERT_TRUE(t.probe(key(5), hit));
    t.refresh(key(5), hit);
    EXPECT_EQ(hit.age(), t.age);
    t.addNode(key(7), MOVE, 0, 0, 30, 0, HashNodeType::Exact);
    EXPECT_TRUE(t.probe(key(5), hit));
    EXPECT_FALSE(t.probe(key(0), hit));
    // Fill level counts current-generation entries among the first 1000.
    EXPECT_GT(t.fillLevel(), 0);
    t.clear();
    EXPECT_EQ(t.fillLevel(), 0);
    EXPECT_EQ(t.age, 0);
    EXPECT_FALSE(t.probe(key(3), hit));
}

TEST(TranspositionTable, NoMemoryIsSkipped) {
    ChessHashTable t;  // never allocated
    ChessHashHit hit;
    t.addNode(42, MOVE, 0, 0, 4, 0, HashNodeType::Exact);
    EXPECT_FALSE(t.probe(42, hit));
    EXPECT_EQ(t.fillLevel(), 0);
}

}  // namespace
