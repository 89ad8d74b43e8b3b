// The win/draw/loss model fitted to the results of the engine's games.
#include "wdl_fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/command_line.h"
#include "app/held_out.h"
#include "app/training_files.h"
#include "base/text.h"
#include "base/whole_file.h"
#include "board/board.h"
#include "eval/nnue.h"

namespace WdlFit {

namespace {

// Runs from 0 to 1 with 0.5 at x = 0. For a very negative x the exponential overflows to infinity
// and the quotient is 0, so no input range has to be cut first.
inline double sigmoid(double x) {
    return 1.0 / (1.0 + std::exp(-x));
}

// The counts and the coefficient lookups both go through this clamp, so a material outside the
// range shares the row of the nearest end and the index after subtracting MATERIAL_MIN stays
// inside the arrays.
int clampMaterial(int material) {
    return std::clamp(material, MATERIAL_MIN, MATERIAL_MAX);
}

// The material of a board: pawn 1, knight and bishop 3, rook 5, queen 9.
int materialOf(const ChessBoard& board) {
    // Indexed by piece type. Kings add nothing, as the loop stops at QUEEN. The starting position
    // gives 8 + 6 + 6 + 10 + 9 = 39 a side, 78 in all.
    static constexpr int VALUE[8] = {0, 1, 3, 3, 5, 9, 0, 0};
    int material = 0;
    for (int side = 0; side < 2; side++)
        for (int type = PAWN; type <= QUEEN; type++)
            material += VALUE[type] * std::popcount(board.bitboardPiece[side][type]);
    return material;
}

}  // namespace

// The same pair for every material: the point the fit starts from and the baseline run() compares
// the fitted model with. At score 0 it gives sigmoid(-3), about 4.7 % each for win and loss, and
// about 90.5 % draws.
Model::Model() {
    a.fill(300);
    b.fill(100);
}

// With a network its evaluation replaces the recorded score. It is negated when Black is to move,
// so that samples from both sides to move share White's point of view, the one the cells count
// wins and losses in.
Sample sampleOf(const ChessTrainingRecord& record, const ChessNetwork* net) {
    int score = int(std::lround(record.score));
    if (net) {
        score = net->evaluate(record.board);
        if (record.board.side == BLACK) score = -score;
    }
    return {score, materialOf(record.board), record.result};
}

// The score at which the chance to win is 50 %, since wdl() then takes the sigmoid of 0.
double Model::aAt(int material) const {
    return a[size_t(clampMaterial(material) - MATERIAL_MIN)];
}

// The scale in centipawns: the larger it is, the more slowly the chances change with the score.
double Model::bAt(int material) const {
    return b[size_t(clampMaterial(material) - MATERIAL_MIN)];
}

// The loss is the win formula with the score negated, so swapping sides swaps the two. With a =
// 300 and b = 100 a score of 100 gives win sigmoid(-2) = 11.9 %, loss sigmoid(-4) = 1.8 % and draw
// the remaining 86.3 %.
void Model::wdl(double score, int material, double& win, double& draw, double& loss) const {
    // The floor on b keeps the division defined, and fit() applies the same one in its steps.
    const double am = aAt(material), bm = std::max(1.0, bAt(material));
    win = sigmoid((score - am) / bm);
    loss = sigmoid((-score - am) / bm);
    // With a negative a, win and loss add up to more than 1; the draw is then 0, not negative.
    draw = std::max(0.0, 1.0 - win - loss);
}

// One flat array, a row of SCORES cells for each material, each cell holding the results in the
// order loss, draw, win.
Counts::Counts() : cells(size_t(MATERIALS) * SCORES, {0, 0, 0}) {}

void Counts::add(const Sample& s) {
    const int material = clampMaterial(s.material);
    const int score = std::clamp(s.score, -SCORE_LIMIT, SCORE_LIMIT);
    // Adding SCORE_LIMIT moves the score range to start at column 0: a score of -SCORE_LIMIT is
    // the first cell of its row.
    auto& cell = cells[size_t(material - MATERIAL_MIN) * SCORES + size_t(score + SCORE_LIMIT)];
    // The thresholds sort a result of 1 into index 2, 0.5 into 1 and 0 into 0, without comparing
    // floating-point values for equality.
    cell[s.result > 0.75 ? 2 : s.result < 0.25 ? 0 : 1]++;
    positions++;
}

// Positions in one cell share a material and a score, hence the same probabilities, so one wdl()
// call serves them all. A won position the model gave 11.9 % adds -ln(0.119), about 2.13. No
// positions at all give 0.
double Counts::logLoss(const Model& m) const {
    double sum = 0;
    for (int material = MATERIAL_MIN; material <= MATERIAL_MAX; material++)
        for (int score = -SCORE_LIMIT; score <= SCORE_LIMIT; score++) {
            const auto& c = at(material, score);
            if (c[0] + c[1] + c[2] == 0) continue;
            double win, draw, loss;
            m.wdl(score, material, win, draw, loss);
            // Keeps the logarithm finite where the model calls an observed result impossible; such
            // a position costs about 27.6.
            constexpr double FLOOR = 1e-12;
            sum -= c[2] * std::log(std::max(win, FLOOR)) + c[1] * std::log(std::max(draw, FLOOR)) +
                   c[0] * std::log(std::max(loss, FLOOR));
        }
    return positions ? sum / double(positions) : 0;
}

// Fits the materials in rising order, each on the positions of a window around it, by descending
// the log loss in a and b. Overwrites m and returns its loss on these same counts. When windows is
// given it receives one (low, high) pair per material, in that order.
double Counts::fit(Model& m, int steps, std::vector<std::pair<int, int>>* windows) const {
    struct Cell {
        double score;
        double counts[3];  // loss, draw, win
    };
    // The positions of each material.
    std::vector<uint64_t> ofMaterial(size_t(MATERIALS), 0);
    // Summed once here, so that widening a window below adds up a few totals instead of scanning
    // every score again.
    for (int material = MATERIAL_MIN; material <= MATERIAL_MAX; material++)
        for (int score = -SCORE_LIMIT; score <= SCORE_LIMIT; score++) {
            const auto& c = at(material, score);
            ofMaterial[size_t(material - MATERIAL_MIN)] += uint64_t(c[0]) + c[1] + c[2];
        }
    for (int material = MATERIAL_MIN; material <= MATERIAL_MAX; material++) {
        // The positions of this material and its neighbours, MIN_WINDOW
        // either way and more where they are few, by score.
        int width = MIN_WINDOW, low = 0, high = 0;
        uint64_t held = 0;
        // Widens by one on each side until the window holds WINDOW_POSITIONS or the width reaches
        // MAX_WINDOW. Near the ends of the range the window is cut off on one side, so it holds
        // fewer materials than in the middle.
        for (;; width++) {
            low = std::max(MATERIAL_MIN, material - width);
            high = std::min(MATERIAL_MAX, material + width);
            held = 0;
            for (int other = low; other <= high; other++) held += ofMaterial[size_t(other - MATERIAL_MIN)];
            if (held >= WINDOW_POSITIONS || width >= MAX_WINDOW) break;
        }
        // Recorded before the check for an empty window, so the list has an entry for every
        // material; run() compares its matches with MATERIALS.
        if (windows) windows->emplace_back(low, high);
        std::vector<Cell> used;
        // Counts of equal score are merged across the window, since one a and b is fitted to all
        // of them. The descent then visits each used score once per step, however many positions
        // there are.
        for (int score = -SCORE_LIMIT; score <= SCORE_LIMIT; score++) {
            Cell cell{double(score), {0, 0, 0}};
            for (int other = low; other <= high; other++) {
                const auto& c = at(other, score);
                for (int k = 0; k < 3; k++) cell.counts[k] += c[size_t(k)];
            }
            if (cell.counts[0] + cell.counts[1] + cell.counts[2] > 0) used.push_back(cell);
        }
        // Without data the material keeps the values m came with, and the next material starts
        // from those.
        if (used.empty()) continue;
        // Adam on the two coefficients of this material, from the last
        // material's (or the start's) values, the step falling from 4 to
        // 0.04 cp.
        double& a = m.a[size_t(material - MATERIAL_MIN)];
        double& b = m.b[size_t(material - MATERIAL_MIN)];
        if (material > MATERIAL_MIN) {
            a = m.a[size_t(material - MATERIAL_MIN - 1)];
            b = m.b[size_t(material - MATERIAL_MIN - 1)];
        }
        // Adam's running averages of the gradient and its square start afresh for each material.
        // The steps count from 1 because the correction below divides by 1 - 0.9^t, which is 0 at
        // t = 0.
        double first[2] = {}, second[2] = {};
        for (int t = 1; t <= steps; t++) {
            double gradient[2] = {};
            const double bm = std::max(1.0, b);
            for (const Cell& c : used) {
                const double xw = (c.score - a) / bm, xl = (-c.score - a) / bm;
                // The draw's floor guards the division by pd below, as win and loss together can
                // reach 1.
                const double pw = sigmoid(xw), pl = sigmoid(xl), pd = std::max(1e-12, 1.0 - pw - pl);
                // d(win)/da, d(win)/db and the same for the loss; the draw takes the rest.
                const double dwa = -pw * (1 - pw) / bm, dwb = dwa * xw, dla = -pl * (1 - pl) / bm, dlb = dla * xl;
                // The derivative of count * ln(p) is count / p times the derivative of p; these
                // are the count / p factors.
                const double kw = c.counts[2] / std::max(pw, 1e-12), kd = c.counts[1] / pd,
                             kl = c.counts[0] / std::max(pl, 1e-12);
                // The gradient of the negative log likelihood. As the draw is 1 - win - loss, its
                // derivative is minus the sum of the other two, hence the minus before kd. A win
                // predicted at 11.9 % with b = 100 adds 0.881 / 100 = 0.0088 to the gradient of a,
                // so the step lowers a and raises the chance to win.
                gradient[0] -= kw * dwa - kd * (dwa + dla) + kl * dla;
                gradient[1] -= kw * dwb - kd * (dwb + dlb) + kl * dlb;
            }
            // With 1500 steps the rate is 0.4 at step 750 and 0.04 at the last.
            const double lr = 4.0 * std::pow(0.01, double(t) / steps);
            for (int k = 0; k < 2; k++) {
                // The mean over the window's positions, so the gradient's size does not grow with
                // the amount of data.
                const double g = gradient[k] / double(held);
                first[k] = 0.9 * first[k] + 0.1 * g;
                second[k] = 0.999 * second[k] + 0.001 * g * g;
                // The two divisions undo the averages' start from 0. At t = 1 they give g and g *
                // g, so the first step is the learning rate in the direction of g's sign, whatever
                // its size.
                const double step =
                    lr * (first[k] / (1 - std::pow(0.9, t))) / (std::sqrt(second[k] / (1 - std::pow(0.999, t))) + 1e-12);
                (k == 0 ? a : b) -= step;
            }
        }
        // The descent may leave b below 1, where wdl() would use 1. Storing the floor makes the
        // written table and the next material's start agree with it.
        b = std::max(1.0, b);
    }
    return logLoss(m);
}

// Folds both signs of the score together, so from and to are distances from 0 in favour of
// whichever side is ahead. The limits returned are those asked for, even where the loops cut them
// to the range of the cells.
Counts::Bucket Counts::bucket(const Model& m, int from, int to, int low, int high) const {
    Bucket b{from, to, 0, 0, 0, 0, 0};
    double wins = 0, draws = 0, predictedWin = 0, predictedDraw = 0;
    for (int material = std::max(low, MATERIAL_MIN); material <= std::min(high, MATERIAL_MAX); material++)
        for (int score = std::max(0, from); score <= std::min(to, SCORE_LIMIT); score++)
            for (const int sign : {1, -1}) {
                // Score 0 has no opposite, and its cell would be counted twice.
                if (score == 0 && sign < 0) continue;
                const auto& c = at(material, sign * score);
                const uint64_t n = uint64_t(c[0]) + c[1] + c[2];
                if (!n) continue;
                // Seen from the side the score favours (White at 0).
                wins += sign > 0 ? c[2] : c[0];
                draws += c[1];
                double win, draw, loss;
                // The positive score serves both signs, because the model's win at s equals its
                // loss at -s.
                m.wdl(score, material, win, draw, loss);
                predictedWin += n * win;
                predictedDraw += n * draw;
                b.positions += n;
            }
    // An empty bucket keeps its zero fractions instead of dividing 0 by 0.
    if (b.positions) {
        b.observedWin = wins / double(b.positions);
        b.observedDraw = draws / double(b.positions);
        b.predictedWin = predictedWin / double(b.positions);
        b.predictedDraw = predictedDraw / double(b.positions);
    }
    return b;
}

// Width must be positive for the loop to advance. A width of 50 gives 0-49, 50-99 and so on, the
// last bucket cut at SCORE_LIMIT; buckets without positions are dropped.
std::vector<Counts::Bucket> Counts::table(const Model& m, int width, int low, int high) const {
    std::vector<Bucket> out;
    for (int from = 0; from <= SCORE_LIMIT; from += width) {
        const Bucket b = bucket(m, from, std::min(SCORE_LIMIT, from + width - 1), low, high);
        if (b.positions) out.push_back(b);
    }
    return out;
}

std::string usage() {
    return "wdl --data FILE[,FILE...] [--net FILE.vnn] [--out FILE.inc] [--held-out PERCENT] [--seed S] [--limit N]\n"
           "        [--note TEXT]   (the win/draw/loss model of the scores, fitted to the games' results; with\n"
           "        --net, of that network's evaluation of the positions instead of the recorded scores)\n";
}


// Only the options given are changed, the others keep the values in o. False with the reason in
// error; files are not opened until run().
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!readOptionPairs(args, "velmor-train wdl", pairs, error)) return false;
    for (const auto& [name, value] : pairs) {
        const ToolOptionValue option("velmor-train wdl", name, value, error);
        if (name == "--data") {
            for (const std::string& f : commaSeparated(value)) o.data.push_back(f);
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--net") {
            o.net = value;
        } else if (name == "--note") {
            o.note = value;
        } else if (name == "--held-out") {
            // Both ends are excluded, as run() needs positions to fit on and positions to check
            // with.
            if (!option.real(o.heldOutPercent, [](double x) { return x > 0 && x < 100; },
                             "a percentage above 0 and below 100"))
                return false;
        } else if (name == "--seed") {
            if (!option.integer(o.seed, 0, INT64_MAX, "an integer of at least 0")) return false;
        } else if (name == "--limit") {
            // Starts at 1 because run() reads a limit of 0 as no limit.
            if (!option.integer(o.limit, 1, INT64_MAX, LIMIT_EXPECTED)) return false;
        } else {
            error = "velmor-train wdl: unknown option " + name;
            return false;
        }
    }
    if (o.data.empty()) {
        error = "velmor-train wdl: --data FILE is required";
        return false;
    }
    return true;
}

