// The options of the data generator.
#include <gtest/gtest.h>

#include "app/datagen.h"

namespace {

TEST(DatagenOptions, ReadsEveryOptionAndKeepsDefaults) {
    DatagenOptions o;
    std::string error;
    ASSERT_TRUE(parseDatagenOptions({"--out", "a.txt"}, o, error)) << error;
    EXPECT_EQ(o.out, "a.txt");
    EXPECT_EQ(o.games, 1000u);  // neither games nor positions: 1000 games
    EXPECT_EQ(o.nodes, 2500u);  // soft nodes, as measured best
    EXPECT_TRUE(o.softNodes);
    EXPECT_EQ(o.threads, 1);
    EXPECT_EQ(o.randomPlies, 8);
    EXPECT_EQ(o.format, ChessDataFormat::Text);

    // The output's format: by the file's name unless --format says, in
    // either order.
    const std::pair<std::vector<std::string>, ChessDataFormat> formats[] = {
        {{"--out", "d.bin"}, ChessDataFormat::Binary},
        {{"--format", "text", "--out", "d.bin"}, ChessDataFormat::Text},
        {{"--out", "d.bin", "--format", "text"}, ChessDataFormat::Text},
        {{"--out", "d.txt", "--format", "binary"}, ChessDataFormat::Binary},
    };
    for (const auto& [args, format] : formats) {
        DatagenOptions f;
        ASSERT_TRUE(parseDatagenOptions(args, f, error)) << error;
        EXPECT_EQ(f.format, format) << args[1];
    }
    DatagenOptions hard;
    ASSERT_TRUE(parseDatagenOptions({"--out", "a", "--nodes", "900"}, hard, error)) << error;
    EXPECT_FALSE(hard.softNodes);
    EXPECT_EQ(hard.nodes, 900u);

    DatagenOptions p;
    ASSERT_TRUE(parseDatagenOptions({"--out", "b", "--positions", "300", "--depth", "7", "--threads", "2", "--seed",
                                     "99", "--openings", "o.epd", "--random-plies", "0", "--hash", "4"},
                                    p, error))
        << error;
    EXPECT_EQ(p.games, 0u);
    EXPECT_EQ(p.positions, 300u);
    EXPECT_EQ(p.depth, 7);
    EXPECT_EQ(p.nodes, 0u);  // a depth replaces the node budget
    EXPECT_EQ(p.threads, 2);
    EXPECT_EQ(p.seed, 99u);
    EXPECT_EQ(p.openings, "o.epd");
    EXPECT_EQ(p.randomPlies, 0);
    EXPECT_EQ(p.hashMb, 4);
}

TEST(DatagenOptions, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                                  // no output file
        {"--games", "10"},                                   // still no output file
        {"--out", "a", "--games", "0"},                      // at least one game
        {"--out", "a", "--games", "ten"},                    //
        {"--out", "a", "--nodes", "-5"},                     //
        {"--out", "a", "--format", "csv"},                   // text or binary
        {"--out", "a", "--threads", "0"},                    //
        {"--out", "a", "--threads", "100000"},               //
        {"--out", "a", "--depth", "500"},                    // beyond the deepest search
        {"--out", "a", "--games", "5", "--positions", "9"},  // one target only
        {"--out", "a", "--frobnicate", "1"},                 // unknown option
        {"--out"},                                           // option without value
    };
    for (const auto& args : cases) {
        DatagenOptions o;
        std::string error;
        EXPECT_FALSE(parseDatagenOptions(args, o, error)) << testing::PrintToString(args);
        EXPECT_EQ(error.rfind("datagen: ", 0), 0u) << error;
    }
}

}  // namespace
