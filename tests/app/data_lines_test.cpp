// The data lines the tuner and the trainer read, and the report of those
// they skip.
#include "app/data_lines.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// An empty string from readDataLine means the line was read; otherwise it is the reason, compared
// word for word, so a changed message must be changed here too.
TEST(DataLines, ReadsGoodLinesAndSaysWhatIsWrongWithBadOnes) {
    const std::string fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    struct Case {
        std::string text;
        double score, result;
    };
    const Case good[] = {
        {fen + " | -35 | 0.5", -35, 0.5}, {fen + " | 25000 | 1.0", 25000, 1},  // large, but a score
        {fen + "|12|0", 12, 0},           {fen + " | 7 | 1\r", 7, 1},          // a line of a file written on Windows
        {fen + " | 3.5 | 0.0", 3.5, 0},
    };
    for (const Case& c : good) {
        ChessDataLine line;
        EXPECT_EQ(readDataLine(c.text, line), "") << c.text;
        EXPECT_EQ(line.score, c.score) << c.text;
        EXPECT_EQ(line.result, c.result) << c.text;
        // The FEN is what stands before the first bar, untrimmed: with " | " as separator it keeps
        // its trailing space.
        EXPECT_EQ(line.fen, c.text.substr(0, c.text.find('|')));
    }

    // Only the first two bars separate fields, so a third ends up in the result, as in '1.0 | 3',
    // and a line with fewer than two fails as a whole. Blanks around a field are dropped before it
    // is quoted. 1e999 overflows a double and counts as no number, whereas 40000 is a number but
    // too large; 25000 above still passes.
    const std::pair<std::string, std::string> bad[] = {
        {"", "not '<FEN> | <score> | <result>'"},
        {fen + " | 20", "not '<FEN> | <score> | <result>'"},
        {fen + " | nan | 0.5", "the score 'nan' is not a number"},
        {fen + " | -nan | 0.5", "the score '-nan' is not a number"},
        {fen + " | inf | 1.0", "the score 'inf' is not a number"},
        {fen + " | -Infinity | 0.0", "the score '-Infinity' is not a number"},
        {fen + " | 1e999 | 0.0", "the score '1e999' is not a number"},
        {fen + " | 12abc | 0.5", "the score '12abc' is not a number"},
        {fen + " |  | 0.5", "the score '' is not a number"},
        {fen + " | 40000 | 0.5", "the score 40000 is beyond any score"},
        {fen + " | -1e9 | 0.5", "the score -1e9 is beyond any score"},
        {fen + " | 20 | 0.7", "the result '0.7' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | nan", "the result 'nan' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | 1.0 | 3", "the result '1.0 | 3' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 |", "the result '' is not 1.0, 0.5 or 0.0"},
    };
    for (const auto& [text, why] : bad) {
        ChessDataLine line;
        EXPECT_EQ(readDataLine(text, line), why) << text;
    }
}

// Parts read on several threads give one report: the lowest line numbers
// first, at most SHOWN of them, and the count of all.
TEST(DataLines, ReportsTheFirstBadLinesOfAllParts) {
    ChessBadLines first, second;
    for (uint64_t n = 30; n > 20; n--) second.add(n, "late");
    for (uint64_t n = 1; n <= 6; n++) first.add(n * 2, "early");
    first.merge(second);
    EXPECT_EQ(first.count(), 16u);
    std::ostringstream out;
    first.report(out, "tune", "d.txt");
    EXPECT_EQ(out.str(),
              "tune: d.txt line 2: early\ntune: d.txt line 4: early\ntune: d.txt line 6: early\n"
              "tune: d.txt line 8: early\ntune: d.txt line 10: early\ntune: d.txt line 12: early\n"
              "tune: d.txt line 21: late\ntune: d.txt line 22: late\ntune: d.txt line 23: late\n"
              "tune: d.txt line 24: late\ntune: d.txt: 6 more bad lines skipped\n");
    // Without bad lines nothing is written, not even a closing count.
    std::ostringstream none;
    ChessBadLines().report(none, "tune", "d.txt");
    EXPECT_EQ(none.str(), "");
}

}  // namespace
