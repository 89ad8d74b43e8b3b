// The golden-section search and the sigmoid's scale fitted to results.
#include "app/sigmoid_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(SigmoidFit, GoldenSectionFindsTheMinimum) {
    const struct {
        std::function<double(double)> f;
        double lo, hi, minimum;
    } cases[] = {
        {[](double x) { return (x - 3) * (x - 3); }, 0, 10, 3},
        {[](double x) { return std::abs(x + 1.25); }, -5, 5, -1.25},
        {[](double x) { return std::sqrt(std::abs(x - 700)); }, 10, 10000, 700},
        {[](double x) { return x; }, 2, 4, 2},   // rising: the lower end
        {[](double x) { return -x; }, 2, 4, 4},  // falling: the upper end
    };
    for (const auto& c : cases) EXPECT_NEAR(goldenSectionMinimum(c.f, c.lo, c.hi), c.minimum, 1e-6) << c.minimum;
    int calls = 0;
    goldenSectionMinimum([&](double x) { return calls++, x * x; }, -1, 1, 60);
    EXPECT_EQ(calls, 62);  // one new point a step
}

// Results that follow a sigmoid of known scale give that scale back:
// exactly when each result is the expected one, within a few per cent when
// the results are drawn game by game (wins, draws and losses).
TEST(SigmoidFit, RecoversAKnownScale) {
    for (const double scale : {60.0, 150.0, 400.0, 2000.0}) {
        std::mt19937_64 rng{uint64_t(scale)};
        std::uniform_real_distribution<double> scores(-4 * scale, 4 * scale);
        std::uniform_real_distribution<double> chance(0, 1);
        std::vector<ChessSigmoidSample> expected, games;
        for (int i = 0; i < 300000; i++) {
            const double value = scores(rng);
            const double p = 1 / (1 + std::exp(-value / scale));
            expected.push_back({float(value), float(p)});
            // A draw half as often as the less likely result.
            const double u = chance(rng), draw = std::min(p, 1 - p) / 2;
            games.push_back({float(value), float(u < p - draw / 2 ? 1.0 : u < p + draw / 2 ? 0.5 : 0.0)});
        }
        EXPECT_NEAR(fitSigmoidScale(expected), scale, scale * 1e-3) << scale;
        EXPECT_NEAR(fitSigmoidScale(games), scale, scale * 0.05) << scale;
    }
}

// The tuner's K is the same curve: 1 / (1 + 10^(-K x / 400)) equals
// 1 / (1 + e^(-x / scale)).
TEST(SigmoidFit, KDescribesTheSameCurve) {
    for (const double scale : {50.0, 173.7, 1000.0}) {
        const double k = sigmoidK(scale);
        for (const double x : {-900.0, -35.0, 0.0, 120.0, 2500.0})
            EXPECT_NEAR(1 / (1 + std::pow(10.0, -k * x / 400)), 1 / (1 + std::exp(-x / scale)), 1e-12) << scale;
    }
    EXPECT_NEAR(sigmoidK(400 / std::log(10.0)), 1.0, 1e-12);
}

}  // namespace
