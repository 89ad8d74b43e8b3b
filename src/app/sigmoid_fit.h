#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// The sigmoid that turns a score into an expected result, and the fit of
// its scale to the results of games. The tools write the same curve in two
// ways: the network trainer as 1 / (1 + e^(-x / scale)) with the scale in
// centipawns, the evaluation tuner as 1 / (1 + 10^(-K x / 400)); one fit
// serves both (K = 400 / (scale ln 10)).

// Where f, which falls and then rises on [lo, hi], is least, by
// golden-section search (each step keeps 0.618 of the interval).
double goldenSectionMinimum(const std::function<double(double)>& f, double lo, double hi, int iterations = 60);

// A score in centipawns and the result it is to predict (0 to 1), both for
// the same side.
struct ChessSigmoidSample {
    float value;
    float result;
};

namespace SigmoidFit {
// The range searched (the range the trainer's --scale accepts).
inline constexpr double MIN_SCALE = 10;
inline constexpr double MAX_SCALE = 10000;
// A large set is thinned to at most this many evenly spread samples: the
// scale is one number, and more samples only cost time.
inline constexpr size_t MAX_SAMPLES = 200000;
}  // namespace SigmoidFit

// The scale (centipawns) whose sigmoid predicts the results best in squared
// error, from MIN_SCALE to MAX_SCALE.
double fitSigmoidScale(const std::vector<ChessSigmoidSample>& samples);

// The tuner's K of a scale.
double sigmoidK(double scale);
