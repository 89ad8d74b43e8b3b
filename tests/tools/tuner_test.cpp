// The tuner's options, and the split of its data: the records the network
// trainer holds out, whatever positions the tuner leaves out.
#include "tuner.h"
#include "tune_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "app/training_files.h"
#include "support/board_helpers.h"
#include "support/process.h"
#include "trainer.h"

using TestSupport::TempDir;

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
        {"--data", "d", "--out", "t", "--only", ""},             // no term: not "every term"
        {"--data", "d", "--out", "t", "--only", ","},            //
        {"--data", "d", "--out", "t", "--reset", ""},            //
        {"--data", "d", "--out", "t", "--limit", "0"},           // no position: not "all of them"
        {"--data", "d", "--out", "t", "--seed", "9223372036854775808"},  // beyond 64 bits
        {"--data", "d", "--out", "t", "--min-uses", "-1"},       //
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
    TestSupport::ensureTables();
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

// The gradient the tuner descends is the evaluation's own: for every
// parameter a traced position uses, the king-danger ones through their
// penalty included, the derivative agrees with a central finite difference
// of the model's evaluation (where the evaluation is smooth: a danger sum at
// the penalty's kink has two one-sided slopes and is passed over). Positions
// with attacked kings on both sides, and the tuner's starting values.
TEST(TuneModel, GradientMatchesFiniteDifferences) {
    TestSupport::ensureTables();
    const ChessEval eval;
    const char* fens[] = {
        "r1b2rk1/ppp2ppp/2n5/3qN1B1/3P4/2PQ4/P4PPP/R4RK1 w - - 0 15",
        "2kr3r/ppp2ppp/2n1bq2/4N3/2B1P3/2N5/PPP2PPP/R2QR1K1 b - - 4 12",
        "r4rk1/pp3ppp/2n1b3/q2pP1N1/3P2Q1/2PB4/P4PPP/R4RK1 w - - 1 17",
        "6k1/5ppp/4q3/8/3Q4/8/5PPP/3R2K1 w - - 0 30",
        "r1bq1rk1/pp2bppp/2n1pn2/3p2B1/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 2 8",
    };
    std::vector<ChessTrainingRecord> records;
    for (const char* fen : fens) {
        ChessTrainingRecord r;
        r.board = TestSupport::boardFromFen(fen);
        records.push_back(r);
    }
    TuneData data;
    traceRecords(records, 0, records.size(), 0, eval, data);
    ASSERT_EQ(data.positions.size(), records.size());

    TuneModel model;
    for (const EvalPair& v : evalDefaults()) {
        model.mid.push_back(v.mid);
        model.end.push_back(v.end);
    }
    const double h = 0.01;
    int safetyChecked = 0, checked = 0;
    for (const TunePosition& p : data.positions) {
        std::vector<double> gradient(size_t(EvalTerm::COUNT) * 2, 0.0);
        model.addGradient(data, p, 1.0, gradient.data());
        std::vector<size_t> terms(data.terms.begin() + long(p.first), data.terms.begin() + long(p.first + p.count));
        terms.insert(terms.end(), data.safetyTerms.begin() + long(p.safetyFirst),
                     data.safetyTerms.begin() + long(p.safetyFirst + p.safetyCount[0] + p.safetyCount[1]));
        std::sort(terms.begin(), terms.end());
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
        for (const size_t term : terms) {
            for (int phase = 0; phase < 2; phase++) {
                std::vector<double>& values = phase == 0 ? model.mid : model.end;
                const double kept = values[term];
                const double at = model.evaluate(data, p);
                values[term] = kept + h;
                const double up = model.evaluate(data, p);
                values[term] = kept - h;
                const double down = model.evaluate(data, p);
                values[term] = kept;
                const double right = (up - at) / h, left = (at - down) / h;
                if (std::abs(right - left) > 1e-3 * (1 + std::abs(right))) continue;  // a kink
                EXPECT_NEAR(gradient[2 * term + size_t(phase)], (up - down) / (2 * h),
                            1e-4 * (1 + std::abs(right)))
                    << "parameter " << term << (phase == 0 ? " (middle game)" : " (endgame)") << " in position "
                    << (&p - data.positions.data());
                checked++;
                safetyChecked += term >= size_t(EvalTerm::SAFETY_FIRST);
            }
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(safetyChecked, 10) << "the king-danger parameters must be among those checked";
}

}  // namespace
