// The network trainer: data, the float network, Adam, checkpoints.
#include "trainer.h"

#include <algorithm>
#include <barrier>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/command_line.h"
#include "base/whole_file.h"
#include "base/split_mix.h"
#include "base/text.h"
#include "board/board.h"
#include "app/held_out.h"
#include "app/sigmoid_fit.h"
#include "chart.h"
#include "tuner.h"
#include "wdl_fit.h"

namespace Train {

namespace {

constexpr int H = Network::H;
constexpr int INPUTS = Nnue::INPUTS;
// A batch is cut into this many chunks whose gradients are summed in a fixed
// order: the result does not depend on the number of threads.
constexpr int CHUNKS = 16;
// Weight limits that keep the integer network inside its types: an input
// weight times QA in int16 with 32 of them summed, an output weight times
// QB within Nnue::MAX_OUTPUT_WEIGHT.
constexpr float INPUT_LIMIT = 1.98f;
// Adam's clamp holds the float weight to this. The factor 0.99 leaves room below
// Nnue::MAX_OUTPUT_WEIGHT, so multiplying by QB and rounding in quantise does not reach the
// integer limit.
constexpr float OUTPUT_LIMIT = 0.99f * float(Nnue::MAX_OUTPUT_WEIGHT) / float(Nnue::QB);
// Checkpoints: the name, the hidden size and the flags (bit 0: mirrored
// inputs, bit 1: an output for each bucket of material) as uint32, the training state, the weights, Adam's moments.
constexpr char CHECKPOINT_MAGIC[9] = "VLMRCKP2";

// dst += src over a row of H: written apart, with no aliasing, so that the
// compiler runs it along the row (left in the loops over the inputs it
// gathered across the rows instead, several times slower).
[[gnu::noinline]] void addRow(float* __restrict dst, const float* __restrict src) {
    for (int i = 0; i < H; i++) dst[i] += src[i];
}

// Maps any finite argument into 0 to 1, with 0 giving 0.5. For a very negative x the exponential
// overflows to infinity and the quotient becomes 0, not NaN.
inline float sigmoid(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

// Threads that run one job at a time, each with its number, until the
// pool ends: every batch reuses them instead of starting threads anew.
class WorkerPool {
public:
    // The calling thread is number 0 and counts in both barriers, so only threads - 1 are started.
    // With one thread there are no workers and the barriers open at once. The workers start in the
    // body, after the members they read are initialised.
    explicit WorkerPool(int threads) : threads(threads), start(threads), done(threads) {
        for (int t = 1; t < threads; t++) workers.emplace_back([this, t] { work(t); });
    }
    ~WorkerPool() {
        // Must be set before arriving at the barrier: the workers read it right after they are
        // released. They then return without going to done, so the destructor does not wait there
        // either, and joins them.
        stopping = true;
        start.arrive_and_wait();
        for (auto& w : workers) w.join();
    }
    // Runs fn(thread) on every thread and waits for all of them.
    void run(const std::function<void(int)>& fn) {
        // Only the address is kept. That is enough because run does not return before all threads
        // have passed done, so fn outlives its use.
        job = &fn;
        start.arrive_and_wait();
        fn(0);
        done.arrive_and_wait();
    }
    const int threads;

private:
    // Each round is one call of run: wait for a job, do it, report it finished. The stop test sits
    // between the barrier and the job because the destructor releases the workers without setting
    // a new job.
    void work(int t) {
        for (;;) {
            start.arrive_and_wait();
            if (stopping) return;
            (*job)(t);
            done.arrive_and_wait();
        }
    }
    // Two barriers, one to release the threads and one to collect them. With them the plain job
    // and stopping need no atomics: the calling thread writes both only while the workers wait at
    // start.
    std::barrier<> start, done;
    std::vector<std::thread> workers;
    const std::function<void(int)>* job = nullptr;
    bool stopping = false;
};

// Runs fn(thread) on threads threads.
void onThreads(int threads, const std::function<void(int)>& fn) {
    // The caller does the share of thread 0 itself, and the join makes the results written by the
    // others visible to it. Each thread gets a copy of fn, but what a lambda captured by reference
    // stays shared.
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) pool.emplace_back(fn, t);
    fn(0);
    for (auto& th : pool) th.join();
}

// Whole seconds, cut off, with larger units only when reached: 45.9 gives "45 s" and 3725 gives "1
// h 2 min 5 s".
std::string duration(double seconds) {
    const long s = long(seconds);
    std::ostringstream text;
    if (s >= 3600) text << s / 3600 << " h ";
    if (s >= 60) text << (s / 60) % 60 << " min ";
    text << s % 60 << " s";
    return text.str();
}

// The gradient of one chunk: dense for the small arrays, rows of w1 only
// where a position had that input.
struct Gradient {
    // The same layout as the network's arrays: w1 holds a row of H values for each input, w2 holds
    // two rows of H for each output bucket, side to move first.
    std::vector<float> w1, b1, w2, b2;  // w2 and b2 for every output
    // Set by pass when a row of w1 receives gradient. A row with 0 here is all zeros, a rule that
    // both clear and the summing in run depend on.
    std::vector<uint8_t> touched;  // by input
    double loss = 0;
    // w2 and b2 have room for all output buckets even when the network has one output; users take
    // only the network's own leading part.
    Gradient() : w1(size_t(INPUTS) * H), b1(H), w2(Nnue::OUTPUT_BUCKETS * 2 * H), b2(Nnue::OUTPUT_BUCKETS), touched(INPUTS) {}
    void clear() {
        // Only touched rows are zeroed, which is far less work than all of w1. The marks may be
        // reset only after this loop, or old gradients would stay in rows that no longer count as
        // touched.
        for (int f = 0; f < INPUTS; f++)
            if (touched[f]) std::fill_n(w1.begin() + size_t(f) * H, H, 0.0f);
        std::fill(touched.begin(), touched.end(), 0);
        std::fill(b1.begin(), b1.end(), 0.0f);
        std::fill(w2.begin(), w2.end(), 0.0f);
        std::fill(b2.begin(), b2.end(), 0.0f);
        loss = 0;
    }
};

// The target and the sigmoid's argument scale for one position, for the
// side to move.
struct Target {
    // lambda weighs the game result against the score: 1 uses the result alone, 0 the score alone.
    // inverseScale is one over the sigmoid scale in centipawns.
    float lambda, inverseScale;
    // Score and result are stored from White's side and turned round when Black is to move. With
    // Black to move, score 200, result 1, lambda 0.5 and scale 400, the score part is
    // sigmoid(-0.5) = 0.378, the result part 0, and the target 0.189.
    float of(const Position& p) const {
        const bool white = p.sideToMove == WHITE;
        const float score = white ? p.score : -p.score;
        const float result = white ? p.result : 1.0f - p.result;
        return lambda * result + (1.0f - lambda) * sigmoid(score * inverseScale);
    }
};

// Forward and backward pass of one position into g; returns its loss.
float pass(const Network& net, const Position& p, const Target& target, Gradient& g, bool mirrored) {
    // Row 0 lists the inputs as the side to move sees them, row 1 as the opponent does. The first
    // half of this function computes what Network::forward computes, so a change to one needs the
    // same change in the other.
    int feats[2][32];
    const int n = features(p, feats, mirrored, net.mirrored);
    alignas(64) float acc[2][H];
    for (int v = 0; v < 2; v++) {
        // Each view starts from the bias and adds one weight row per piece, so the cost goes with
        // the number of pieces and not with INPUTS.
        std::copy(net.b1.begin(), net.b1.end(), acc[v]);
        for (int k = 0; k < n; k++) {
            const float* w = net.w1.data() + size_t(feats[v][k]) * H;
            addRow(acc[v], w);
        }
    }
    // The piece count alone picks the output, so one position trains the output weights of one
    // bucket only.
    const int bucket = Nnue::outputBucket(p.count, net.buckets);
    float out = net.b2[bucket];
    for (int v = 0; v < 2; v++) {
        const float* w = net.w2.data() + (bucket * 2 + v) * H;
        for (int i = 0; i < H; i++) {
            // The activation is the accumulator clipped to 0 to 1 and then squared; the backward
            // pass below must use the derivative of exactly this.
            const float a = std::clamp(acc[v][i], 0.0f, 1.0f);
            out += a * a * w[i];
        }
    }
    const float x = centipawns(out) * target.inverseScale;
    const float prediction = sigmoid(x);
    const float t = target.of(p);
    const float diff = prediction - t;
    // d loss / d out for loss = diff^2.
    const float dOut = 2.0f * diff * prediction * (1.0f - prediction) * float(Nnue::SCALE) * target.inverseScale;
    g.b2[bucket] += dOut;
    for (int v = 0; v < 2; v++) {
        const float* w = net.w2.data() + (bucket * 2 + v) * H;
        float* gw2 = g.w2.data() + (bucket * 2 + v) * H;
        alignas(64) float dAcc[H];
        for (int i = 0; i < H; i++) {
            const float raw = acc[v][i];
            const float a = std::clamp(raw, 0.0f, 1.0f);
            // The output weight's gradient is its input, the squared activation, times dOut: with
            // dOut 0.1 and a 0.5 that is 0.025.
            gw2[i] += dOut * a * a;
            // The squared clip has slope 2a strictly between 0 and 1, and none where it is
            // clipped, so a clipped neuron passes nothing back to the inputs. With dOut 0.1, w 0.2
            // and a 0.5 the value is 0.02.
            dAcc[i] = raw > 0.0f && raw < 1.0f ? dOut * w[i] * 2.0f * a : 0.0f;
        }
        // The bias and each active row enter the accumulator with factor 1, so all of them receive
        // the same dAcc. The bias is shared by both views and collects from both.
        addRow(g.b1.data(), dAcc);
        for (int k = 0; k < n; k++) {
            const int f = feats[v][k];
            // Without this mark the row would be skipped when the chunks are summed and left
            // uncleared for the next batch.
            g.touched[f] = 1;
            float* gw = g.w1.data() + size_t(f) * H;
            addRow(gw, dAcc);
        }
    }
    return diff * diff;
}

// Adam's moments and step for one array.
struct Adam {
    // Running means of the gradient (m) and of its square (v), one element for each weight and
    // indexed like the weights.
    std::vector<float> m, v;
    explicit Adam(size_t n = 0) : m(n), v(n) {}
    // The step of the weights [begin, end) of w by their gradients g[0, end - begin).
    void step(float* w, const float* g, size_t begin, size_t end, float lr, float limit, float beta1Power,
              float beta2Power) {
        constexpr float b1 = 0.9f, b2 = 0.999f, eps = 1e-8f;
        // Undoes the pull of the moments towards their zero start. At step 1 the power is 0.9, so
        // m = 0.1 * g is divided by 0.1 and gives g back. The caller must count steps from 1: a
        // power of 1 would make these divisors 0.
        const float correction1 = 1.0f - beta1Power, correction2 = 1.0f - beta2Power;
        for (size_t i = begin; i < end; i++) {
            // The gradient is indexed from begin while weights and moments use the full index, so
            // a caller can pass just one row's buffer.
            const float gi = g[i - begin];
            m[i] = b1 * m[i] + (1 - b1) * gi;
            v[i] = b2 * v[i] + (1 - b2) * gi * gi;
            const float mh = m[i] / correction1, vh = v[i] / correction2;
            // eps keeps the division defined where no gradient has come yet and v is 0. The clamp
            // follows each step, so the weights handed to quantise stay within limit.
            w[i] = std::clamp(w[i] - lr * mh / (std::sqrt(vh) + eps), -limit, limit);
        }
    }
};

// The mean loss of a set of positions.
double meanLoss(const Network& net, const std::vector<Position>& positions, const std::vector<uint32_t>& indices,
                const Target& target, int threads) {
    // With nothing held out the loss is shown as 0 and the division at the end is avoided.
    if (indices.empty()) return 0;
    std::vector<double> sums(CHUNKS, 0.0);
    // Rounded up, so the last chunks may be short or empty: 100 indices give 7 to a chunk, chunk
    // 14 takes the last 2 and chunk 15 none. The std::min calls below turn the excess into an
    // empty range.
    const size_t per = (indices.size() + CHUNKS - 1) / CHUNKS;
    onThreads(threads, [&](int t) {
        // Thread t takes chunks t, t + threads and so on. Each chunk has its own element of sums,
        // so no lock is needed, and adding them in chunk order afterwards gives the same total for
        // any number of threads.
        for (int c = t; c < CHUNKS; c += threads) {
            const size_t begin = std::min(indices.size(), c * per), end = std::min(indices.size(), begin + per);
            double sum = 0;
            for (size_t i = begin; i < end; i++) {
                const Position& p = positions[indices[i]];
                const float d = sigmoid(centipawns(net.forward(p)) * target.inverseScale) - target.of(p);
                sum += double(d) * d;
            }
            sums[c] = sum;
        }
    });
    double total = 0;
    for (double s : sums) total += s;
    return total / double(indices.size());
}

// The scale s (centipawns) that makes sigmoid(score / s) fit the results
// of the training positions best.
double fitScale(const std::vector<Position>& positions, const std::vector<uint32_t>& training) {
    // Only training positions are used, so the held-out ones have no part in choosing the scale
    // they are measured with. Score and result are both from White's side and need no turning.
    std::vector<ChessSigmoidSample> samples;
    samples.reserve(training.size());
    for (const uint32_t i : training) samples.push_back({float(positions[i].score), positions[i].result});
    return fitSigmoidScale(samples);
}

// The losses of the epochs so far, kept beside the networks as a table
// (losses.csv) and a chart (losses.svg), both written again after every
// epoch; a resumed run reads the rows of its earlier epochs back.
struct LossRecord {
    struct Row {
        int epoch;
        double training, heldOut, learningRate, lambda, seconds;
    };
    std::vector<Row> rows;

