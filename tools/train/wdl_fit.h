#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The win/draw/loss model of the engine's scores, fitted to the results of
// its own games (the data generator's positions): the chance that the side
// a score favours wins is sigmoid((score - a) / b), that it loses
// sigmoid((-score - a) / b), the rest a draw, with a and b cubic
// polynomials of the material on the board (pawn 1, knight and bishop 3,
// rook 5, queen 9, both sides, within 17 and 78) over the reference
// material 58. At a score of a(58) a side wins half its games: the
// engine's reported centipawns are scaled so that 100 is that score.
namespace WdlFit {

inline constexpr int MATERIAL_MIN = 17, MATERIAL_MAX = 78, MATERIAL_REFERENCE = 58;
// Scores the fit reads, in centipawns either way; beyond, a position says
// nothing the model needs.
inline constexpr int SCORE_LIMIT = 2000;

struct Model {
    std::array<double, 4> a{300, 0, 0, 0}, b{100, 0, 0, 0};  // constant term first
    // a and b at a material (clamped to the model's range).
    double aAt(int material) const;
    double bAt(int material) const;
    // Win, draw and loss chances of the side to whom score is given.
    void wdl(double score, int material, double& win, double& draw, double& loss) const;
};

// One position as the fit reads it: White's score, the material, the result for White.
struct Sample {
    int score;
    int material;
    double result;  // 1, 0.5 or 0
};

// How many positions of a material and a White score (within
// SCORE_LIMIT) ended in each result: the whole data set of a fit in a few
// megabytes.
class Counts {
public:
    Counts();
    void add(const Sample& s);
    uint64_t total() const { return positions; }
    // The mean negative log-likelihood of the results under a model (as
    // the side to move... either side: White's view, which the model
    // treats the same).
    double logLoss(const Model& m) const;
    // The fit: maximum likelihood from the model given, by Adam on the
    // eight coefficients; returns the final log loss.
    double fit(Model& m, int steps = 4000) const;

    // Observed and predicted results by score bucket (every `width`
    // centipawns from 0 up, White's view folded onto the side ahead) at
    // materials within [low, high].
    struct Bucket {
        int from, to;
        uint64_t positions;
        double observedWin, observedDraw, predictedWin, predictedDraw;
    };
    std::vector<Bucket> table(const Model& m, int width, int low, int high) const;

private:
    static constexpr int SCORES = 2 * SCORE_LIMIT + 1;
    static constexpr int MATERIALS = MATERIAL_MAX - MATERIAL_MIN + 1;
    // [material][score + SCORE_LIMIT][loss, draw, win]
    std::vector<std::array<uint32_t, 3>> cells;
    uint64_t positions = 0;
    const std::array<uint32_t, 3>& at(int material, int score) const {
        return cells[size_t(material - MATERIAL_MIN) * SCORES + size_t(score + SCORE_LIMIT)];
    }
};

struct Options {
    std::vector<std::string> data;
    std::string out;  // the engine's include file of the model
    double heldOutPercent = 10;
    uint64_t seed = 1;
    uint64_t limit = 0;
    std::string note;  // a line of provenance for the include file (whose games the data holds)
    std::string commandLine;
};

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
std::string usage();
// Reads the data, fits on the training positions, reports the fit on the
// held-out ones (the table of observed and predicted results by score) and
// writes the include file. False when the data cannot be read or the
// output written.
bool run(const Options& options, std::ostream& progress);

}  // namespace WdlFit
