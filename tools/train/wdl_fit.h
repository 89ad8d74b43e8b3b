#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/training_record.h"
#include "eval/nnue.h"

// The win/draw/loss model of the engine's scores, fitted to the results of
// its own games (the data generator's positions): the chance that the side
// a score favours wins is sigmoid((score - a) / b), that it loses
// sigmoid((-score - a) / b), the rest a draw, with a and b fitted for
// each material on the board (pawn 1, knight and bishop 3, rook 5, queen
// 9, both sides, within 1 and 78; a cubic in the material fitted the
// opening and missed the endgames by up to 18 % of the games, and a
// table from 17 up, everything below counted as 17, by up to 19 %). At a
// score of a(58) a side wins half its games: the engine's reported
// centipawns are scaled so that 100 is that score.
namespace WdlFit {

inline constexpr int MATERIAL_MIN = 1, MATERIAL_MAX = 78, MATERIAL_REFERENCE = 58;
// Scores the fit reads, in centipawns either way; beyond, a position says
// nothing the model needs.
inline constexpr int SCORE_LIMIT = 2000;
// The bands of material whose held-out tables the fit prints: the
// endings of few pieces, the endgame, the late and the early middlegame,
// the opening.
inline constexpr std::pair<int, int> TABLE_BANDS[] = {{1, 16}, {17, 33}, {34, 49}, {50, 66}, {67, 78}};

inline constexpr int MATERIALS = MATERIAL_MAX - MATERIAL_MIN + 1;
// A material's coefficients are fitted on the positions of the materials
// within MIN_WINDOW of it (the table smooth: without, neighbours differ by
// a tenth, and the reference's value with them), the window widened until
// it holds at least WINDOW_POSITIONS (at most to every material: a small
// data set gets one a and b for all, not a table that learns its noise).
inline constexpr uint64_t WINDOW_POSITIONS = 20000;
inline constexpr int MIN_WINDOW = 2, MAX_WINDOW = MATERIAL_MAX - MATERIAL_MIN;

struct Model {
    std::array<double, MATERIALS> a, b;  // by material, from MATERIAL_MIN
    Model();  // a 300, b 100 at every material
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

// A record as the fit reads it: its score, or with a network that
// network's evaluation of the board (White's view either way).
Sample sampleOf(const ChessTrainingRecord& record, const ChessNetwork* net);

// How many positions of a material and a White score (within
// SCORE_LIMIT) ended in each result: the whole data set of a fit in a few
// megabytes.
class Counts {
public:
    Counts();
    void add(const Sample& s);
    uint64_t total() const { return positions; }
    // The mean negative log-likelihood of the results under a model (White's
    // view; the model treats both sides the same).
    double logLoss(const Model& m) const;
    // The fit: maximum likelihood, by Adam on the two coefficients of each
    // material in turn (each from the last one's values); returns the
    // final log loss. windows, when given, receives the materials each
    // material's coefficients were fitted on (by material from
    // MATERIAL_MIN): the whole range where the data is too thin.
    double fit(Model& m, int steps = 1500, std::vector<std::pair<int, int>>* windows = nullptr) const;

    // Observed and predicted results by score bucket (every `width`
    // centipawns from 0 up, White's view folded onto the side ahead) at
    // materials within [low, high].
    struct Bucket {
        int from, to;
        uint64_t positions;
        double observedWin, observedDraw, predictedWin, predictedDraw;
    };
    std::vector<Bucket> table(const Model& m, int width, int low, int high) const;
    // One bucket: the scores within [from, to] (0 and up) of either side.
    Bucket bucket(const Model& m, int from, int to, int low, int high) const;

private:
    static constexpr int SCORES = 2 * SCORE_LIMIT + 1;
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
    std::string net;  // a network file: its evaluations are the scores fitted
    double heldOutPercent = 10;
    uint64_t seed = 1;
    uint64_t limit = 0;  // read at most this many positions (0: all; --limit takes 1 and up)
    std::string note;  // a line of provenance for the include file (whose games the data holds)
    std::string commandLine;
};

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
std::string usage();
// Reads the data, fits on the training positions, reports the fit on the
// held-out ones (the table of observed and predicted results by score) on
// progress and writes the include file; what went wrong or is worth a
// warning (bad lines, too few positions for a table by material) goes to
// errors. False when the data cannot be read or the output written.
bool run(const Options& options, std::ostream& progress, std::ostream& errors);

}  // namespace WdlFit