    // readBack accepts a file only when its first line equals this exactly. The column order is
    // repeated in the sscanf of readBack and the snprintf of write, and the three must change
    // together.
    static constexpr const char* HEADER = "epoch,training loss,held-out loss,learning rate,lambda,seconds";

    // A missing file or another header simply leaves no rows. Lines without all six values are
    // skipped, and so are epochs after upToEpoch: resuming from epoch 5 with a table up to 8 drops
    // rows 6 to 8, which the run will produce again.
    void readBack(const std::string& file, int upToEpoch) {
        std::ifstream in(file);
        std::string line;
        if (!std::getline(in, line) || line != HEADER) return;
        while (std::getline(in, line)) {
            Row r;
            if (std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lf,%lf", &r.epoch, &r.training, &r.heldOut,
                            &r.learningRate, &r.lambda, &r.seconds) == 6 &&
                r.epoch <= upToEpoch)
                rows.push_back(r);
        }
    }
    // Both files whole or not at all; false with error set.
    bool write(const std::string& folder, std::string& error) const {
        std::string csv = std::string(HEADER) + "\n";
        for (const Row& r : rows) {
            char line[200];
            std::snprintf(line, sizeof line, "%d,%.8f,%.8f,%.6g,%.6g,%.1f\n", r.epoch, r.training, r.heldOut,
                          r.learningRate, r.lambda, r.seconds);
            csv += line;
        }
        Chart::LineChart chart{"velmor-train: loss by epoch", "epoch", "mean squared error", {}, true};
        // The order matters: the loop below fills series 0 with the training loss and series 1
        // with the held-out loss.
        chart.series = {{"training", "#1f77b4", {}, {}}, {"held out", "#d62728", {}, {}}};
        for (const Row& r : rows) {
            chart.series[0].x.push_back(r.epoch);
            chart.series[0].y.push_back(r.training);
            chart.series[1].x.push_back(r.epoch);
            chart.series[1].y.push_back(r.heldOut);
        }
        // The chart is written only when the table was, so error holds the message of the first
        // write that failed.
        return writeWholeFile(folder + "/losses.csv", csv, error) &&
               writeWholeFile(folder + "/losses.svg", Chart::svg(chart), error);
    }
};

// Stored in the checkpoint as raw bytes, padding included, so its fields, their types and their
// order are part of the file format. A scale of 0 marks a network saved outside a run.
struct CheckpointState {
    int epoch = 0;
    uint64_t step = 0;
    double scale = 0;
};

// The checkpoint whole or not at all; false with error set.
bool writeCheckpoint(const std::string& file, const Network& net, const Adam (&adam)[4], const CheckpointState& state,
                     std::string& error) {
    // The data goes through this object's stream and becomes the file only with commit at the end,
    // whose result is the result of the whole write.
    ChessWholeFile whole;
    if (!whole.open(file, error)) return false;
    std::ostream& out = whole.stream();
    auto put = [&](const void* data, size_t bytes) {
        out.write(static_cast<const char*>(data), std::streamsize(bytes));
    };
    auto putVector = [&](const std::vector<float>& v) { put(v.data(), v.size() * sizeof(float)); };
    put(CHECKPOINT_MAGIC, 8);
    // Mirrored inputs with several outputs give flags 3, neither gives 0. The reader needs them to
    // size the arrays before it can read the weights.
    const uint32_t hidden = H, flags = (net.mirrored ? 1 : 0) | (net.buckets > 1 ? 2 : 0);
    put(&hidden, 4);
    put(&flags, 4);
    put(&state, sizeof state);
    // This order, then m and v of each array in the same order, is what readCheckpoint expects and
    // what the indices of adam mean: 0 input weights, 1 input bias, 2 output weights, 3 output
    // bias.
    putVector(net.w1);
    putVector(net.b1);
    putVector(net.w2);
    putVector(net.b2);
    for (const Adam& a : adam) {
        putVector(a.m);
        putVector(a.v);
    }
    return whole.commit(error);
}

// The size of a checkpoint of a network's shape: the head, the state, and
// every weight three times (itself and Adam's two moments).
uint64_t checkpointSize(const Network& net) {
    // Must match what writeCheckpoint puts out, since the reader compares it with the file's size.
    // net needs its bucket count set first, because w2 and b2 grow with it.
    const uint64_t weights = net.w1.size() + net.b1.size() + net.w2.size() + net.b2.size();
    return 8 + 4 + 4 + sizeof(CheckpointState) + 3 * weights * sizeof(float);
}

// The first value of an array that is not a finite number, as a message,
// or "".
std::string nonFinite(const std::vector<float>& values, const char* name) {
    // The message carries the array's name and the index, for example "input weight[12] is NaN".
    for (size_t i = 0; i < values.size(); i++)
        if (!std::isfinite(values[i]))
            return std::string(name) + "[" + std::to_string(i) + "] is " + (std::isnan(values[i]) ? "NaN" : "infinite");
    return "";
}

// Reads a checkpoint into net and, when given, Adam's moments; "" when it
// is one this program can use, else why not: nothing or a folder there,
// another kind of file or shape, a size that is not its shape's (cut short
// or grown), or a weight, moment or state that is not a finite number. Every
// reader of checkpoints (the trainer's --resume, verify, quantise) checks
// them here.
std::string readCheckpoint(const std::string& file, Network& net, Adam (*adam)[4], CheckpointState& state) {
    namespace fs = std::filesystem;
    // The calls with ec report problems through it instead of throwing, so a bad path ends as a
    // message like the other cases.
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) return "there is no such file";
    if (fs::is_directory(status)) return "it is a folder, not a file";
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string("it cannot be opened: ") + std::strerror(errno);
    // False on a short read as well as on an error, so the callers need no separate end of file
    // test.
    auto get = [&](void* data, size_t bytes) {
        return bool(in.read(static_cast<char*>(data), std::streamsize(bytes)));
    };
    auto getVector = [&](std::vector<float>& v) { return get(v.data(), v.size() * sizeof(float)); };
    // Eight bytes without a closing zero, hence memcmp. The constant itself has nine, so it can be
    // printed as a string in the message.
    char magic[8];
    uint32_t hidden = 0, flags = 0;
    if (!get(magic, 8) || std::memcmp(magic, CHECKPOINT_MAGIC, 8) != 0)
        return std::string("not a checkpoint of velmor-train (it does not begin with ") + CHECKPOINT_MAGIC + ")";
    // Flags above 3 have bits this reader does not know. Going on with them could give the arrays
    // a wrong shape.
    if (!get(&hidden, 4) || !get(&flags, 4) || hidden != H || flags > 3)
        return "a checkpoint of another network shape (hidden size " + std::to_string(hidden) + ", flags " +
               std::to_string(flags) + "; this program trains " + std::to_string(H) + ")";
    net.mirrored = flags & 1;
    // Has to come before the size check and the reads: both take the number of bytes from the
    // vectors' sizes.
    net.setBuckets((flags & 2) ? Nnue::OUTPUT_BUCKETS : 1);
    const uint64_t expected = checkpointSize(net), size = fs::file_size(file, ec);
    if (ec || size != expected)
        return "it is " + std::to_string(size) + " bytes where a checkpoint of its shape has " +
               std::to_string(expected) + " (cut short or grown)";
    // Read even when the caller wants no moments, so that their values get checked too. They are
    // handed over only at the end, whereas net is filled directly and may be partly overwritten
    // when a message is returned.
    Adam moments[4] = {Adam(net.w1.size()), Adam(net.b1.size()), Adam(net.w2.size()), Adam(net.b2.size())};
    if (!get(&state, sizeof state) || !getVector(net.w1) || !getVector(net.b1) || !getVector(net.w2) ||
        !getVector(net.b2))
        return "it cannot be read";
    for (Adam& a : moments)
        if (!getVector(a.m) || !getVector(a.v)) return "it cannot be read";
    // A run gone astray writes values that are no numbers; a network of
    // them would evaluate every position as NaN.
    static const char* const NAMES[4] = {"input weight", "input bias", "output weight", "output bias"};
    const std::vector<float>* arrays[4] = {&net.w1, &net.b1, &net.w2, &net.b2};
    std::string problem;
    // Each of the three loops stops as soon as a problem is found, so the message names the first
    // bad value in file order of weights, then first moments, then second.
    for (int k = 0; k < 4 && problem.empty(); k++) problem = nonFinite(*arrays[k], NAMES[k]);
    for (int k = 0; k < 4 && problem.empty(); k++)
        problem = nonFinite(moments[k].m, (std::string("first Adam moment of ") + NAMES[k]).c_str());
    for (int k = 0; k < 4 && problem.empty(); k++)
        problem = nonFinite(moments[k].v, (std::string("second Adam moment of ") + NAMES[k]).c_str());
    if (!problem.empty()) return "the " + problem + ", not a number a network can hold";
    // A scale of 0 is let through because Network::save writes it; run refuses it when asked to
    // resume.
    if (!std::isfinite(state.scale) || state.scale < 0 || state.epoch < 0)
        return "its training state is not one a run writes (epoch " + std::to_string(state.epoch) + ", scale " +
               formatShort(state.scale) + ")";
    if (adam)
        for (int k = 0; k < 4; k++) (*adam)[k] = std::move(moments[k]);
    return "";
}

}  // namespace

