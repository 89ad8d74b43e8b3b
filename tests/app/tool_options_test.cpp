// The options of the data generator and the tuner.
#include <gtest/gtest.h>

#include "app/datagen.h"
#include "app/tuner.h"

namespace {

TEST(DatagenOptions, ReadsEveryOptionAndKeepsDefaults) {
    DatagenOptions o;
    std::string error;
    ASSERT_TRUE(parseDatagenOptions({"--out", "a.txt"}, o, error)) << error;
    EXPECT_EQ(o.out, "a.txt");
    EXPECT_EQ(o.games, 1000u);  // neither games nor positions: 1000 games
    EXPECT_EQ(o.nodes, 5000u);
    EXPECT_EQ(o.threads, 1);
    EXPECT_EQ(o.randomPlies, 8);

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

TEST(TuneOptions, ReadsEveryOptionAndRefusesBadOnes) {
    TuneOptions o;
    std::string error;
    ASSERT_TRUE(parseTuneOptions(
        {"--data",     "d.txt", "--out",    "t.inc", "--epochs", "7",   "--threads", "2",
         "--held-out", "12.5",  "--lambda", "0.25",  "--lr",     "0.5", "--batch",   "100",
         "--min-uses", "3",     "--limit",  "1000",  "--seed",   "4",   "--reset",   "PieceValue,Tempo",
         "--only",     "Tempo"},
        o, error))
        << error;
    EXPECT_EQ(o.data, "d.txt");
    EXPECT_EQ(o.out, "t.inc");
    EXPECT_EQ(o.epochs, 7);
    EXPECT_EQ(o.threads, 2);
    EXPECT_DOUBLE_EQ(o.heldOutPercent, 12.5);
    EXPECT_DOUBLE_EQ(o.lambda, 0.25);
    EXPECT_DOUBLE_EQ(o.learningRate, 0.5);
    EXPECT_EQ(o.batchSize, 100);
    EXPECT_EQ(o.minUses, 3u);
    EXPECT_EQ(o.limit, 1000u);
    EXPECT_EQ(o.seed, 4u);
    EXPECT_EQ(o.reset, (std::vector<std::string>{"PieceValue", "Tempo"}));
    EXPECT_EQ(o.only, (std::vector<std::string>{"Tempo"}));

    const std::vector<std::vector<std::string>> bad = {
        {"--out", "t"},                                          // no data
        {"--data", "d"},                                         // no output
        {"--data", "d", "--out", "t", "--epochs", "0"},          //
        {"--data", "d", "--out", "t", "--held-out", "100"},      // nothing left to train on
        {"--data", "d", "--out", "t", "--lambda", "1.5"},        //
        {"--data", "d", "--out", "t", "--lr", "0"},              //
        {"--data", "d", "--out", "t", "--threads", "x"},         //
        {"--data", "d", "--out", "t", "--what", "1"},            // unknown option
        {"--data", "d", "--out", "t", "--reset", "Tempo,Nope"},  // unknown term
        {"--data", "d", "--out", "t", "--only", "Nope"},         //
    };
    for (const auto& args : bad) {
        TuneOptions t;
        EXPECT_FALSE(parseTuneOptions(args, t, error)) << testing::PrintToString(args);
        EXPECT_EQ(error.rfind("tune: ", 0), 0u) << error;
    }
}

// Numbers that are not finite (which every comparison lets through) and
// numbers out of their range are refused.
TEST(TuneOptions, RefusesNumbersThatAreNotFiniteOrOutOfRange) {
    const std::vector<std::string> notFinite = {"nan", "-nan", "NAN", "inf", "-inf", "infinity", "1e999", " 0.5"};
    for (const std::string option : {"--lambda", "--lr", "--held-out"}) {
        for (const std::string& value : notFinite) {
            TuneOptions o;
            std::string error;
            EXPECT_FALSE(parseTuneOptions({"--data", "d", "--out", "t", option, value}, o, error)) << option << value;
            EXPECT_EQ(error.rfind("tune: " + option + " '" + value + "': expected", 0), 0u) << error;
        }
    }
    TuneOptions o;
    std::string error;
    EXPECT_FALSE(parseTuneOptions({"--data", "d", "--out", "t", "--lr", "1e6"}, o, error));
    EXPECT_EQ(error, "tune: --lr '1e6': expected a number above 0, at most 100");
    EXPECT_TRUE(parseTuneOptions({"--data", "d", "--out", "t", "--lr", "100", "--lambda", "1e-3"}, o, error)) << error;
}

}  // namespace
