// SplitMix64: the reference values of the generator (the position keys and
// the games of a seed depend on them), and the hash form.
#include "base/split_mix.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitMix, GivesTheReferenceSequence) {
    uint64_t state = 0;
    EXPECT_EQ(splitMix(state), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(splitMix(state), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(splitMix(state), 0x06C45D188009454FULL);
    EXPECT_EQ(state, 3 * 0x9E3779B97F4A7C15ULL);
    static_assert(splitMixHash(12345) == 0x22118258A9D111A0ULL, "usable at compile time");
    for (const uint64_t x : {0ULL, 1ULL, 12345ULL, ~0ULL}) {
        uint64_t copy = x;
        EXPECT_EQ(splitMixHash(x), splitMix(copy)) << x;
    }
}

}  // namespace