// Lists the active inputs of both views and returns their number, one for each piece. It goes over
// the pieces twice because the king mirroring of each view depends on where that side's king
// stands, which is known only after the first round.
int features(const Position& p, int (&out)[2][32], bool flipBoard, bool kingMirror) {
    const Side us = Side(p.sideToMove);
    // Exclusive or with 7 reverses the three lowest bits of a square number and keeps the rest: 4
    // becomes 3 and 60 becomes 59.
    const int flip = flipBoard ? 7 : 0;
    Square squares[32];
    Square king[2] = {A1, A1};
    int k = 0;
    // Takes the set bits from lowest to highest, clearing one each round. positionOf packs the
    // codes in the same order, so the k-th bit belongs to p.code(k).
    for (uint64_t bits = p.occupancy; bits; bits &= bits - 1, k++) {
        squares[k] = std::countr_zero(bits) ^ flip;
        const int code = p.code(k);
        // A code is the piece type in its low three bits with the side above them, so code >> 3
        // gives the side as an index.
        if ((code & 7) == KING) king[code >> 3] = squares[k];
    }
    // Uses the squares after the flip, so a flipped board is mirrored by where its kings then
    // stand.
    const int usFlip = Nnue::mirrorOf(kingMirror, king[us]), themFlip = Nnue::mirrorOf(kingMirror, king[~us]);
    for (k = 0; k < p.count; k++) {
        const int code = p.code(k);
        const Side side = Side(code >> 3);
        const int type = code & 7;
        // The same piece on the same square, described once from each side with that view's own
        // mirroring.
        out[0][k] = Nnue::featureIndex(us, side, type, squares[k], usFlip);
        out[1][k] = Nnue::featureIndex(~us, side, type, squares[k], themFlip);
    }
    return p.count;
}

