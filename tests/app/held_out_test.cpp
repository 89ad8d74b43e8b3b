// The held-out split: the same records for the same set, seed and share,
// whole blocks, blocks as documented, and a share that follows the one
// asked for.
#include "app/held_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

TEST(HeldOut, BlocksFollowTheSizeOfTheSet) {
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 1}, {10, 1}, {99, 1}, {100, 2}, {5000, 100}, {12800, 256}, {1000000, 256},
    };
    for (const auto& [records, block] : cases) EXPECT_EQ(ChessHeldOut(records, 1, 10).blockSize(), block) << records;
}

// The same set, seed and share give the same records; another seed other
// ones; a record's block is held out or kept whole.
TEST(HeldOut, IsDeterministicAndKeepsBlocksWhole) {
    const uint64_t records = 100000;
    const ChessHeldOut a(records, 7, 10), b(records, 7, 10), other(records, 8, 10);
    ASSERT_EQ(a.blockSize(), 256u);
    std::vector<uint32_t> trainA, heldA, trainB, heldB, trainOther, heldOther;
    a.split(records, trainA, heldA);
    b.split(records, trainB, heldB);
    other.split(records, trainOther, heldOther);
    EXPECT_EQ(heldA, heldB);
    EXPECT_EQ(trainA, trainB);
    EXPECT_NE(heldA, heldOther);
    EXPECT_EQ(trainA.size() + heldA.size(), records);
    for (uint64_t i = 0; i < records; i++) ASSERT_EQ(a.contains(i), a.contains(i / 256 * 256)) << i;
    // In order, and each record in one set only.
    std::set<uint32_t> all(trainA.begin(), trainA.end());
    all.insert(heldA.begin(), heldA.end());
    EXPECT_EQ(all.size(), records);
    EXPECT_TRUE(std::is_sorted(heldA.begin(), heldA.end()));
    // Pinned: the rule is shared by tools whose results must not drift.
    EXPECT_EQ(heldA.size(), 10240u);
    EXPECT_EQ(heldA.front(), 256u);
}

// The share of blocks held out follows the percentage; 0 holds out nothing.
TEST(HeldOut, HoldsOutTheShareAskedFor) {
    const uint64_t records = 256 * 20000;
    for (const double percent : {0.0, 2.0, 10.0, 50.0, 99.5}) {
        const ChessHeldOut split(records, 3, percent);
        uint64_t held = 0;
        for (uint64_t block = 0; block < records; block += split.blockSize()) held += split.contains(block);
        const double share = 100.0 * double(held) / 20000.0;
        EXPECT_NEAR(share, percent, 0.5) << percent;
        if (percent == 0) {
            EXPECT_EQ(held, 0u);
        }
    }
}

}  // namespace
