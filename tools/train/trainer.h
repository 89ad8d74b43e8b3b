#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/training_files.h"
#include "eval/nnue.h"

// The network trainer: reads the data generator's positions (training files
// of either format, see app/training_files.h: the position, score and
// result from White's point of view), and fits the
// float network of the engine's shape (768 inputs per side into
// Nnue::HIDDEN, squared clipped ReLU, one output) by Adam on mini-batches.
// The loss is the squared difference between the sigmoid of the output and
// a target that blends the game's result (weight lambda) with the sigmoid
// of the search score, both for the side to move; the sigmoid's scale is
// fitted to the results first. The weights are quantised to the engine's
// file format after every epoch.
namespace Train {

struct Options {
    std::vector<std::string> data;  // files of positions
    std::string out;                // folder of the checkpoints and networks
    int epochs = 20;
    int threads = 1;
    int batchSize = 8192;
    double learningRate = 0.002;  // falls along a cosine to finalLearningRate
    double finalLearningRate = 0.00002;
    double lambda = 0.1;  // weight of the game result in the target at the first epoch
    double finalLambda = -1;  // at the last epoch, linearly in between (below 0: lambda throughout)
    double heldOutPercent = 2;
    double scale = 0;    // the sigmoid's scale in centipawns; 0: fitted to the results
    uint64_t limit = 0;  // read at most this many positions (0: all; --limit takes 1 and up)
    uint64_t seed = 1;   // initial weights, order and held-out positions
    // Each epoch shows every position mirrored left to right with
    // probability one half (the evaluation hardly depends on the wing;
    // castling rights are not inputs).
    bool mirror = true;
    // The network's inputs mirrored by the viewer's king (Nnue::mirrorOf,
    // network file version 2). The random mirroring above then changes no
    // input.
    bool kingMirror = false;
    // One output (1), or one for each bucket of material (Nnue::outputBucket).
    int outputBuckets = 1;
    std::string resume;  // a checkpoint to continue from
    bool quiet = false;
    std::string commandLine;
};

// One position as the trainer keeps it, in 32 bytes (a hundred million
// fit in memory): the occupied squares, a 4-bit code a piece in the order
// of its square from a1 up (side << 3 | type), the side to move, the score
// and result for White.
struct Position {
    uint64_t occupancy = 0;
    uint8_t codes[16] = {};
    float result = 0.5f;
    int16_t score = 0;
    uint8_t count = 0;
    uint8_t sideToMove = 0;
    // The code of the k-th piece (from a1 up).
    int code(int k) const { return (codes[k >> 1] >> ((k & 1) * 4)) & 15; }
};
static_assert(sizeof(Position) == 32, "a position in 32 bytes");

// Reads the positions of a data file (at most limit of them, 0: all); bad
// lines are skipped and kept in bad with their numbers. False when the file
// cannot be read.
bool readPositions(const std::string& file, uint64_t limit, std::vector<Position>& out, ChessBadLines& bad,
                   std::string& error);
// The trainer's position of a record. Scores are clamped to 4000 cp.
Position positionOf(const ChessTrainingRecord& record);
// One text data line; false when it is malformed (see readTrainingLine),
// with why set when given.
bool parsePosition(const std::string& line, Position& p, std::string* why = nullptr);

// The positions of every file of options.data (up to options.limit) and
// their split into training and held-out positions (by ChessHeldOut, the
// positions numbered in the order read across the files); the bad lines
// are named on progress. False when a file cannot be read or no position
// is usable.
bool readData(const Options& options, std::vector<Position>& positions, std::vector<uint32_t>& training,
              std::vector<uint32_t>& heldOut, std::ostream& progress);

// The float network.
struct Network {
    static constexpr int H = Nnue::HIDDEN;
    std::vector<float> w1, b1, w2, b2;  // [768 * H], [H], [buckets * 2 * H], [buckets]
    bool mirrored = false;  // inputs mirrored by the viewer's king
    int buckets = 1;        // outputs: 1 or Nnue::OUTPUT_BUCKETS

    Network();
    // Sets the number of outputs (their weights zero where new).
    void setBuckets(int count);
    void randomise(std::mt19937_64& rng);
    // The output (before SCALE) for the side to move, and its hidden
    // activations when wanted.
    float forward(const Position& p, float* accumulators = nullptr) const;
    // The engine's integer network from these weights.
    void quantise(ChessNetwork& net) const;
    bool save(const std::string& file) const;
    // Reads the network of a checkpoint, checked as the trainer's --resume
    // checks it (its size that of its shape, every value a finite number);
    // false, with why set when given and this network as it was, when the
    // file is no such checkpoint.
    bool load(const std::string& file, std::string* why = nullptr);
};

// The inputs of a position for each viewer (side to move first), of the
// board mirrored left to right when flipBoard, with the inputs of each
// viewer mirrored by its king (Nnue::mirrorOf) when kingMirror.
int features(const Position& p, int (&out)[2][32], bool flipBoard = false, bool kingMirror = false);

// The output of a network in centipawns.
inline float centipawns(float output) {
    return output * float(Nnue::SCALE);
}

// One position's loss, and its gradient by weight in a network-shaped
// object (for tests: the gradient against finite differences).
float positionLoss(const Network& net, const Position& p, float lambda, float scale);
void positionGradient(const Network& net, const Position& p, float lambda, float scale, Network& gradient);

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
std::string usage();

// Trains as the options say; progress lines go to progress. False when the
// data cannot be read or holds nothing usable, or a file cannot be written.
bool run(const Options& options, std::ostream& progress);

// Compares a checkpoint's float output with the integer output of the
// engine's network on the first count positions of a data file: the largest
// and mean absolute difference in centipawns. False when a file cannot be
// read.
struct Agreement {
    uint64_t positions = 0;
    double maxDifference = 0;
    double meanDifference = 0;
};
bool verify(const std::string& checkpoint, const std::string& networkFile, const std::string& dataFile, uint64_t count,
            Agreement& agreement, std::string& error);

}  // namespace Train