// Packs a record into the small form kept in memory for training: a bitboard of the occupied
// squares and four bits for each piece. The score and result keep the record's point of view;
// Target turns them for the side to move.
Position positionOf(const ChessTrainingRecord& record) {
    // A playable position has at most 32 pieces: they fit.
    const ChessBoard& board = record.board;
    Position p;
    p.occupancy = board.bitboardAll;
    for (uint64_t bits = board.bitboardAll; bits; bits &= bits - 1, p.count++) {
        const Square sq = std::countr_zero(bits);
        const int side = (board.bitboardSide[WHITE] >> sq) & 1;  // the Side: WHITE is 1
        // Two codes share a byte, the even piece in the low half and the odd one in the high half:
        // piece 5 goes into byte 2, shifted by 4. The codes are only ORed in, so they must start
        // at zero, as count must.
        p.codes[p.count >> 1] |= uint8_t((side << 3 | board.pieces[sq]) << ((p.count & 1) * 4));
    }
    p.sideToMove = uint8_t(board.side);
    // The clamp comes before the cast, so a score such as 50000 becomes 4000 instead of
    // overflowing int16.
    p.score = int16_t(std::clamp(record.score, -4000.0, 4000.0));
    p.result = float(record.result);
    return p;
}

// p is changed only on success, and why may be null when the caller does not want the reason.
bool parsePosition(const std::string& line, Position& p, std::string* why) {
    ChessTrainingRecord record;
    const std::string problem = readTrainingLine(line, record);
    if (!problem.empty()) {
        if (why) *why = problem;
        return false;
    }
    p = positionOf(record);
    return true;
}

