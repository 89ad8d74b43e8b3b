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
    EXPECT_FALSE(parseLeadingInt("-2147483649", v));
    EXPECT_FALSE(parseLeadingInt("99999999999999999999999", v));
    EXPECT_FALSE(parseLeadingInt("", v));
    EXPECT_FALSE(parseLeadingInt("-", v));
    EXPECT_FALSE(parseLeadingInt("x1", v));
}

// The whole-word readers at the edges of the types they serve: int (exact,
// or brought to the nearest end for the protocols' values) and 64 bits. A
// number outside a type's range is refused by that type's exact reader,
// never cut short or saturated; a malformed one by all three.
TEST(Text, WholeWordParsers) {
    struct {
        const char* word;
        bool number;  // a well-formed decimal word (the clamping reader takes it)
        bool fits64;
        long long value64;
        int clamped;
        bool fitsInt;
    } cases[] = {
        {"42", true, true, 42, 42, true},
        {"-7", true, true, -7, -7, true},
        {"+5", true, true, 5, 5, true},
        {"0", true, true, 0, 0, true},
        {"-0", true, true, 0, 0, true},
        {"+0", true, true, 0, 0, true},
        {"0000000000000000000000042", true, true, 42, 42, true},
        {"2147483647", true, true, INT_MAX, INT_MAX, true},
        {"2147483648", true, true, 2147483648LL, INT_MAX, false},
        {"-2147483648", true, true, INT_MIN, INT_MIN, true},
        {"-2147483649", true, true, -2147483649LL, INT_MIN, false},
        {"9223372036854775807", true, true, LLONG_MAX, INT_MAX, false},
        {"9223372036854775800", true, true, 9223372036854775800LL, INT_MAX, false},
        {"9223372036854775806", true, true, 9223372036854775806LL, INT_MAX, false},
        {"9223372036854775808", true, false, 0, INT_MAX, false},
        {"-9223372036854775808", true, true, LLONG_MIN, INT_MIN, false},
        {"-9223372036854775807", true, true, -LLONG_MAX, INT_MIN, false},
        {"-9223372036854775809", true, false, 0, INT_MIN, false},
        {"18446744073709551615", true, false, 0, INT_MAX, false},
        {"18446744073709551616", true, false, 0, INT_MAX, false},
        {"99999999999999999999999", true, false, 0, INT_MAX, false},
        {"-99999999999999999999999", true, false, 0, INT_MIN, false},
        {"", false, false, 0, 0, false},
        {"-", false, false, 0, 0, false},
        {"+", false, false, 0, 0, false},
        {"++5", false, false, 0, 0, false},
        {"-+5", false, false, 0, 0, false},
        {"12x", false, false, 0, 0, false},
        {" 12", false, false, 0, 0, false},
        {"12 ", false, false, 0, 0, false},
        {"1 2", false, false, 0, 0, false},
        {"\t1", false, false, 0, 0, false},
        {"0x10", false, false, 0, 0, false},
        {"0X1F", false, false, 0, 0, false},
        {"1e3", false, false, 0, 0, false},
        {"1.0", false, false, 0, 0, false},
        {"1,000", false, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        long long v64 = -123;
        int v = -123, e = -123;
        EXPECT_EQ(parseInt64Word(c.word, v64), c.fits64);
        EXPECT_EQ(v64, c.fits64 ? c.value64 : -123);
        EXPECT_EQ(parseIntWord(c.word, v), c.number);
        EXPECT_EQ(v, c.number ? c.clamped : -123);
        EXPECT_EQ(parseIntWordExact(c.word, e), c.fitsInt);
        EXPECT_EQ(e, c.fitsInt ? c.clamped : -123);
    }
}

// Finite decimal real numbers only: NaN, infinities, overflow, hexadecimal
// forms, text around the number and empty words are refused (the data lines and the tools'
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
        {"12abc", false, 0},  {"1.0 | 3", false, 0},  {"0x10", false, 0},   {"-0x10", false, 0},
        {"0X1p4", false, 0},  {"0x1.8p1", false, 0}, {"1e-3", true, 0.001}, {".5", true, 0.5},
    };
    for (const auto& c : cases) {
        double value = -7;
        EXPECT_EQ(readFiniteNumber(c.word, value), c.ok) << c.word;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.word;
    }
}

}  // namespace
