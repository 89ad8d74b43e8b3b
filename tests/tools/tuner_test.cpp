// The tuner's options, and the split of its data: the records the network
// trainer holds out, whatever positions the tuner leaves out.
#include "tuner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "dataset/training_files.h"
#include "support/board_helpers.h"
#include "support/process.h"
#include "trainer.h"

using testsupport::TempDir;

namespace {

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

// A data set of both kinds of records: positions the tuner traces and bare
// kings it leaves out (an endgame rule scores them, no parameter is used),
// with bad lines that neither tool counts as records. More records than
// the tuner reads at once, so that the records of later chunks are
// numbered on.
TEST(TuneSplit, HoldsOutTheRecordsTheTrainerHoldsOut) {
    testsupport::ensureTables();
    TempDir dir;
    const std::string fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3",
    };
    const std::string bare = "8/8/8/3k4/8/8/8/3K4 w - - 0 1";
    const uint64_t records = 70000;
    std::string text;
    std::vector<bool> leftOut;
    for (uint64_t i = 0; i < records; i++) {
        if (i % 997 == 5) text += "no position | 1 | 1.0\n";
        leftOut.push_back(i % 7 == 2);
        text += trainingLine(leftOut.back() ? bare : fens[i % 4], double(i % 301) - 150, (i / 40) % 3 / 2.0) + "\n";
    }
    dir.write("d.txt", text);
    ChessBadLines bad;
    uint64_t written = 0;
    std::string error;
    ASSERT_TRUE(convertTrainingFile(dir.file("d.txt"), dir.file("d.bin"), ChessDataFormat::Binary, bad, written, error))
        << error;

    for (const std::string file : {"d.txt", "d.bin"}) {
        SCOPED_TRACE(file);
        TuneOptions tune;
        tune.data = dir.file(file);
        tune.out = dir.file("t.inc");
        tune.threads = 2;
        tune.seed = 9;
        tune.heldOutPercent = 20;
        TuneSplit tuned;
        std::ostringstream errors;
        ASSERT_TRUE(tuneSplit(tune, tuned, errors)) << errors.str();

        Train::Options train;
        train.data = {dir.file(file)};
        train.seed = 9;
        train.heldOutPercent = 20;
        std::vector<Train::Position> positions;
        std::vector<uint32_t> training, heldOut;
        std::ostringstream progress;
        ASSERT_TRUE(Train::readData(train, positions, training, heldOut, progress)) << progress.str();
        ASSERT_EQ(positions.size(), records);

        std::vector<uint64_t> expectedTraining, expectedHeldOut;
        for (const uint32_t r : training)
            if (!leftOut[r]) expectedTraining.push_back(r);
        for (const uint32_t r : heldOut)
            if (!leftOut[r]) expectedHeldOut.push_back(r);
        EXPECT_EQ(tuned.training, expectedTraining);
        EXPECT_EQ(tuned.heldOut, expectedHeldOut);
        EXPECT_GT(expectedHeldOut.size(), records / 10);
        EXPECT_LT(expectedHeldOut.size(), records / 4);
        EXPECT_GT(heldOut.back(), 65536u);  // held-out records in the tuner's second chunk too
    }
}

}  // namespace