bool readPositions(const std::string& file, uint64_t limit, std::vector<Position>& out, ChessBadLines& bad,
                   std::string& error) {
    ChessTrainingReader reader;
    if (!reader.open(file, error)) return false;
    ChessTrainingRecord record;
    // out may already hold other files' positions, so the limit is counted from here. A limit of 0
    // means no limit.
    const size_t before = out.size();
    while ((limit == 0 || out.size() - before < limit) && reader.next(record)) out.push_back(positionOf(record));
    // Handed over before the error is judged, so the caller can report bad lines for a file that
    // failed part way.
    bad = reader.bad();
    error = reader.error();
    return error.empty();
}

bool readData(const Options& o, std::vector<Position>& positions, std::vector<uint32_t>& training,
              std::vector<uint32_t>& heldOut, std::ostream& progress) {
    positions.clear();
    uint64_t bad = 0;
    for (const std::string& file : o.data) {
        std::string error;
        ChessBadLines badLines;
        // Passes what is left of the limit: with 1000 allowed and 400 read, the next file may give
        // 600. A remainder of 0 would mean no limit to readPositions, which is why the loop ends
        // below as soon as the limit is reached.
        const bool read = readPositions(file, o.limit ? o.limit - std::min<uint64_t>(o.limit, positions.size()) : 0,
                                        positions, badLines, error);
        badLines.report(progress, "velmor-train", file);
        bad += badLines.count();
        if (!read) {
            progress << "velmor-train: " << error << "\n";
            return false;
        }
        if (o.limit && positions.size() >= o.limit) break;
    }
    if (positions.empty()) {
        progress << "velmor-train: no usable position in the data\n";
        return false;
    }
    // The split is given only the number of positions, the seed and the percentage. It fills two
    // lists of indices, and positions itself stays in file order.
    ChessHeldOut(positions.size(), o.seed, o.heldOutPercent).split(positions.size(), training, heldOut);
    progress << "velmor-train: " << positions.size() << " positions (" << bad << " bad lines), " << training.size()
             << " for training, " << heldOut.size() << " held out\n";
    return true;
}

// Starts with a single output and all weights zero; setBuckets gives the output layer its final
// shape.
Network::Network() : w1(size_t(INPUTS) * H), b1(H), w2(2 * H), b2(1) {}

// New elements are zero and existing ones stay. Adam's moments for the output layer are kept
// elsewhere, so a caller that trains must size them again afterwards, as run does.
void Network::setBuckets(int count) {
    buckets = count;
    w2.resize(size_t(count) * 2 * H);
    b2.resize(size_t(count));
}

void Network::randomise(std::mt19937_64& rng) {
    // Uniform, scaled by the inputs of each layer (about 32 active inputs).
    std::uniform_real_distribution<float> first(-1.0f / std::sqrt(32.0f), 1.0f / std::sqrt(32.0f));
    std::uniform_real_distribution<float> second(-1.0f / std::sqrt(float(2 * H)), 1.0f / std::sqrt(float(2 * H)));
    // The range is about 0.088 either way, so 32 active rows add up to a spread of roughly 0.29
    // around the bias.
    for (float& w : w1) w = first(rng) * 0.5f;
    // Biases near 0.25 put most neurons inside 0 to 1 at the start, where the activation has a
    // slope and gradients can flow.
    for (float& b : b1) b = 0.25f + first(rng) * 0.1f;
    for (float& w : w2) w = second(rng);
    std::fill(b2.begin(), b2.end(), 0.0f);
}

// The output before scaling to centipawns, for the side to move. When accumulators is not null it
// must have room for 2 * H floats and receives both views before clipping.
float Network::forward(const Position& p, float* accumulators) const {
    int feats[2][32];
    const int n = features(p, feats, false, mirrored);
    alignas(64) float acc[2][H];
    const int bucket = Nnue::outputBucket(p.count, buckets);
    float out = b2[bucket];
    for (int v = 0; v < 2; v++) {
        std::copy(b1.begin(), b1.end(), acc[v]);
        for (int k = 0; k < n; k++) {
            const float* w = w1.data() + size_t(feats[v][k]) * H;
            addRow(acc[v], w);
        }
        for (int i = 0; i < H; i++) {
            const float a = std::clamp(acc[v][i], 0.0f, 1.0f);
            // Row bucket * 2 belongs to the side to move and the next one to the opponent, the
            // same layout that pass trains.
            out += a * a * w2[(bucket * 2 + v) * H + i];
        }
        if (accumulators) std::copy(acc[v], acc[v] + H, accumulators + v * H);
    }
    return out;
}

void Network::quantise(ChessNetwork& net) const {
    // Rounds to the nearest integer and then clamps, so the narrowing casts below cannot wrap.
    // With factor 100, 1.234 becomes 123.
    auto q = [](float v, float factor, int limit) {
        return int(std::clamp(std::lround(v * factor), long(-limit), long(limit)));
    };
    for (size_t i = 0; i < w1.size(); i++) net.inputWeights[i] = int16_t(q(w1[i], Nnue::QA, 32767));
    for (int i = 0; i < H; i++) net.inputBias[i] = int16_t(q(b1[i], Nnue::QA, 32767));
    // The target has room for all buckets, but a network with one output writes only the first
    // part, so the rest is set to zero and not left as it was.
    std::fill(std::begin(net.outputWeights), std::end(net.outputWeights), int16_t(0));
    std::fill(std::begin(net.outputBias), std::end(net.outputBias), 0);
    for (size_t i = 0; i < w2.size(); i++) net.outputWeights[i] = int16_t(q(w2[i], Nnue::QB, Nnue::MAX_OUTPUT_WEIGHT));
    // The output bias carries both factors, QA and QB, unlike the weights, which carry one. The
    // limit of 2^30 keeps it inside a 32-bit int.
    for (size_t b = 0; b < b2.size(); b++) net.outputBias[b] = q(b2[b], float(Nnue::QA * Nnue::QB), 1 << 30);
    // Tell the integer network which output and which mirroring to use; without them it would pick
    // other weights than the float one.
    net.outputBuckets = buckets;
    net.mirrored = mirrored;
}

bool Network::save(const std::string& file) const {
    // Zero moments and a default state fill the places a run's checkpoint has, so the file passes
    // readCheckpoint. Its scale of 0 keeps it from being resumed.
    const Adam adam[4] = {Adam(w1.size()), Adam(b1.size()), Adam(w2.size()), Adam(b2.size())};
    std::string error;
    return writeCheckpoint(file, *this, adam, CheckpointState{}, error);
}

