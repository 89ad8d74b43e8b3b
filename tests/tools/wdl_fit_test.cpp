// The win/draw/loss fit: it recovers a model from results drawn by that
// model, folds its table onto the side ahead, reads the scores of the
// records or of a network, and refuses bad command lines.
#include "wdl_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "support/board_helpers.h"

namespace {

TEST(WdlFit, RecoversTheModelThatDrewTheResults) {
    // a(58) = 140, falling with the material; b rising from 40 to 90 in a
    // bend around material 40 that no low polynomial follows.
    WdlFit::Model truth;
    for (int m = WdlFit::MATERIAL_MIN; m <= WdlFit::MATERIAL_MAX; m++) {
        const double u = double(m) / WdlFit::MATERIAL_REFERENCE;
        truth.a[size_t(m - WdlFit::MATERIAL_MIN)] = 260 - 120 * u;
        truth.b[size_t(m - WdlFit::MATERIAL_MIN)] = 40 + 50 / (1 + std::exp((40 - m) / 3.0));
    }
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> score(-180, 180), material(WdlFit::MATERIAL_MIN, WdlFit::MATERIAL_MAX);
    std::uniform_real_distribution<double> chance(0, 1);
    WdlFit::Counts counts;
    for (int i = 0; i < 1000000; i++) {
        const int s = 5 * score(rng), m = material(rng);
        double win, draw, loss;
        truth.wdl(s, m, win, draw, loss);
        const double r = chance(rng);
        counts.add({s, m, r < win ? 1.0 : r < win + draw ? 0.5 : 0.0});
    }
    WdlFit::Model fitted;
    const double before = counts.logLoss(fitted);
    const double after = counts.fit(fitted);
    EXPECT_LT(after, before);
    EXPECT_NEAR(after, counts.logLoss(truth), 0.002);
    for (const int m : {20, 30, 39, 42, 58, 72}) {
        EXPECT_NEAR(fitted.aAt(m), truth.aAt(m), 8) << m;
        EXPECT_NEAR(fitted.bAt(m), truth.bAt(m), 6) << m;
    }
    // The table by score, seen from the side ahead: the observed win rate
    // rises with the score (until it is all but certain) and the model
    // follows it.
    const auto table = counts.table(fitted, 100, WdlFit::MATERIAL_MIN, WdlFit::MATERIAL_MAX);
    ASSERT_GE(table.size(), 9u);
    for (size_t i = 0; i < table.size(); i++) {
        if (i && table[i - 1].observedWin < 0.99) {
            EXPECT_GT(table[i].observedWin, table[i - 1].observedWin) << table[i].from;
        }
        EXPECT_NEAR(table[i].predictedWin, table[i].observedWin, 0.02) << table[i].from;
        EXPECT_NEAR(table[i].predictedDraw, table[i].observedDraw, 0.02) << table[i].from;
    }
}

// A data set too small for a table by material gets one a and b for
// every material (a window over all of them), not a table of its noise:
// the fit of a few thousand positions holds out as well as it trains.
TEST(WdlFit, FewPositionsShareOneModel) {
    WdlFit::Model truth;
    truth.a.fill(120);
    truth.b.fill(80);
    std::mt19937_64 rng(9);
    std::uniform_int_distribution<int> score(-600, 600), material(WdlFit::MATERIAL_MIN, WdlFit::MATERIAL_MAX);
    std::uniform_real_distribution<double> chance(0, 1);
    WdlFit::Counts counts;
    for (int i = 0; i < 3000; i++) {
        const int s = score(rng), m = material(rng);
        double win, draw, loss;
        truth.wdl(s, m, win, draw, loss);
        const double r = chance(rng);
        counts.add({s, m, r < win ? 1.0 : r < win + draw ? 0.5 : 0.0});
    }
    WdlFit::Model fitted;
    counts.fit(fitted);
    for (const int m : {1, 20, 40, 78}) {
        EXPECT_NEAR(fitted.aAt(m), fitted.aAt(58), 1) << m;
        EXPECT_NEAR(fitted.bAt(m), fitted.bAt(58), 1) << m;
    }
    EXPECT_NEAR(fitted.aAt(58), 120, 15);
    EXPECT_NEAR(fitted.bAt(58), 80, 15);
}

// Where the data is too thin for a material's own coefficients the fit
// uses every material's positions, and tells which windows it used: every
// material when there are few positions in all, only the thin end when
// the positions crowd at one material.
TEST(WdlFit, ThinDataTakesTheWindowOfEveryMaterial) {
    WdlFit::Counts few, crowded;
    std::mt19937_64 rng(4);
    for (int i = 0; i < 3000; i++) few.add({int(rng() % 400) - 200, int(1 + rng() % 78), 0.5});
    for (uint64_t i = 0; i < WdlFit::WINDOW_POSITIONS; i++) crowded.add({int(rng() % 400) - 200, 78, 1.0});
    crowded.add({0, 1, 0.5});
    const std::pair<int, int> every{WdlFit::MATERIAL_MIN, WdlFit::MATERIAL_MAX};
    std::vector<std::pair<int, int>> windows;
    WdlFit::Model model;
    few.fit(model, 50, &windows);
    ASSERT_EQ(windows.size(), size_t(WdlFit::MATERIALS));
    EXPECT_EQ(std::count(windows.begin(), windows.end(), every), WdlFit::MATERIALS);
    windows.clear();
    crowded.fit(model, 50, &windows);
    ASSERT_EQ(windows.size(), size_t(WdlFit::MATERIALS));
    // A material reaches the crowd at 78 with a window that spans every
    // material from 39 down; from 40 up a narrower one reaches it.
    for (int m = WdlFit::MATERIAL_MIN; m <= WdlFit::MATERIAL_MAX; m++)
        EXPECT_EQ(windows[size_t(m - WdlFit::MATERIAL_MIN)] == every, m <= 39) << m;
    EXPECT_EQ(windows.back(), (std::pair<int, int>{76, 78}));
}

// The score a record gives the fit: its own, or a network's evaluation of
// its board, from White's point of view either way (a position and its
// colours exchanged score the opposite), with the material of the board.
TEST(WdlFit, ScoresOfTheRecordsOrOfANetwork) {
    const auto net = std::make_unique<ChessNetwork>(ChessNetwork::builtIn());
    ChessTrainingRecord white, black;
    white.board = TestSupport::boardFromFen("r1bqk2r/pppp1ppp/2n2n2/4p3/1bB1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 6 5");
    white.score = 37.4;
    white.result = 1;
    black.board = TestSupport::boardFromFen("r1bqk2r/pppp1ppp/2n2n2/1Bb1p3/4P3/2N2N2/PPPP1PPP/R1BQK2R b KQkq - 6 5");
    black.score = -37.6;
    black.result = 0;
    const WdlFit::Sample own = WdlFit::sampleOf(white, nullptr);
    EXPECT_EQ(own.score, 37);
    EXPECT_EQ(own.material, 78);
    EXPECT_EQ(own.result, 1);
    EXPECT_EQ(WdlFit::sampleOf(black, nullptr).score, -38);
    const int evaluation = net->evaluate(white.board);
    ASSERT_NE(evaluation, 0);
    EXPECT_EQ(WdlFit::sampleOf(white, net.get()).score, evaluation);
    EXPECT_EQ(WdlFit::sampleOf(black, net.get()).score, -evaluation);
    EXPECT_EQ(WdlFit::sampleOf(black, net.get()).result, 0);
}

TEST(WdlFit, OptionsAndRefusals) {
    WdlFit::Options o;
    std::string error;
    ASSERT_TRUE(WdlFit::parseOptions(
        {"--data", "a.bin,b.txt", "--out", "m.inc", "--held-out", "5", "--seed", "3", "--net", "n.vnn"}, o, error))
        << error;
    EXPECT_EQ(o.net, "n.vnn");
    EXPECT_EQ(o.data, (std::vector<std::string>{"a.bin", "b.txt"}));
    EXPECT_EQ(o.out, "m.inc");
    EXPECT_DOUBLE_EQ(o.heldOutPercent, 5);
    EXPECT_EQ(o.seed, 3u);
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--out", "m.inc"}, "--data FILE is required"},
        {{"--data", "a", "--held-out", "0"}, "--held-out '0': expected a percentage"},
        {{"--data", "a", "--held-out", "nan"}, "--held-out 'nan': expected"},
        {{"--data", "a", "--seed", "-1"}, "--seed '-1': expected"},
        {{"--data", "a", "--seed", "9223372036854775808"}, "--seed '9223372036854775808': expected"},
        {{"--data", "a", "--limit", "0"}, "--limit '0': expected an integer of at least 1"},
        {{"--data", "a", "--colour", "red"}, "unknown option --colour"},
    };
    for (const auto& [args, message] : bad) {
        WdlFit::Options x;
        EXPECT_FALSE(WdlFit::parseOptions(args, x, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

}  // namespace
