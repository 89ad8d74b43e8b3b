#include "search/time_limits.h"

#include <gtest/gtest.h>

namespace {

ChessMove move(int from, int to) {
    return ChessMove::make(from, to, KNIGHT, 0, 0, 0);
}

// The soft limit's factors read the main thread's completed iterations, not
// its depths: with Lazy SMP the main thread skips the depths helpers search
// (here 1, 3, 5, 7), and "three iterations ago" is then depth 1. Read by
// depth it was a score never set (0), and the factor followed the score's
// sign: a steady -300 looked like a rise (0.75 expected, 1.25 found).
TEST(IterationClock, FactorsCountCompletedIterationsWhateverTheDepths) {
    struct Case {
        const char* what;
        int depths[5];
        int scores[5];
        double drop;
    };
    const Case cases[] = {
        {"steady score, skipped depths", {1, 3, 5, 7, 9}, {-300, -300, -300, -300, -300}, 0.75},
        {"steady positive score, skipped depths", {2, 4, 6, 8, 10}, {300, 300, 300, 300, 300}, 0.75},
        {"a fall of 20 since three iterations ago", {1, 3, 5, 6, 7}, {0, 10, 10, 10, -10}, 1.0},
        {"a fall of 100", {1, 2, 3, 5, 8}, {50, 50, 40, 30, -50}, 1.25},
        {"consecutive depths", {1, 2, 3, 4, 5}, {0, 5, 10, 0, 0}, 0.75},
    };
    for (const Case& c : cases) {
        ChessIterationClock clock;
        for (int i = 0; i < 5; i++) {
            clock.completed(c.depths[i], move(1, 18), c.scores[i], 0.9);
            if (i < 3) {
                EXPECT_EQ(clock.softLimitFactor(), 1.0) << c.what << ": fewer than four iterations";
            }
        }
        EXPECT_EQ(clock.iterations(), 5);
        EXPECT_DOUBLE_EQ(clock.scoreDropFactor(), c.drop) << c.what;
    }
}

// The best move's stability counts completed iterations too, and the three
// factors multiply.
TEST(IterationClock, StabilityAndNodeSpread) {
    ChessIterationClock clock;
    clock.completed(1, move(1, 18), 20, 0.3);
    clock.completed(3, move(6, 21), 20, 0.3);  // a new best move
    EXPECT_DOUBLE_EQ(clock.stabilityFactor(), 1.2);
    for (int depth = 5; depth <= 25; depth += 2) clock.completed(depth, move(6, 21), 20, 0.95);
    EXPECT_DOUBLE_EQ(clock.stabilityFactor(), 0.8);  // settled for ten iterations or more
    EXPECT_DOUBLE_EQ(clock.nodeSpreadFactor(), 0.5);
    clock.completed(27, move(6, 21), 20, 0.1);
    EXPECT_DOUBLE_EQ(clock.nodeSpreadFactor(), 2.0);
    EXPECT_DOUBLE_EQ(clock.softLimitFactor(), 0.8 * 0.75 * 2.0);
    EXPECT_FALSE(clock.pastSoftLimit(1199, 1000));
    EXPECT_TRUE(clock.pastSoftLimit(1201, 1000));
}

}  // namespace