bool Network::load(const std::string& file, std::string* why) {
    CheckpointState state;
    // Read into a separate network and moved over only when all checks pass, so a failed load
    // leaves this one unchanged.
    Network read;
    const std::string problem = readCheckpoint(file, read, nullptr, state);
    if (why) *why = problem;
    if (!problem.empty()) return false;
    *this = std::move(read);
    return true;
}

float positionLoss(const Network& net, const Position& p, float lambda, float scale) {
    // The same loss that pass returns for an unflipped board, computed through forward alone.
    // scale must not be 0.
    const Target target{lambda, 1.0f / scale};
    const float d = sigmoid(centipawns(net.forward(p)) * target.inverseScale) - target.of(p);
    return d * d;
}

void positionGradient(const Network& net, const Position& p, float lambda, float scale, Network& gradient) {
    Gradient g;
    // Only the gradient is wanted, so the returned loss is dropped.
    pass(net, p, Target{lambda, 1.0f / scale}, g, false);
    gradient.w1 = g.w1;
    gradient.b1 = g.b1;
    // Gradient has room for all buckets; only the part the network has is copied, which for one
    // output is the first 2 * H values. The shape flags of gradient are not set here.
    gradient.w2.assign(g.w2.begin(), g.w2.begin() + ptrdiff_t(net.w2.size()));
    gradient.b2.assign(g.b2.begin(), g.b2.begin() + ptrdiff_t(net.b2.size()));
}

std::string usage() {
    return "usage: velmor-train [train] --data FILE[,FILE...] --out FOLDER [--epochs N] [--threads N] [--batch N]\n"
           "        [--lr X] [--final-lr X] [--lambda X] [--final-lambda X] [--held-out PERCENT] [--scale CP]\n"
           "        [--limit N] [--seed S] [--mirror 0|1] [--king-mirror 0|1] [--output-buckets 1|8]\n"
           "        [--resume CHECKPOINT] [--quiet 1]\n"
           "       velmor-train " +
           tuneUsage() +
           "       velmor-train verify --checkpoint FILE --net FILE.vnn --data FILE [--positions N]\n"
           "        [--tolerance CP]   (the largest difference allowed, 20 cp unless given)\n"
           "       velmor-train quantise --checkpoint FILE --out FILE.vnn\n"
           "       velmor-train convert IN OUT [--to text|binary]   (binary when OUT ends in .bin unless --to\n"
           "        says otherwise; IN of either format)\n"
           "       velmor-train pgn GAMES.pgn [...] OUT [--to text|binary]   (the scored positions of PGN games,\n"
           "        as OpenBench's DATAGEN uploads them)\n"
           "       velmor-train " +
           WdlFit::usage() +
           "       velmor-train help\n"
           "Data files are text ('<FEN> | <score> | <result>' lines) or binary (32 bytes a position).\n";
}

// Options are stored as they are read, so after a false return o may hold some of them. The
// required --data and --out can be checked only after the loop.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!readOptionPairs(args, "velmor-train", pairs, error)) return false;
    constexpr long long ANY = INT64_MAX;
    for (const auto& [name, value] : pairs) {
        const ToolOptionValue option("velmor-train", name, value, error);
        if (name == "--data") {
            // Appends, so several --data options and comma-separated names both add to one list.
            for (const std::string& f : commaSeparated(value)) o.data.push_back(f);
        } else if (name == "--out") {
            o.out = value;
        } else if (name == "--epochs") {
            if (!option.integer(o.epochs, 1, 100000, "an integer from 1 to 100000")) return false;
        } else if (name == "--threads") {
            if (!option.integer(o.threads, 1, 256, "an integer from 1 to 256")) return false;
        } else if (name == "--batch") {
            if (!option.integer(o.batchSize, 1, 1 << 24, "an integer from 1 to 16777216")) return false;
        } else if (name == "--lr" || name == "--final-lr") {
            // One branch serves both names, since they share a range and a message and differ only
            // in the field they fill. The lambda options below do the same.
            if (!option.real(name == "--lr" ? o.learningRate : o.finalLearningRate,
                             [](double x) { return x > 0 && x <= 1; }, "a number above 0, at most 1"))
                return false;
        } else if (name == "--lambda" || name == "--final-lambda") {
            if (!option.real(name == "--lambda" ? o.lambda : o.finalLambda, [](double x) { return x >= 0 && x <= 1; },
                             "a number from 0 to 1"))
                return false;
        } else if (name == "--held-out") {
            if (!option.real(o.heldOutPercent, [](double x) { return x >= 0 && x < 100; },
                             "a percentage from 0 to below 100"))
                return false;
        } else if (name == "--scale") {
            if (!option.real(o.scale, [](double x) { return x == 0 || (x >= 10 && x <= 10000); },
                             "centipawns from 10 to 10000 (0: fitted)"))
                return false;
        } else if (name == "--limit") {
            if (!option.integer(o.limit, 1, ANY, LIMIT_EXPECTED)) return false;
        } else if (name == "--seed") {
            if (!option.integer(o.seed, 0, ANY, "an integer of at least 0")) return false;
        } else if (name == "--resume") {
            o.resume = value;
        } else if (name == "--quiet") {
            o.quiet = value != "0";
        } else if (name == "--output-buckets") {
            if (value != "1" && value != std::to_string(Nnue::OUTPUT_BUCKETS))
                return option.refuse("1 or " + std::to_string(Nnue::OUTPUT_BUCKETS));
            // std::stoi cannot fail here, because the text was just found equal to one of two
            // numbers.
            o.outputBuckets = std::stoi(value);
        } else if (name == "--mirror" || name == "--king-mirror") {
            if (value != "0" && value != "1") return option.refuse("0 or 1");
            (name == "--mirror" ? o.mirror : o.kingMirror) = value == "1";
        } else {
            error = "velmor-train: unknown option " + name;
            return false;
        }
    }
    if (o.data.empty() || o.out.empty()) {
        error = "velmor-train: --data FILE and --out FOLDER are required";
        return false;
    }
    return true;
}