bool run(const Options& o, std::ostream& progress, std::ostream& errors) {
    // The output first: a path that cannot be written costs no reading.
    if (!o.out.empty()) {
        const std::string problem = outputFileProblem(o.out);
        if (!problem.empty()) {
            errors << "velmor-train wdl: " << problem << "\n";
            return false;
        }
    }
    // The network whose scale is fitted, when not the recorded scores'.
    std::unique_ptr<ChessNetwork> net;
    if (!o.net.empty()) {
        net = std::make_unique<ChessNetwork>();
        const std::string error = net->load(o.net);
        if (!error.empty()) {
            errors << "velmor-train wdl: " << error << "\n";
            return false;
        }
    }
    // The positions, numbered across the files as the learners number them.
    std::vector<Sample> samples;
    for (const std::string& file : o.data) {
        ChessTrainingReader reader;
        std::string error;
        if (!reader.open(file, error)) {
            errors << "velmor-train wdl: " << error << "\n";
            return false;
        }
        ChessTrainingRecord record;
        // The limit counts the samples of all files together, and is tested before next() so that
        // no record is read past it.
        while ((o.limit == 0 || samples.size() < o.limit) && reader.next(record))
            samples.push_back(sampleOf(record, net.get()));
        reader.bad().report(errors, "velmor-train wdl", file);
        // next() also returns false on a failed read, so only this check tells that from the end
        // of the file.
        if (!reader.error().empty()) {
            errors << "velmor-train wdl: " << reader.error() << "\n";
            return false;
        }
    }
    // Made over every sample, including those left out below, so that leaving one out does not
    // shift the numbers of the rest.
    const ChessHeldOut split(samples.size(), o.seed, o.heldOutPercent);
    Counts training, heldOut;
    uint64_t beyond = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        // Skipped because add() would otherwise pile such scores into the outermost cells, as if
        // they were scores of exactly SCORE_LIMIT.
        if (std::abs(samples[i].score) > SCORE_LIMIT) {
            beyond++;
            continue;
        }
        (split.contains(i) ? heldOut : training).add(samples[i]);
    }
    if (training.total() == 0 || heldOut.total() == 0) {
        errors << "velmor-train wdl: too few positions (" << samples.size() << ") to fit and check a model\n";
        return false;
    }
    Model model;
    // Measured on the held-out positions before the fit overwrites the model, to be compared with
    // the loss after it.
    const double start = heldOut.logLoss(model);
    std::vector<std::pair<int, int>> windows;
    const double trained = training.fit(model, 1500, &windows);
    const double checked = heldOut.logLoss(model);
    // Where the data is too thin for a material's own coefficients, they
    // are those of every material together: said, since the table then
    // shows one model, not one by material.
    const auto everyMaterial = std::pair{MATERIAL_MIN, MATERIAL_MAX};
    // A window spanning the whole range means the material was fitted on all training positions.
    const auto shared = std::count(windows.begin(), windows.end(), everyMaterial);
    if (shared == MATERIALS) {
        errors << "velmor-train wdl: one model for every material: the " << training.total()
               << " training positions are fewer than the " << WINDOW_POSITIONS
               << " a material's fit needs around it, so every material is fitted on all of them (a table by "
                  "material needs more data)\n";
    } else if (shared > 0) {
        errors << "velmor-train wdl: " << shared << " of " << MATERIALS
               << " materials take the model of all materials together: fewer than " << WINDOW_POSITIONS
               << " training positions lie around them\n";
    }
    progress << "velmor-train wdl: " << samples.size() << " positions (" << beyond << " scored beyond " << SCORE_LIMIT
             << " cp left out), " << training.total() << " fitted, " << heldOut.total() << " held out\n";
    // A fresh model, as the fit has changed the other one. Its first entry stands for all, since
    // the constructor fills them alike.
    const Model initial;
    const std::string startModel = "  held-out positions, the starting model (a " + formatShort(initial.a[0]) +
                                   ", b " + formatShort(initial.b[0]) + "): ";
    // Pads to the width of the longest label so the figures line up. A text longer than startModel
    // would make the unsigned subtraction wrap.
    auto label = [&](const std::string& text) { return text + std::string(startModel.size() - text.size(), ' '); };
    progress << "log loss (the mean negative log-likelihood of the results; lower is better):\n"
             << startModel << formatShort(start) << "\n"
             << label("  training positions, the fitted model: ") << formatShort(trained) << "\n"
             << label("  held-out positions, the fitted model: ") << formatShort(checked) << "\n";
    progress << "material     a      b\n";
    for (int material = MATERIAL_MIN; material <= MATERIAL_MAX; material += 4) {
        char line[80];
        std::snprintf(line, sizeof line, "  %3d  %7.1f %6.1f\n", material, model.aAt(material), model.bAt(material));
        progress << line;
    }
    progress << "a(" << MATERIAL_REFERENCE << ") = " << formatShort(model.aAt(MATERIAL_REFERENCE))
             << " cp: the score of a 50 % chance to win at the reference material\n";
    {
        // What the reports' 100 centipawns mean in the games held out.
        const int pawn = int(std::lround(model.aAt(MATERIAL_REFERENCE)));
        const Counts::Bucket b = heldOut.bucket(model, pawn - 10, pawn + 10, MATERIAL_REFERENCE - 2, MATERIAL_REFERENCE + 2);
        char line[200];
        std::snprintf(line, sizeof line,
                      "held out at material %d-%d, scores %d-%d (reported 100 +- 10): %llu positions, %.1f %% won "
                      "(model %.1f %%), %.1f %% drawn\n",
                      MATERIAL_REFERENCE - 2, MATERIAL_REFERENCE + 2, b.from, b.to,
                      static_cast<unsigned long long>(b.positions), 100 * b.observedWin, 100 * b.predictedWin,
                      100 * b.observedDraw);
        progress << line;
    }
    for (const auto& [low, high] : TABLE_BANDS) {
        progress << "held out, by score (the side ahead), material " << low << "-" << high
                 << ":\n  score      positions  win obs  win model  draw obs  draw model\n";
        for (const Counts::Bucket& b : heldOut.table(model, 50, low, high)) {
            // Buckets come in rising order, so the first one past 600 ends the table; the row
            // 600-649 is still shown.
            if (b.from > 600) break;
            char line[160];
            std::snprintf(line, sizeof line, "  %4d-%-4d  %9llu  %6.1f %%  %7.1f %%  %6.1f %%  %8.1f %%\n", b.from,
                          b.to, static_cast<unsigned long long>(b.positions), 100 * b.observedWin,
                          100 * b.predictedWin, 100 * b.observedDraw, 100 * b.predictedDraw);
            progress << line;
        }
    }
    // Without --out the report is the whole result.
    if (o.out.empty()) return true;
    std::ostringstream out;
    out << "// The win/draw/loss model of the engine's scores, written by velmor-train wdl.\n"
        << "//   " << o.commandLine << "\n"
        << (o.note.empty() ? "" : "// " + o.note + "\n")
        << (o.net.empty() ? "" : "// Scores: the evaluation of the network " + o.net + ".\n")
        << "// " << samples.size() << " positions of the data generator's games, " << training.total()
        << " fitted, " << heldOut.total() << " held out (seed " << o.seed << ");\n"
        << "// log loss held out " << formatShort(checked) << " (" << formatShort(start) << " before the fit), training "
        << formatShort(trained) << "; a(" << MATERIAL_REFERENCE << ") = " << formatShort(model.aAt(MATERIAL_REFERENCE))
        << " cp.\n"
        << "// By material (pawn 1, minor 3, rook 5, queen 9, both sides) from " << MATERIAL_MIN << " to "
        << MATERIAL_MAX << ".\n";
    // Both arrays start at MATERIAL_MIN, so a reader of the table must subtract it from the
    // material, as aAt() and bAt() do.
    for (const auto& [name, values] : {std::pair{"WDL_A", &model.a}, std::pair{"WDL_B", &model.b}}) {
        out << "inline constexpr double " << name << "[" << values->size() << "] = {";
        // Eight values to a line, rounded to hundredths: 312.3456 becomes 312.35. The losses in
        // the head comment are those of the unrounded coefficients.
        for (size_t i = 0; i < values->size(); i++)
            out << (i ? i % 8 ? ", " : ",\n    " : "\n    ") << formatShort(std::round((*values)[i] * 100) / 100);
        out << "};\n";
    }
    std::string error;
    if (!writeWholeFile(o.out, out.str(), error)) {
        errors << "velmor-train wdl: " << error << "; nothing written\n";
        return false;
    }
    progress << "velmor-train wdl: model written to " << o.out << "\n";
    return true;
}

}  // namespace WdlFit
