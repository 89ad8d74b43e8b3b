#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The evaluation tuner (Texel's method), "velmor-train tune": reads the
// data generator's positions (a training file of either format, see
// app/training_files.h), records each position's parameter uses once
// with the trace evaluation, then fits every used parameter by gradient
// descent (Adam, mini-batches) on the squared error between the sigmoid of
// the evaluation and a target that blends the game's result with the
// sigmoid of the search score. The sigmoid's scale K is first fitted to the
// results with the starting values and then kept. The held-out positions
// are those of the records ChessHeldOut holds out, as in the network
// trainer.
//
// Writes the tuned values as the source file the build includes for the
// defaults (eval_defaults.inc format, with how they were made in its head
// comment) and, beside it (FILE.personality), the personality keys with
// the tuned values.
struct TuneOptions {
    std::string data;
    std::string out;
    int epochs = 100;
    int threads = 1;
    double heldOutPercent = 10;
    double lambda = 0.5;        // weight of the game result in the target (the rest: the search score)
    double learningRate = 1.0;  // Adam's first step in centipawns, falling linearly to a tenth
    int batchSize = 16384;
    uint64_t minUses = 100;          // parameters used in fewer training positions stay as they are
    uint64_t limit = 0;              // read at most this many records (0: all; --limit takes 1 and up)
    uint64_t seed = 1;               // which blocks of positions are held out
    std::vector<std::string> reset;  // terms that start from 0 (a new term learnt from scratch)
    std::vector<std::string> only;   // when given, the only terms tuned (the others keep their values)
    bool quiet = false;
    std::string commandLine;  // for the head comment of the output
};

bool parseTuneOptions(const std::vector<std::string>& args, TuneOptions& options, std::string& error);
std::string tuneUsage();

// Runs the tuner; progress lines (loss by epoch) go to progress, errors and
// the lines skipped (with their numbers) to errors. False when the data
// cannot be read or holds no usable position, or the output cannot be
// written.
bool runTuner(const TuneOptions& options, std::ostream& progress, std::ostream& errors);

// The records of options.data (numbered from 0 in the order read, bad lines
// not counted) whose positions the tuner trains on and holds out; positions
// an endgame rule scores are in neither. False (with the reason on errors)
// when the data cannot be read or holds no usable position.
struct TuneSplit {
    std::vector<uint64_t> training, heldOut;
};
bool tuneSplit(const TuneOptions& options, TuneSplit& split, std::ostream& errors);