bool run(const Options& o, std::ostream& progress) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    // The folder of the outputs first: a path that cannot be one costs no
    // reading and no training.
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    // Judged by the folder itself and not by ec, so one that already exists is accepted.
    if (!std::filesystem::is_directory(o.out)) {
        progress << "velmor-train: --out " << o.out << " is not a folder"
                 << (ec ? " and cannot be made one: " + ec.message() : "") << "\n";
        return false;
    }

    std::vector<Position> positions;
    std::vector<uint32_t> training, heldOut;
    if (!readData(o, positions, training, heldOut, progress)) return false;
    if (training.empty()) {
        progress << "velmor-train: every position is held out\n";
        return false;
    }

    Network net;
    // One Adam for each weight array, in the order the checkpoint uses. Their sizes must equal the
    // arrays' sizes, which is kept up on both ways below.
    Adam adam[4] = {Adam(net.w1.size()), Adam(net.b1.size()), Adam(net.w2.size()), Adam(net.b2.size())};
    CheckpointState state;
    if (!o.resume.empty()) {
        // The network's shape, the sigmoid scale and the step count come from the file, so
        // --king-mirror, --output-buckets and --scale have no effect on a resumed run.
        std::string problem = readCheckpoint(o.resume, net, &adam, state);
        // A network saved alone (Network::save) has no scale to go on with.
        if (problem.empty() && !(state.scale > 0)) problem = "it holds no sigmoid scale (not the checkpoint of a run)";
        if (!problem.empty()) {
            progress << "velmor-train: cannot read the checkpoint " << o.resume << ": " << problem << "\n";
            return false;
        }
    } else {
        std::mt19937_64 rng(o.seed);
        net.mirrored = o.kingMirror;
        net.setBuckets(o.outputBuckets);
        // setBuckets may have changed the size of the output arrays, so their moments are made
        // anew to match.
        adam[2] = Adam(net.w2.size());
        adam[3] = Adam(net.b2.size());
        net.randomise(rng);
        state.scale = o.scale > 0 ? o.scale : fitScale(positions, training);
    }
    // The weight of the game result, from the first epoch's to the last's;
    // the held-out loss is measured against the last one's target, so that
    // the epochs compare.
    const double finalLambda = o.finalLambda < 0 ? o.lambda : o.finalLambda;
    auto lambdaAt = [&](int epoch) {
        // A straight line over the epochs: from 0.2 to 0.6 in 5 epochs, epoch 3 gets 0.2 + 0.4 * 2
        // / 4 = 0.4. A single epoch uses the final value, which also avoids dividing by 0.
        return o.epochs > 1 ? o.lambda + (finalLambda - o.lambda) * double(epoch - 1) / (o.epochs - 1) : finalLambda;
    };
    const Target heldOutTarget{float(finalLambda), float(1.0 / state.scale)};
    progress << "velmor-train: sigmoid scale " << state.scale << " cp; lambda " << o.lambda;
    if (finalLambda != o.lambda) progress << " to " << finalLambda;
    progress << "\n";
    if (state.epoch == 0)
        progress << "epoch 0 held-out loss " << meanLoss(net, positions, heldOut, heldOutTarget, o.threads) << "\n";

    LossRecord losses;
    if (state.epoch > 0) losses.readBack(o.out + "/losses.csv", state.epoch);

    // Lives until run returns; its destructor ends the threads on the early returns too.
    WorkerPool pool(o.threads);
    std::vector<std::unique_ptr<Gradient>> chunks;
    // Each chunk has its own full gradient, so memory goes with CHUNKS and not with the number of
    // threads.
    for (int c = 0; c < CHUNKS; c++) chunks.push_back(std::make_unique<Gradient>());
    struct {
        std::vector<float> b1, w2, b2;
    } total;
    // Rounded up: 1000 positions in batches of 300 make 4 batches, the last of 100.
    const size_t batches = (training.size() + o.batchSize - 1) / o.batchSize;
    const double startTime = seconds();
    uint64_t done = 0;
    double lastLine = 0;
    // Continues after the checkpoint's epoch. When that is already the last one the loop does not
    // run, and only final.vnn is written.
    for (int epoch = state.epoch + 1; epoch <= o.epochs; epoch++) {
        // Shuffled from the same starting list with a seed made from the epoch, not from the
        // previous epoch's order. A resumed run thus gets the order that an unbroken one would
        // have had.
        std::vector<uint32_t> order = training;
        std::mt19937_64 shuffle(o.seed * 1000003 + uint64_t(epoch));
        std::shuffle(order.begin(), order.end(), shuffle);
        // A cosine from the first learning rate to the last over the epochs.
        const double t = o.epochs > 1 ? double(epoch - 1) / (o.epochs - 1) : 1.0;
        // At t = 0 the cosine term gives the first rate, at 0.5 the middle of the two, at 1 the
        // final rate. With a single epoch t is 1, so the final rate is the one used.
        const float lr = float(o.finalLearningRate +
                               0.5 * (o.learningRate - o.finalLearningRate) * (1 + std::cos(3.14159265358979 * t)));
        const Target target{float(lambdaAt(epoch)), float(1.0 / state.scale)};
        double epochLoss = 0;
        const uint64_t mirrorSeed = splitMixHash(o.seed ^ (uint64_t(epoch) << 32));
        for (size_t b = 0; b < batches; b++) {
            const size_t begin = b * o.batchSize, end = std::min(order.size(), begin + o.batchSize);
            const size_t per = (end - begin + CHUNKS - 1) / CHUNKS;
            pool.run([&](int th) {
                for (int c = th; c < CHUNKS; c += o.threads) {
                    Gradient& g = *chunks[c];
                    // Done even for a chunk that gets no positions in a short batch; otherwise its
                    // gradient from the batch before would be added again.
                    g.clear();
                    const size_t from = std::min(end, begin + c * per), to = std::min(end, from + per);
                    for (size_t i = from; i < to; i++) {
                        // The choice depends on the seed, the epoch and the position's index only.
                        // It may change from epoch to epoch but not with the number of threads,
                        // and about half the positions are flipped.
                        const bool mirrored = o.mirror && (splitMixHash(mirrorSeed + order[i]) & 1);
                        g.loss += pass(net, positions[order[i]], target, g, mirrored);
                    }
                }
            });
            // The gradients summed in chunk order as a mean over the batch,
            // and Adam's step: the input rows shared out among the threads
            // (the same sums whatever their number), the small arrays on
            // the first.
            state.step++;
            // Computed from the step count, which is saved in the checkpoint, so the moments'
            // correction goes on where it stopped.
            const float p1 = std::pow(0.9f, float(state.step)), p2 = std::pow(0.999f, float(state.step));
            // Divides by the batch's real size, so a short last batch also yields a mean.
            const float inverse = 1.0f / float(end - begin);
            pool.run([&](int th) {
                alignas(64) float row[H];
                // Each thread steps its own rows of the weights and moments, so they write to
                // separate memory. Threads beyond CHUNKS had nothing to do in the pass above but
                // share this work.
                for (int f = th; f < INPUTS; f += o.threads) {
                    std::fill_n(row, H, 0.0f);
                    for (const auto& g : chunks) {
                        // A row no chunk touched is still stepped with a zero gradient: its
                        // moments fade and the weight may go on moving by what they hold.
                        if (!g->touched[f]) continue;
                        const float* src = g->w1.data() + size_t(f) * H;
                        addRow(row, src);
                    }
                    for (int i = 0; i < H; i++) row[i] *= inverse;
                    adam[0].step(net.w1.data(), row, size_t(f) * H, size_t(f + 1) * H, lr, INPUT_LIMIT, p1, p2);
                }
                // The small arrays and total belong to thread 0; the others go straight to the
                // barrier.
                if (th != 0) return;
                auto sumOf = [&](std::vector<float> Gradient::*part, size_t n, std::vector<float>& out) {
                    out.assign(n, 0.0f);
                    for (const auto& g : chunks)
                        for (size_t i = 0; i < n; i++) out[i] += ((*g).*part)[i];
                    for (float& x : out) x *= inverse;
                };
                sumOf(&Gradient::b1, net.b1.size(), total.b1);
                sumOf(&Gradient::w2, net.w2.size(), total.w2);
                sumOf(&Gradient::b2, net.b2.size(), total.b2);
                // The input bias shares the input weights' limit. The output bias gets a very wide
                // one, as quantise clamps it on its own.
                adam[1].step(net.b1.data(), total.b1.data(), 0, net.b1.size(), lr, INPUT_LIMIT, p1, p2);
                adam[2].step(net.w2.data(), total.w2.data(), 0, net.w2.size(), lr, OUTPUT_LIMIT, p1, p2);
                adam[3].step(net.b2.data(), total.b2.data(), 0, net.b2.size(), lr, 1e6f, p1, p2);
            });
            // Added after the pool has finished and in chunk order, like the gradients, so the
            // printed loss does not depend on the threads.
            for (const auto& g : chunks) epochLoss += g->loss;
            done += end - begin;
            const double now = seconds();
            if (!o.quiet && now - lastLine >= 10) {
                lastLine = now;
                // done counts only this run's positions and the clock starts after loading, so the
                // speed of a resumed run is not overstated. The small floor avoids dividing by 0.
                const double rate = done / std::max(1e-9, now - startTime);
                // Positions still to come, divided by the rate. In epoch 3 of 10 with 1000
                // positions and 5 batches of 100 done, that is 8 * 1000 - 500 = 7500. A short last
                // batch can make it negative, which the printing below cuts to 0.
                const double left =
                    (double(o.epochs - epoch + 1) * training.size() - double(b + 1) * o.batchSize) / rate;
                char line[200];
                std::snprintf(line, sizeof line, "epoch %d/%d batch %zu/%zu %.0f positions/s loss %.6f left %s", epoch,
                              o.epochs, b + 1, batches, rate, epochLoss / double(std::min(order.size(), end)),
                              duration(std::max(0.0, left)).c_str());
                progress << line << "\n" << std::flush;
            }
        }
        // Set before the checkpoint is written, because a resumed run begins with the epoch after
        // the stored one.
        state.epoch = epoch;
        const double validation = meanLoss(net, positions, heldOut, heldOutTarget, o.threads);
        // Checked lines and options keep the loss finite; should it still
        // not be, the network is not written.
        if (!std::isfinite(epochLoss) || !std::isfinite(validation)) {
            progress << "velmor-train: the loss is not a number at epoch " << epoch << "; stopped\n";
            return false;
        }
        char line[200];
        std::snprintf(line, sizeof line, "epoch %d/%d loss %.6f held-out loss %.6f lr %.6g time %s", epoch, o.epochs,
                      epochLoss / double(order.size()), validation, double(lr), duration(seconds()).c_str());
        progress << line << "\n" << std::flush;
        losses.rows.push_back({epoch, epochLoss / double(order.size()), validation, double(lr),
                               double(target.lambda), seconds()});
        // Every file whole or not at all: a full disk leaves the last
        // epoch's files as they were.
        auto quantised = std::make_unique<ChessNetwork>();
        net.quantise(*quantised);
        std::string error;
        // Stops at the first failure, whose message is in error. checkpoint.bin is replaced at
        // each epoch, while the quantised networks get a name per epoch and stay side by side.
        const bool written = writeCheckpoint(o.out + "/checkpoint.bin", net, adam, state, error) &&
                             quantised->save(o.out + "/epoch-" + std::to_string(epoch) + ".vnn", &error) &&
                             losses.write(o.out, error);
        if (!written) {
            progress << "velmor-train: " << error << "; stopped at epoch " << epoch << "\n";
            return false;
        }
    }
    // The last epoch's network (the one a resumed run at its end reads
    // back) as final.vnn.
    {
        auto quantised = std::make_unique<ChessNetwork>();
        net.quantise(*quantised);
        std::string error;
        if (!quantised->save(o.out + "/final.vnn", &error)) {
            progress << "velmor-train: " << error << "\n";
            return false;
        }
    }
    progress << "velmor-train: done in " << duration(seconds()) << "; network " << o.out << "/final.vnn\n";
    return true;
}

