/*
 * Finds the scale with the least summed squared error between the sigmoid and the game results,
 * using a search that needs only values of the error and no derivative.
 */
#include "app/sigmoid_fit.h"

#include <algorithm>
#include <cmath>

double goldenSectionMinimum(const std::function<double(double)>& f, double lo, double hi, int iterations) {
    // Because g * g = 1 - g, the inner point that is kept already sits where the smaller interval
    // needs one, so each step calls f only once.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    // Each step drops the end beyond the worse inner point and reuses the
    // better one as an inner point of the smaller interval.
    for (int i = 0; i < iterations; i++) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = f(d);
        }
    }
    return (a + b) / 2;
}

double fitSigmoidScale(const std::vector<ChessSigmoidSample>& samples) {
    // Rounded up so the cap holds: 200001 samples give step 2 and 100001 are read.
    const size_t step = std::max<size_t>(1, (samples.size() + SigmoidFit::MAX_SAMPLES - 1) / SigmoidFit::MAX_SAMPLES);
    auto error = [&](double scale) {
        double sum = 0;
        for (size_t i = 0; i < samples.size(); i += step) {
            const double d = 1.0 / (1.0 + std::exp(-samples[i].value / scale)) - samples[i].result;
            sum += d * d;
        }
        return sum;
    };
    // Without samples the error is 0 everywhere, and ties drop the lower end, so the result runs
    // up to MAX_SCALE.
    return goldenSectionMinimum(error, SigmoidFit::MIN_SCALE, SigmoidFit::MAX_SCALE);
}

double sigmoidK(double scale) {
    return 400.0 / (scale * std::log(10.0));
}
