// The win/draw/loss fit: it recovers a model from results drawn by that
// model, folds its table onto the side ahead, and refuses bad command lines.
#include "wdl_fit.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(WdlFit, RecoversTheModelThatDrewTheResults) {
    WdlFit::Model truth;
    truth.a = {260, -120, 0, 0};  // a(58) = 140
    truth.b = {90, -20, 0, 0};    // b(58) = 70
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> score(-900, 900), material(WdlFit::MATERIAL_MIN, WdlFit::MATERIAL_MAX);
    std::uniform_real_distribution<double> chance(0, 1);
    WdlFit::Counts counts;
    for (int i = 0; i < 400000; i++) {
        const int s = score(rng), m = material(rng);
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
    for (const int m : {24, 40, 58, 72}) {
        EXPECT_NEAR(fitted.aAt(m), truth.aAt(m), 8) << m;
        EXPECT_NEAR(fitted.bAt(m), truth.bAt(m), 6) << m;
    }
    // The table by score, seen from the side ahead: the observed win rate
    // rises with the score and the model follows it.
    const auto table = counts.table(fitted, 100, WdlFit::MATERIAL_MIN, WdlFit::MATERIAL_MAX);
    ASSERT_GE(table.size(), 9u);
    for (size_t i = 0; i < table.size(); i++) {
        if (i) {
            EXPECT_GT(table[i].observedWin, table[i - 1].observedWin);
        }
        EXPECT_NEAR(table[i].predictedWin, table[i].observedWin, 0.02) << table[i].from;
        EXPECT_NEAR(table[i].predictedDraw, table[i].observedDraw, 0.02) << table[i].from;
    }
}

TEST(WdlFit, OptionsAndRefusals) {
    WdlFit::Options o;
    std::string error;
    ASSERT_TRUE(WdlFit::parseOptions({"--data", "a.bin,b.txt", "--out", "m.inc", "--held-out", "5", "--seed", "3"}, o,
                                     error))
        << error;
    EXPECT_EQ(o.data, (std::vector<std::string>{"a.bin", "b.txt"}));
    EXPECT_EQ(o.out, "m.inc");
    EXPECT_DOUBLE_EQ(o.heldOutPercent, 5);
    EXPECT_EQ(o.seed, 3u);
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--out", "m.inc"}, "--data FILE is required"},
        {{"--data", "a", "--held-out", "0"}, "--held-out '0': expected a percentage"},
        {{"--data", "a", "--held-out", "nan"}, "--held-out 'nan': expected"},
        {{"--data", "a", "--seed", "-1"}, "--seed '-1': expected"},
        {{"--data", "a", "--colour", "red"}, "unknown option --colour"},
    };
    for (const auto& [args, message] : bad) {
        WdlFit::Options x;
        EXPECT_FALSE(WdlFit::parseOptions(args, x, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

}  // namespace
