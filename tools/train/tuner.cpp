// The evaluation tuner: traced positions, the sigmoid's scale, Adam.
#include "tuner.h"
#include "tune_model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <thread>

#include "app/command_line.h"
#include "base/whole_file.h"
#include "base/split_mix.h"
#include "base/text.h"
#include "board/bitboards.h"
#include "app/held_out.h"
#include "app/sigmoid_fit.h"
#include "app/training_files.h"
#include "eval/eval.h"

namespace {

// Records are read and traced this many at a time, so that the boards of
// a large file are never all in memory at once.
constexpr size_t READ_CHUNK = 1 << 16;

// Appends part to data, its ranges moved behind those already there.
void appendPart(TuneData& data, TuneData& part) {
    // Taken before any insertion below, since both arrays of a pair grow together and one offset
    // serves terms and uses alike. A position with first 10 in a part, appended behind 500 terms,
    // ends with first 510.
    const uint64_t offset = data.terms.size();
    const uint64_t safetyOffset = data.safetyTerms.size();
    for (TunePosition p : part.positions) {
        p.first += offset;
        p.safetyFirst += safetyOffset;
        data.positions.push_back(p);
    }
    data.terms.insert(data.terms.end(), part.terms.begin(), part.terms.end());
    data.uses.insert(data.uses.end(), part.uses.begin(), part.uses.end());
    data.safetyTerms.insert(data.safetyTerms.end(), part.safetyTerms.begin(), part.safetyTerms.end());
    data.safetyUses.insert(data.safetyUses.end(), part.safetyUses.begin(), part.safetyUses.end());
    // An emptied part lets the next chunk's trace start its ranges from 0 again; positions left
    // here would be appended a second time.
    part = TuneData{};
}

// Expected result for White in 0..1 on a base-10 logistic curve. With k = 1, an evaluation of 0
// gives 0.5 and one of 400 gives 1 / (1 + 0.1), about 0.909. A larger k makes the curve steeper.
double sigmoid(double k, double eval) {
    return 1.0 / (1.0 + std::pow(10.0, -k * eval / 400.0));
}

// Runs fn(begin, end, thread) over [0, n) split between threads.
void parallelFor(size_t n, int threads, const std::function<void(size_t, size_t, int)>& fn) {
    std::vector<std::thread> pool;
    // Rounded up so that the parts cover all of n: 10 items on 4 threads give part 3 and the
    // ranges 0-3, 3-6, 6-9 and 9-10. With fewer items than threads the last ranges are empty, yet
    // fn is still called for them, which the gradient code in runTuner relies on to clear its
    // buffers. threads must be at least 1.
    const size_t part = (n + size_t(threads) - 1) / size_t(threads);
    for (int t = 0; t < threads; t++) {
        const size_t begin = std::min(n, part * size_t(t)), end = std::min(n, begin + part);
        pool.emplace_back(fn, begin, end, t);
    }
    // The callers' lambdas hold references to locals, so no thread may outlive this call. After
    // the joins the per-thread results can be read without locks.
    for (std::thread& th : pool) th.join();
}

// Mean squared difference between the sigmoid of the model's evaluation and the blended target,
// over the positions that set indexes. A lambda of 1 measures against the game results alone. An
// empty set gives 0, so the held-out loss reads 0 when nothing is held out.
double meanError(const TuneData& d, const std::vector<uint32_t>& set, const TuneModel& model, double k, double lambda,
                 int threads) {
    std::vector<double> sums(size_t(threads), 0.0);
    parallelFor(set.size(), threads, [&](size_t begin, size_t end, int t) {
        // Summed in a local and stored once at the end, so the threads do not keep writing to
        // neighbouring elements of sums.
        double sum = 0;
        for (size_t i = begin; i < end; i++) {
            const TunePosition& p = d.positions[set[i]];
            // With lambda 0.25, a White win and a search score of 0, the target is 0.25 * 1 + 0.75
            // * 0.5 = 0.625.
            const double target = lambda * p.result + (1 - lambda) * sigmoid(k, p.score);
            const double diff = sigmoid(k, model.evaluate(d, p)) - target;
            sum += diff * diff;
        }
        sums[size_t(t)] = sum;
    });
    return set.empty() ? 0 : std::accumulate(sums.begin(), sums.end(), 0.0) / double(set.size());
}

// The K that best predicts the results from the starting evaluations.
double fitK(const TuneData& d, const std::vector<uint32_t>& set) {
    std::vector<ChessSigmoidSample> samples;
    samples.reserve(set.size());
    // startEval comes from the trace and not from the model, so zeroing terms with --reset does
    // not change K.
    for (const uint32_t i : set) samples.push_back({d.positions[i].startEval, d.positions[i].result});
    return sigmoidK(fitSigmoidScale(samples));
}

// What the tuner read: the traced positions and the counts of its report.
struct TuneRead {
    TuneData data;
    uint64_t lines = 0;    // lines (or binary records) read, good and bad
    uint64_t records = 0;  // the good ones
    uint64_t bad = 0;
};

// Reads the data file a chunk at a time and traces every position with the
// built-in values, each chunk split between the threads; the bad lines are
// named on errors. False when the file cannot be read or holds no usable
// position.
bool readTuneData(const TuneOptions& o, TuneRead& read, std::ostream& errors) {
    ChessTrainingReader reader;
    std::string error;
    if (!reader.open(o.data, error)) {
        errors << "tune: " << error << std::endl;
        return false;
    }
    ChessEval eval;
    std::vector<ChessTrainingRecord> chunk;
    // Each thread writes only to its own part, so tracing needs no lock on the shared arrays.
    std::vector<TuneData> parts(size_t(o.threads));
    for (bool more = true; more;) {
        chunk.clear();
        // The limit counts good records only. With a limit of 100000 the first chunk takes 65536
        // records and the second stops at 34464.
        while (chunk.size() < READ_CHUNK && (!o.limit || read.records + chunk.size() < o.limit)) {
            chunk.emplace_back();
            if (!reader.next(chunk.back())) {
                chunk.pop_back();
                more = false;
                break;
            }
        }
        // A chunk cut short by the limit leaves the inner loop without clearing more; without this
        // line the outer loop would go on forever with empty chunks.
        if (o.limit && read.records + chunk.size() >= o.limit) more = false;
        parallelFor(chunk.size(), o.threads, [&](size_t begin, size_t end, int t) {
            traceRecords(chunk, begin, end, read.records, eval, parts[size_t(t)]);
        });
        // The parts cover consecutive ranges and are appended in thread order, so the positions
        // stay in the order read whatever the number of threads.
        for (TuneData& part : parts) appendPart(read.data, part);
        // Advanced only after the trace, which uses the old value as the number of the chunk's
        // first record.
        read.records += chunk.size();
    }
    read.lines = reader.entries();
    read.bad = reader.bad().count();
    reader.bad().report(errors, "tune", o.data);
    // A false return from next ends the loop whatever its cause, so a failed read is told from the
    // end of the data only here. The positions already traced are then not used.
    if (!reader.error().empty()) {
        errors << "tune: " << reader.error() << std::endl;
        return false;
    }
    if (read.data.positions.empty()) {
        errors << "tune: no usable position in " << o.data << " (" << read.bad << " malformed lines)" << std::endl;
        return false;
    }
    return true;
}

// The split of the records (see ChessHeldOut), whatever positions the
// tuner left out: a position is held out when its record is.
void splitTuneData(const TuneRead& read, const TuneOptions& o, std::vector<uint32_t>& train,
                   std::vector<uint32_t>& held) {
    // Built on the number of good records, not of traced positions, so which records are held out
    // does not depend on what the trace leaves out. If record 2 of 0 to 4 was left out, positions
    // 0, 1, 2, 3 ask for records 0, 1, 3, 4.
    const ChessHeldOut heldOut(read.records, o.seed, o.heldOutPercent);
    for (uint32_t i = 0; i < read.data.positions.size(); i++)
        (heldOut.contains(read.data.positions[i].record) ? held : train).push_back(i);
}

std::string formatDouble(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The defaults include with the rounded values and a head comment.
std::string defaultsSource(const std::array<EvalPair, EvalTerm::COUNT>& values, const std::string& provenance) {
    std::ostringstream out;
    out << "// The evaluation's built-in parameters, (middle game, endgame) pairs in\n"
           "// centipawns, by the names of eval_terms.h. Written by the tuner:\n";
    // The provenance spans several lines, and each needs its own comment marker or the generated
    // include would not compile.
    std::istringstream lines(provenance);
    for (std::string line; std::getline(lines, line);) out << "//   " << line << "\n";
    out << "\nnamespace EvalDefaults {\n\n";
    for (const EvalTerm::Info& info : EvalTerm::list) {
        out << "inline constexpr auto " << info.name << " = std::to_array<EvalPair>({\n";
        const int perLine = 8;
        // Rows of at most eight pairs: a term of 20 values is written as 8, 8 and 4.
        for (int i = 0; i < info.count; i += perLine) {
            out << "   ";
            for (int j = i; j < std::min(info.count, i + perLine); j++) {
                char cell[32];
                const EvalPair& v = values[size_t(info.first + j)];
                // The width of 4 only lines up the columns; longer numbers are written in full.
                // Two ints of 11 characters with the punctuation take 28 characters, which fits
                // the cell.
                std::snprintf(cell, sizeof cell, " {%4d, %4d},", v.mid, v.end);
                out << cell;
            }
            out << "\n";
        }
        out << "});\n";
    }
    out << "\n}  // namespace EvalDefaults\n";
    return out.str();
}

// The include file and the personality beside it, both whole or neither
// (a cut include copied over the built-in values would not build); false
// with error set.
bool writeOutput(const TuneOptions& o, const TuneModel& model, const std::vector<bool>& frozen,
                 const std::array<EvalPair, EvalTerm::COUNT>& start, const std::string& provenance,
                 std::string& error) {
    // Frozen parameters are written from start and not from the model. A term zeroed by --reset
    // but used in too few positions therefore comes out with its built-in value.
    std::array<EvalPair, EvalTerm::COUNT> values = start;
    for (int i = 0; i < EvalTerm::COUNT; i++) {
        if (frozen[size_t(i)]) continue;
        // lround takes halves away from zero: 12.5 becomes 13 and -12.5 becomes -13.
        values[size_t(i)] = {int(std::lround(model.mid[size_t(i)])), int(std::lround(model.end[size_t(i)]))};
    }
    ChessWholeFile source, personality;
    if (!source.open(o.out, error) || !personality.open(o.out + ".personality", error)) return false;
    source.stream() << defaultsSource(values, provenance);
    personality.stream() << "# Personality keys with the tuned values (penalties positive)\n";
    for (const auto& [key, value] : personalityTermValues(values))
        personality.stream() << key << "=" << value << "\n";
    // The order matters: both files are finished before either is committed, and the chain stops
    // at the first failure, so an error while finishing the personality leaves the include
    // uncommitted too.
    return source.finish(error) && personality.finish(error) && source.commit(error) && personality.commit(error);
}

}  // namespace

// Fills o as it goes, so after a false return o may hold some of the new values. A repeated option
// overwrites the earlier one, except --reset and --only, whose names add up.
bool parseTuneOptions(const std::vector<std::string>& args, TuneOptions& o, std::string& error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!readOptionPairs(args, "tune", pairs, error)) return false;
    constexpr long long ANY = INT64_MAX;
    for (const auto& [name, value] : pairs) {
        const ToolOptionValue option("tune", name, value, error);
        if (name == "--data") {
            o.data = value;
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--epochs") {
            if (!option.integer(o.epochs, 1, 1000000, "an integer from 1 to 1000000")) return false;
        } else if (name == "--threads") {
            if (!option.integer(o.threads, 1, 256, "an integer from 1 to 256")) return false;
        } else if (name == "--held-out") {
            // 100 is excluded because it would leave nothing to train on. The test is written as
            // what is accepted, so a NaN, for which every comparison is false, is refused.
            if (!option.real(o.heldOutPercent, [](double x) { return x >= 0 && x < 100; },
                             "a percentage from 0 to below 100"))
                return false;
        } else if (name == "--lambda") {
            if (!option.real(o.lambda, [](double x) { return x >= 0 && x <= 1; }, "a number from 0 to 1")) return false;
        } else if (name == "--lr") {
            // A step of more than 100 cp would throw every value far off.
            if (!option.real(o.learningRate, [](double x) { return x > 0 && x <= 100; },
                             "a number above 0, at most 100"))
                return false;
        } else if (name == "--batch") {
            long long batch = 0;
            if (!option.integer(batch, 1, ANY, "a positive integer")) return false;
            // Capped so that it fits an int. A batch larger than the training set simply makes one
            // step per epoch over all of it.
            o.batchSize = int(std::min<long long>(batch, 1 << 30));
        } else if (name == "--min-uses") {
            if (!option.integer(o.minUses, 0, ANY, "an integer of at least 0")) return false;
        } else if (name == "--limit") {
            if (!option.integer(o.limit, 1, ANY, LIMIT_EXPECTED)) return false;
        } else if (name == "--seed") {
            if (!option.integer(o.seed, 0, ANY, "an integer of at least 0")) return false;
        } else if (name == "--reset" || name == "--only") {
            // At least one name: "--only ''" would otherwise tune every term,
            // the opposite of what it says.
            const char* expected = "names of evaluation terms (as in eval_terms.h), separated by commas";
            if (value.empty()) return option.refuse(std::string("at least one of the ") + expected);
            std::istringstream names(value);
            // Names must match exactly, without spaces around the commas. An empty name between
            // two commas is looked up like any other, while a single trailing comma yields no
            // further name.
            for (std::string term; std::getline(names, term, ',');) {
                bool known = false;
                for (const EvalTerm::Info& info : EvalTerm::list) known |= term == info.name;
                if (!known) return option.refuse(expected);
                (name == "--reset" ? o.reset : o.only).push_back(term);
            }
        } else if (name == "--quiet") {
            o.quiet = value != "0";
        } else {
            error = "tune: unknown option " + name;
            return false;
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (o.data.empty() || o.out.empty()) {
        error = "tune: --data FILE and --out FILE are required";
        return false;
    }
    o.commandLine = "tune";
    for (const std::string& a : args) o.commandLine += " " + a;
    return true;
}

std::string tuneUsage() {
    return "tune --data FILE --out FILE [--epochs N] [--threads N] [--held-out PCT] [--lambda L] [--lr R]\n"
           "        [--batch N] [--min-uses N] [--limit N] [--seed S] [--reset TERM,...]\n"
           "        [--only TERM,...] [--quiet 1]\n";
}

// Traces the data once and then works only on the traced arrays: splits them, freezes rarely used
// parameters, fits K, runs Adam and writes the rounded values. Nothing is written before the last
// epoch has ended and its numbers have proved finite.
bool runTuner(const TuneOptions& o, std::ostream& progress, std::ostream& errors) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    BitBoards::init();
    // Both output names are tested before the data is read, so that a bad path shows at once and
    // not after a long fit.
    for (const std::string& name : {o.out, o.out + ".personality"}) {
        const std::string problem = outputFileProblem(name);
        if (!problem.empty()) {
            errors << "tune: " << problem << std::endl;
            return false;
        }
    }

    TuneRead read;
    if (!readTuneData(o, read, errors)) return false;
    const TuneData& data = read.data;
    const uint64_t lineCount = read.lines, bad = read.bad;
    std::vector<uint32_t> train, held;
    splitTuneData(read, o, train, held);
    if (train.empty()) {
        errors << "tune: every position is held out" << std::endl;
        return false;
    }

    // Parameters used in too few training positions are left alone.
    std::vector<uint64_t> usedBy(EvalTerm::COUNT, 0);
    // Held-out positions do not count. A linear term counts once per position, and only if the two
    // sides' uses differ; a king-danger term counts once per side, so twice where both sides use
    // it.
    for (const uint32_t i : train) {
        const TunePosition& p = data.positions[i];
        for (uint64_t k = p.first; k < p.first + p.count; k++) usedBy[data.terms[k]]++;
        for (uint64_t k = p.safetyFirst; k < p.safetyFirst + p.safetyCount[0] + p.safetyCount[1]; k++)
            usedBy[data.safetyTerms[k]]++;
    }
    std::vector<bool> frozen(EvalTerm::COUNT);
    int tuned = 0;
    for (const EvalTerm::Info& info : EvalTerm::list) {
        const bool chosen = o.only.empty() || std::find(o.only.begin(), o.only.end(), info.name) != o.only.end();
        for (int i = info.first; i < info.first + info.count; i++) {
            // The minimum is at least 1 even with --min-uses 0, since a parameter no training
            // position uses has no gradient and should not be reported as tuned.
            frozen[size_t(i)] = !chosen || usedBy[size_t(i)] < std::max<uint64_t>(o.minUses, 1);
            tuned += !frozen[size_t(i)];
        }
    }

    const std::array<EvalPair, EvalTerm::COUNT>& startValues = evalDefaults();
    TuneModel model;
    // Kept as doubles because Adam moves them by fractions of a centipawn; they are rounded only
    // when written.
    for (const EvalPair& v : startValues) {
        model.mid.push_back(v.mid);
        model.end.push_back(v.end);
    }
    for (const EvalTerm::Info& info : EvalTerm::list)
        if (std::find(o.reset.begin(), o.reset.end(), info.name) != o.reset.end())
            for (int i = info.first; i < info.first + info.count; i++) model.mid[size_t(i)] = model.end[size_t(i)] = 0;
    // Fitted once and held for the whole run, so the losses of all epochs are measured on the same
    // curve and can be compared.
    const double k = fitK(data, train);
    const double startTrain = meanError(data, train, model, k, o.lambda, o.threads);
    const double startHeld = meanError(data, held, model, k, o.lambda, o.threads);
    if (!o.quiet)
        progress << "tune: " << lineCount << " lines, " << data.positions.size() << " positions (" << bad
                 << " malformed), training " << train.size() << ", held out " << held.size() << ", parameters " << tuned
                 << " of " << EvalTerm::COUNT << ", K " << formatDouble(k, 4) << ", traced in "
                 << formatDouble(seconds(), 1) << " s\n"
                 << "epoch 0 loss " << formatDouble(startTrain, 6) << " held-out " << formatDouble(startHeld, 6)
                 << " (results alone " << formatDouble(meanError(data, held, model, k, 1.0, o.threads), 6) << ")"
                 << std::endl;

    // Adam over mini-batches; each thread sums the gradient of its share.
    const size_t n = size_t(EvalTerm::COUNT) * 2;
    // Adam's running means of the gradient and of its square, laid out as addGradient does: 2t for
    // the middle-game value of parameter t, 2t + 1 for its endgame value.
    std::vector<double> m(n, 0.0), v(n, 0.0);
    const double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
    uint64_t step = 0;
    std::vector<std::vector<double>> gradients(size_t(o.threads), std::vector<double>(n));
    std::vector<uint32_t> order = train;
    // A counter that runs on across the epochs, so each epoch draws a new order and the same seed
    // repeats the whole sequence.
    uint64_t shuffle = o.seed;
    double trainLoss = startTrain, heldLoss = startHeld;
    const double ln10 = std::log(10.0);
    // With a learning rate of 1 and 10 epochs the rate goes 1, 0.9 and so on down to 0.1. The
    // divisor is kept at 1 or more for a run of a single epoch.
    for (int epoch = 1; epoch <= o.epochs; epoch++) {
        const double epochStart = seconds();
        // The step shrinks linearly to a tenth over the run.
        const double rate = o.learningRate * (1.0 - 0.9 * double(epoch - 1) / double(std::max(o.epochs - 1, 1)));
        // Fisher-Yates shuffle from the back: for 3 positions, index 2 is swapped with one of 0 to
        // 2, then index 1 with one of 0 to 1. It reorders the previous epoch's order, not train.
        for (size_t i = order.size(); i > 1; i--) std::swap(order[i - 1], order[splitMixHash(shuffle++) % i]);
        for (size_t batch = 0; batch < order.size(); batch += size_t(o.batchSize)) {
            const size_t batchEnd = std::min(order.size(), batch + size_t(o.batchSize));
            // The threads only read the model here; it changes below, after parallelFor has joined
            // them.
            parallelFor(batchEnd - batch, o.threads, [&](size_t begin, size_t end, int t) {
                std::vector<double>& g = gradients[size_t(t)];
                // Cleared even for an empty share, as a short last batch can give; otherwise that
                // thread's gradient from the previous batch would be added again.
                std::fill(g.begin(), g.end(), 0.0);
                for (size_t i = batch + begin; i < batch + end; i++) {
                    const TunePosition& p = data.positions[order[i]];
                    const double target = o.lambda * p.result + (1 - o.lambda) * sigmoid(k, p.score);
                    const double s = sigmoid(k, model.evaluate(data, p));
                    // Derivative of the squared error by the evaluation: 2 (s - target) times the
                    // sigmoid's slope s (1 - s) k ln10 / 400. With k = 1, s = 0.5 and target 1 it
                    // is about -0.00144; negative, so the step below raises the evaluation.
                    const double d = 2 * (s - target) * s * (1 - s) * k * ln10 / 400;
                    model.addGradient(data, p, d, g.data());
                }
            });
            step++;
            // The real size of the batch: 100000 positions in batches of 40000 end with one of
            // 20000, which must be averaged over 20000.
            const double size = double(batchEnd - batch);
            // Undoes the pull towards the zero start of m and v. At step 1, m is 0.1 * grad and
            // the correction 0.1, giving back grad; step must be raised beforehand, or this would
            // divide by 0.
            const double correction1 = 1 - std::pow(beta1, double(step));
            const double correction2 = 1 - std::pow(beta2, double(step));
            for (size_t i = 0; i < n; i++) {
                if (frozen[i / 2]) continue;
                double grad = 0;
                // Floating-point sums depend on how the batch was divided, so another number of
                // threads can change the last digits of the result.
                for (const auto& g : gradients) grad += g[i];
                grad /= size;
                m[i] = beta1 * m[i] + (1 - beta1) * grad;
                v[i] = beta2 * v[i] + (1 - beta2) * grad * grad;
                // On the first step this is close to rate times the sign of the gradient, so the
                // learning rate is roughly the centipawns a value moves per step, whatever the
                // gradient's size.
                const double delta = rate * (m[i] / correction1) / (std::sqrt(v[i] / correction2) + epsilon);
                (i % 2 == 0 ? model.mid : model.end)[i / 2] -= delta;
            }
        }
        // Measured afresh over the whole set with the values at the epoch's end, not averaged over
        // the batches while they were changing.
        trainLoss = meanError(data, train, model, k, o.lambda, o.threads);
        heldLoss = meanError(data, held, model, k, o.lambda, o.threads);
        if (!o.quiet) {
            // Taken after the two loss passes, so the reported speed includes them as well as the
            // training steps.
            const double elapsed = seconds();
            progress << "epoch " << epoch << " loss " << formatDouble(trainLoss, 6) << " held-out "
                     << formatDouble(heldLoss, 6) << " (results alone "
                     << formatDouble(meanError(data, held, model, k, 1.0, o.threads), 6) << ") time "
                     << formatDouble(elapsed, 1) << " s, "
                     << formatNumber(uint64_t(double(train.size()) / std::max(elapsed - epochStart, 1e-3)))
                     << " positions/s" << std::endl;
        }
    }

    // Checked lines and options keep every number finite; should one still
    // not be, values of 0 are not written in its place.
    const bool finite = std::isfinite(trainLoss) &&
                        std::all_of(model.mid.begin(), model.mid.end(), [](double v) { return std::isfinite(v); }) &&
                        std::all_of(model.end.begin(), model.end.end(), [](double v) { return std::isfinite(v); });
    if (!finite) {
        errors << "tune: the fit went astray (loss " << trainLoss << "); nothing written" << std::endl;
        return false;
    }

    std::ostringstream provenance;
    provenance << "velmor-train " << o.commandLine << "\n"
               << "data: " << lineCount << " lines, " << data.positions.size() << " positions, training "
               << train.size() << ", held out " << held.size() << "\n"
               << "K " << formatDouble(k, 4) << ", lambda " << formatDouble(o.lambda, 2) << ", parameters tuned "
               << tuned << " of " << EvalTerm::COUNT << "\n"
               << "loss before " << formatDouble(startTrain, 6) << " (held out " << formatDouble(startHeld, 6)
               << "), after " << formatDouble(trainLoss, 6) << " (held out " << formatDouble(heldLoss, 6) << ")\n";
    std::string error;
    if (!writeOutput(o, model, frozen, startValues, provenance.str(), error)) {
        errors << "tune: " << error << "; nothing written" << std::endl;
        return false;
    }
    if (!o.quiet)
        progress << "tune: wrote " << o.out << " and " << o.out << ".personality in " << formatDouble(seconds(), 1)
                 << " s" << std::endl;
    return true;
}

// Uses the same reading and splitting as runTuner, so equal options give the same split. The lists
// hold record numbers, not indices into the positions; records the trace left out appear in
// neither. split is replaced only once the data has been read.
bool tuneSplit(const TuneOptions& o, TuneSplit& split, std::ostream& errors) {
    BitBoards::init();
    TuneRead read;
    if (!readTuneData(o, read, errors)) return false;
    std::vector<uint32_t> train, held;
    splitTuneData(read, o, train, held);
    split = TuneSplit();
    for (const uint32_t i : train) split.training.push_back(read.data.positions[i].record);
    for (const uint32_t i : held) split.heldOut.push_back(read.data.positions[i].record);
    return true;
}

// Traces the records [begin, end) of a chunk whose first is record number
// firstRecord into data (one part per thread). A position an endgame rule
// scores uses no parameter and is left out.
void traceRecords(const std::vector<ChessTrainingRecord>& records, size_t begin, size_t end, uint64_t firstRecord,
                  const ChessEval& eval, TuneData& data) {
    ChessEvalTrace trace;
    for (size_t i = begin; i < end; i++) {
        const ChessTrainingRecord& record = records[i];
        eval.trace(record.board, trace);
        // Skipped before anything is appended, so the arrays hold no stray terms. The record keeps
        // its number, leaving a gap in the numbers of the positions.
        if (trace.recognized) continue;
        TunePosition p;
        p.first = data.terms.size();
        for (int t = 0; t < EvalTerm::SAFETY_FIRST; t++) {
            // The linear terms need only the difference: 2 uses by White and 5 by Black are stored
            // as -3, and equal uses cancel and are dropped.
            const float uses = trace.uses[t][WHITE] - trace.uses[t][BLACK];
            if (uses == 0.0f) continue;
            data.terms.push_back(uint16_t(t));
            data.uses.push_back(uses);
        }
        p.count = uint32_t(data.terms.size() - p.first);
        p.safetyFirst = data.safetyTerms.size();
        // Kept by side because the danger is clamped at 0 and squared for each king, so uses
        // cannot be netted. White must come first: TuneModel::danger finds Black's uses by
        // skipping safetyCount[0] entries.
        for (const Side side : {WHITE, BLACK}) {
            const size_t before = data.safetyTerms.size();
            for (int t = EvalTerm::SAFETY_FIRST; t < EvalTerm::COUNT; t++) {
                if (trace.uses[t][side] == 0.0f) continue;
                data.safetyTerms.push_back(uint16_t(t));
                data.safetyUses.push_back(trace.uses[t][side]);
            }
            // The count is held in 8 bits, so there may be at most 255 king-danger parameters.
            p.safetyCount[side == WHITE ? 0 : 1] = uint8_t(data.safetyTerms.size() - before);
        }
        // Phase 12 with scale 16 gives 0.5 * 0.5 = 0.25 for both weights; phase 24 with scale 32
        // gives 1 and 0, the pure middle game.
        const float scale = float(trace.scale) / 32.0f;
        p.midWeight = float(trace.phase) / 24.0f * scale;
        p.endWeight = float(24 - trace.phase) / 24.0f * scale;
        p.result = float(record.result);
        p.score = float(record.score);
        p.startEval = float(trace.score);
        p.record = uint32_t(firstRecord + i);
        data.positions.push_back(p);
    }
}