bool verify(const std::string& checkpoint, const std::string& networkFile, const std::string& dataFile, uint64_t count,
            Agreement& agreement, std::string& error) {
    Network net;
    std::string why;
    if (!net.load(checkpoint, &why)) {
        error = "cannot read the checkpoint " + checkpoint + ": " + why;
        return false;
    }
    auto quantised = std::make_unique<ChessNetwork>();
    // Returns its message, empty on success, so it can be assigned straight to error.
    error = quantised->load(networkFile);
    if (!error.empty()) return false;
    ChessTrainingReader reader;
    if (!reader.open(dataFile, error)) return false;
    // Cleared first, because the caller's object may hold numbers from before and the loop only
    // adds to them.
    agreement = Agreement();
    double sum = 0;
    ChessTrainingRecord record;
    // The count is tested before next, so no record is read beyond the number asked for.
    while (agreement.positions < count && reader.next(record)) {
        // The engine's integer evaluation of the board against the float
        // network on the trainer's inputs.
        const Position p = positionOf(record);
        // The integer side gets the full board and the float side the packed Position, so a
        // difference in how the two derive their inputs shows up here as well as rounding.
        const double d = std::abs(double(quantised->evaluate(record.board)) - double(centipawns(net.forward(p))));
        agreement.maxDifference = std::max(agreement.maxDifference, d);
        sum += d;
        agreement.positions++;
    }
    // Without positions the mean is set to 0 instead of dividing by 0; verifyCommand treats that
    // count as a failure.
    agreement.meanDifference = agreement.positions ? sum / double(agreement.positions) : 0;
    // The loop also ends when reading fails, and only the reader's error tells that from the end
    // of the data.
    error = reader.error();
    return error.empty();
}

}  // namespace Train
