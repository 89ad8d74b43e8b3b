// The win/draw/loss model fitted to the results of the engine's games.
#include "wdl_fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/held_out.h"
#include "app/training_files.h"
#include "base/text.h"
#include "board/board.h"

namespace WdlFit {

namespace {

inline double sigmoid(double x) {
    return 1.0 / (1.0 + std::exp(-x));
}

inline double poly(const std::array<double, 4>& c, double u) {
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

int clampMaterial(int material) {
    return std::clamp(material, MATERIAL_MIN, MATERIAL_MAX);
}

// The material of a board: pawn 1, knight and bishop 3, rook 5, queen 9.
int materialOf(const ChessBoard& board) {
    static constexpr int VALUE[8] = {0, 1, 3, 3, 5, 9, 0, 0};
    int material = 0;
    for (int side = 0; side < 2; side++)
        for (int type = PAWN; type <= QUEEN; type++)
            material += VALUE[type] * std::popcount(board.bitboardPiece[side][type]);
    return material;
}

}  // namespace

double Model::aAt(int material) const {
    return poly(a, double(clampMaterial(material)) / MATERIAL_REFERENCE);
}

double Model::bAt(int material) const {
    return poly(b, double(clampMaterial(material)) / MATERIAL_REFERENCE);
}

void Model::wdl(double score, int material, double& win, double& draw, double& loss) const {
    const double am = aAt(material), bm = std::max(1.0, bAt(material));
    win = sigmoid((score - am) / bm);
    loss = sigmoid((-score - am) / bm);
    draw = std::max(0.0, 1.0 - win - loss);
}

Counts::Counts() : cells(size_t(MATERIALS) * SCORES, {0, 0, 0}) {}

void Counts::add(const Sample& s) {
    const int material = clampMaterial(s.material);
    const int score = std::clamp(s.score, -SCORE_LIMIT, SCORE_LIMIT);
    auto& cell = cells[size_t(material - MATERIAL_MIN) * SCORES + size_t(score + SCORE_LIMIT)];
    cell[s.result > 0.75 ? 2 : s.result < 0.25 ? 0 : 1]++;
    positions++;
}

double Counts::logLoss(const Model& m) const {
    double sum = 0;
    for (int material = MATERIAL_MIN; material <= MATERIAL_MAX; material++)
        for (int score = -SCORE_LIMIT; score <= SCORE_LIMIT; score++) {
            const auto& c = at(material, score);
            if (c[0] + c[1] + c[2] == 0) continue;
            double win, draw, loss;
            m.wdl(score, material, win, draw, loss);
            constexpr double FLOOR = 1e-12;
            sum -= c[2] * std::log(std::max(win, FLOOR)) + c[1] * std::log(std::max(draw, FLOOR)) +
                   c[0] * std::log(std::max(loss, FLOOR));
        }
    return positions ? sum / double(positions) : 0;
}

double Counts::fit(Model& m, int steps) const {
    // The cells that hold positions, once.
    struct Cell {
        double score, u;
        double counts[3];
    };
    std::vector<Cell> used;
    for (int material = MATERIAL_MIN; material <= MATERIAL_MAX; material++)
        for (int score = -SCORE_LIMIT; score <= SCORE_LIMIT; score++) {
            const auto& c = at(material, score);
            if (c[0] + c[1] + c[2] == 0) continue;
            used.push_back({double(score), double(material) / MATERIAL_REFERENCE, {double(c[0]), double(c[1]), double(c[2])}});
        }
    if (used.empty()) return 0;
    // Adam on the eight coefficients, the step falling from 4 to 0.04 cp.
    double first[8] = {}, second[8] = {};
    for (int t = 1; t <= steps; t++) {
        double gradient[8] = {};
        for (const Cell& c : used) {
            const double am = poly(m.a, c.u), bm = std::max(1.0, poly(m.b, c.u));
            const double xw = (c.score - am) / bm, xl = (-c.score - am) / bm;
            const double pw = sigmoid(xw), pl = sigmoid(xl), pd = std::max(1e-12, 1.0 - pw - pl);
            // d(win)/da, d(win)/db and the same for the loss; the draw takes the rest.
            const double dwa = -pw * (1 - pw) / bm, dwb = dwa * xw, dla = -pl * (1 - pl) / bm, dlb = dla * xl;
            const double kw = c.counts[2] / std::max(pw, 1e-12), kd = c.counts[1] / pd,
                         kl = c.counts[0] / std::max(pl, 1e-12);
            const double ga = -(kw * dwa - kd * (dwa + dla) + kl * dla);
            const double gb = -(kw * dwb - kd * (dwb + dlb) + kl * dlb);
            double power = 1;
            for (int k = 0; k < 4; k++, power *= c.u) {
                gradient[k] += ga * power;
                gradient[4 + k] += gb * power;
            }
        }
        const double lr = 4.0 * std::pow(0.01, double(t) / steps);
        for (int k = 0; k < 8; k++) {
            const double g = gradient[k] / double(positions);
            first[k] = 0.9 * first[k] + 0.1 * g;
            second[k] = 0.999 * second[k] + 0.001 * g * g;
            const double step = lr * (first[k] / (1 - std::pow(0.9, t))) / (std::sqrt(second[k] / (1 - std::pow(0.999, t))) + 1e-12);
            (k < 4 ? m.a[size_t(k)] : m.b[size_t(k - 4)]) -= step;
        }
    }
    return logLoss(m);
}

std::vector<Counts::Bucket> Counts::table(const Model& m, int width, int low, int high) const {
    std::vector<Bucket> out;
    for (int from = 0; from <= SCORE_LIMIT; from += width) {
        Bucket b{from, std::min(SCORE_LIMIT, from + width - 1), 0, 0, 0, 0, 0};
        double wins = 0, draws = 0, predictedWin = 0, predictedDraw = 0;
        for (int material = std::max(low, MATERIAL_MIN); material <= std::min(high, MATERIAL_MAX); material++)
            for (int score = b.from; score <= b.to; score++)
                for (const int sign : {1, -1}) {
                    if (score == 0 && sign < 0) continue;
                    const auto& c = at(material, sign * score);
                    const uint64_t n = uint64_t(c[0]) + c[1] + c[2];
                    if (!n) continue;
                    // Seen from the side the score favours (White at 0).
                    wins += sign > 0 ? c[2] : c[0];
                    draws += c[1];
                    double win, draw, loss;
                    m.wdl(score, material, win, draw, loss);
                    predictedWin += n * win;
                    predictedDraw += n * draw;
                    b.positions += n;
                }
        if (!b.positions) continue;
        b.observedWin = wins / double(b.positions);
        b.observedDraw = draws / double(b.positions);
        b.predictedWin = predictedWin / double(b.positions);
        b.predictedDraw = predictedDraw / double(b.positions);
        out.push_back(b);
    }
    return out;
}

std::string usage() {
    return "wdl --data FILE[,FILE...] [--out FILE.inc] [--held-out PERCENT] [--seed S] [--limit N]\n"
           "        (the win/draw/loss model of the scores, fitted to the games' results)\n";
}

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!readOptionPairs(args, "velmor-train wdl", pairs, error)) return false;
    for (const auto& [name, value] : pairs) {
        const ToolOptionValue option("velmor-train wdl", name, value, error);
        if (name == "--data") {
            for (const std::string& f : commaSeparated(value)) o.data.push_back(f);
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--held-out") {
            if (!option.real(o.heldOutPercent, [](double x) { return x > 0 && x < 100; },
                             "a percentage above 0 and below 100"))
                return false;
        } else if (name == "--seed") {
            if (!option.integer(o.seed, 0, INT64_MAX, "an integer of at least 0")) return false;
        } else if (name == "--limit") {
            if (!option.integer(o.limit, 0, INT64_MAX, "an integer of at least 0")) return false;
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

bool run(const Options& o, std::ostream& progress) {
    // The positions, numbered across the files as the learners number them.
    std::vector<Sample> samples;
    for (const std::string& file : o.data) {
        ChessTrainingReader reader;
        std::string error;
        if (!reader.open(file, error)) {
            progress << "velmor-train wdl: " << error << "\n";
            return false;
        }
        ChessTrainingRecord record;
        while ((o.limit == 0 || samples.size() < o.limit) && reader.next(record))
            samples.push_back({int(std::lround(record.score)), materialOf(record.board), record.result});
        reader.bad().report(progress, "velmor-train wdl", file);
        if (!reader.error().empty()) {
            progress << "velmor-train wdl: " << reader.error() << "\n";
            return false;
        }
    }
    const ChessHeldOut split(samples.size(), o.seed, o.heldOutPercent);
    Counts training, heldOut;
    uint64_t beyond = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        if (std::abs(samples[i].score) > SCORE_LIMIT) {
            beyond++;
            continue;
        }
        (split.contains(i) ? heldOut : training).add(samples[i]);
    }
    if (training.total() == 0 || heldOut.total() == 0) {
        progress << "velmor-train wdl: too few positions (" << samples.size() << ") to fit and check a model\n";
        return false;
    }
    Model model;
    const double start = heldOut.logLoss(model);
    const double trained = training.fit(model);
    const double checked = heldOut.logLoss(model);
    progress << "velmor-train wdl: " << samples.size() << " positions (" << beyond << " scored beyond " << SCORE_LIMIT
             << " cp left out), " << training.total() << " fitted, " << heldOut.total() << " held out\n";
    progress << "log loss: held out " << formatShort(start) << " at the start, training " << formatShort(trained)
             << ", held out " << formatShort(checked) << "\n";
    progress << "a = " << formatShort(model.a[0]) << " + " << formatShort(model.a[1]) << " u + " << formatShort(model.a[2])
             << " u^2 + " << formatShort(model.a[3]) << " u^3, b = " << formatShort(model.b[0]) << " + " << formatShort(model.b[1])
             << " u + " << formatShort(model.b[2]) << " u^2 + " << formatShort(model.b[3]) << " u^3 (u = material / "
             << MATERIAL_REFERENCE << ")\n";
    progress << "a(" << MATERIAL_REFERENCE << ") = " << formatShort(model.aAt(MATERIAL_REFERENCE))
             << " cp: the score of a 50 % chance to win at the reference material\n";
    progress << "held out, by score (the side ahead), material " << MATERIAL_REFERENCE - 8 << "-"
             << MATERIAL_REFERENCE + 8 << ":\n  score      positions  win obs  win model  draw obs  draw model\n";
    for (const Counts::Bucket& b : heldOut.table(model, 50, MATERIAL_REFERENCE - 8, MATERIAL_REFERENCE + 8)) {
        if (b.from > 600) break;
        char line[160];
        std::snprintf(line, sizeof line, "  %4d-%-4d  %9llu  %6.1f %%  %7.1f %%  %6.1f %%  %8.1f %%\n", b.from, b.to,
                      static_cast<unsigned long long>(b.positions), 100 * b.observedWin, 100 * b.predictedWin,
                      100 * b.observedDraw, 100 * b.predictedDraw);
        progress << line;
    }
    if (o.out.empty()) return true;
    std::ofstream out(o.out);
    out << "// The win/draw/loss model of the engine's scores, written by velmor-train wdl.\n"
        << "//   " << o.commandLine << "\n"
        << "// " << samples.size() << " positions of the data generator's games, " << training.total()
        << " fitted, " << heldOut.total() << " held out (seed " << o.seed << ");\n"
        << "// log loss held out " << formatShort(checked) << " (" << formatShort(start) << " before the fit), training "
        << formatShort(trained) << "; a(" << MATERIAL_REFERENCE << ") = " << formatShort(model.aAt(MATERIAL_REFERENCE))
        << " cp.\n"
        << "inline constexpr double WDL_A[4] = {" << formatShort(model.a[0]) << ", " << formatShort(model.a[1]) << ", "
        << formatShort(model.a[2]) << ", " << formatShort(model.a[3]) << "};\n"
        << "inline constexpr double WDL_B[4] = {" << formatShort(model.b[0]) << ", " << formatShort(model.b[1]) << ", "
        << formatShort(model.b[2]) << ", " << formatShort(model.b[3]) << "};\n";
    out.close();
    if (!out) {
        progress << "velmor-train wdl: cannot write " << o.out << "\n";
        return false;
    }
    progress << "velmor-train wdl: model written to " << o.out << "\n";
    return true;
}

}  // namespace WdlFit
