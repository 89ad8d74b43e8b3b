#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "base/text.h"

namespace {

TEST(Text, FormatNumber) {
    EXPECT_EQ(formatNumber(0), "0");
    EXPECT_EQ(formatNumber(20), "20");
    EXPECT_EQ(formatNumber(1000), "1 000");
    EXPECT_EQ(formatNumber(8902), "8 902");
    EXPECT_EQ(formatNumber(119060324), "119 060 324");
    EXPECT_EQ(formatNumber(1000000007), "1 000 000 007");
}

// Six significant digits at most, the exponent only where the digits
// would not show the number.
TEST(Text, FormatShort) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {0.006622, "0.006622"}, {164.5994, "164.599"}, {-0.5, "-0.5"}, {2e-05, "2e-05"}, {1234567, "1.23457e+06"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(formatShort(v), text) << v;
}

TEST(Text, LeadingIntParser) {
    int v = 0;
    EXPECT_TRUE(parseLeadingInt("  -17xyz", v));
    EXPECT_EQ(v, -17);
    EXPECT_TRUE(parseLeadingInt("+5", v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(parseLeadingInt("2147483647", v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_TRUE(parseLeadingInt("-2147483648", v));
    EXPECT_EQ(v, -2147483647 - 1);
    EXPECT_FALSE(parseLeadingInt("2147483648", v));
    EXPECT_FALSE(parseLeadingInt("", v));
    EXPECT_FALSE(parseLeadingInt("-", v));
    EXPECT_FALSE(parseLeadingInt("x1", v));
}

TEST(Text, WholeWordParsers) {
    struct {
        const char* word;
        bool ok;
        long long value64;
        int clamped;
        bool exact;
    } cases[] = {
        {"42", true, 42, 42, true},
        {"-7", true, -7, -7, true},
        {"+5", true, 5, 5, true},
        {"2147483648", true, 2147483648LL, INT_MAX, false},
        {"-2147483649", true, -2147483649LL, INT_MIN, false},
        {"99999999999999999999999", true, -1, INT_MAX, false},  // saturates (-1: at least LLONG_MAX / 10)
        {"", false, 0, 0, false},
        {"-", false, 0, 0, false},
        {"12x", false, 0, 0, false},
        {" 12", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        long long v64 = 0;
        int v = 0, e = 0;
        EXPECT_EQ(parseInt64Word(c.word, v64), c.ok) << c.word;
        EXPECT_EQ(parseIntWord(c.word, v), c.ok) << c.word;
        EXPECT_EQ(parseIntWordExact(c.word, e), c.exact) << c.word;
        if (!c.ok) continue;
        if (c.value64 == -1) {
            EXPECT_GE(v64, LLONG_MAX / 10) << c.word;
        } else {
            EXPECT_EQ(v64, c.value64) << c.word;
        }
        EXPECT_EQ(v, c.clamped) << c.word;
        if (c.exact) {
            EXPECT_EQ(e, c.clamped) << c.word;
        }
    }
}

// Finite real numbers only: NaN, infinities, overflow, text around the
// number and empty words are refused (the data lines and the tools'
// options rely on it).
TEST(Text, FiniteNumberReader) {
    const struct {
        const char* word;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0},       {"-35", true, -35},   {"3.5", true, 3.5},   {"1e3", true, 1000},
        {"+0.25", true, 0.25}, {"nan", false, 0},   {"-nan", false, 0},   {"NAN", false, 0},
        {"inf", false, 0},    {"-inf", false, 0},   {"infinity", false, 0}, {"1e999", false, 0},
        {"-1e999", false, 0}, {"", false, 0},       {" 1", false, 0},     {"1 ", false, 0},
        {"12abc", false, 0},  {"1.0 | 3", false, 0},
    };
    for (const auto& c : cases) {
        double value = -7;
        EXPECT_EQ(readFiniteNumber(c.word, value), c.ok) << c.word;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.word;
    }
}

}  // namespace
