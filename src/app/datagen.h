#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/training_files.h"

// The data generator: self-play games of the engine against itself, each
// searched move by a fixed node (or depth) budget, whose quiet positions are
// written with the search score and the game's result for the tuner and
// the network trainer.
//
// Output, one position a record, appended to the file: packed records of 32
// bytes behind a head (app/packed_record.h) for a file named .bin or with
// --format binary, else the text format of app/training_record.h, a line a
// position:
//     <FEN> | <score> | <result>
// score: centipawns from White's point of view; result: 1.0 (White won),
// 0.5 (draw) or 0.0 (Black won). A position is written when its side to move
// is not in check, the best move found is neither a capture nor a
// promotion, and its score is no mate or tablebase score. Beside the file,
// FILE.done lists the finished games (index and positions), so that a run
// stopped and started again with the same seed goes on with the games not
// yet played; a game stopped half-way is played again from its start. A
// game is in both files or in neither: its records are on the disk before
// its line in FILE.done is written, and a start cuts both files back to the
// games FILE.done lists whole.
struct DatagenOptions {
    std::string out;
    ChessDataFormat format = ChessDataFormat::Text;  // by out's name unless --format says
    uint64_t games = 0;      // games to finish (with positions 0: 1000)
    uint64_t positions = 0;  // or: play until this many positions are in the file
    // The budget of each search: 2500 soft nodes gave better networks than
    // 5000 from the same processor time (docs/strength-tests.md).
    uint64_t nodes = 2500;  // nodes of each search (0 with depth)
    bool softNodes = true;  // nodes is a soft limit: the iteration that reaches it is the last
    int depth = 0;           // or a fixed depth
    int threads = 1;         // games played at once
    uint64_t seed = 1;
    std::string openings;    // EPD/FEN or move-list lines; empty: the start position
    int randomPlies = 8;     // random legal moves played after the opening
    int hashMb = 16;         // table of each game
    std::string syzygy;      // tablebase folders; empty: the settings file's
    bool quiet = false;      // no progress lines
    std::string evalFile;    // a network file; empty: the built-in network
    bool useNetwork = true;  // false: the hand-written evaluation plays
};

// Reads "--out FILE --games N ..." (the words after "datagen"). False with
// error set when an option is unknown, lacks its value or has a bad one.
bool parseDatagenOptions(const std::vector<std::string>& args, DatagenOptions& options, std::string& error);
std::string datagenUsage();

// Plays the games and appends their positions to options.out; progress
// lines go to progress, errors to errors. False when the output cannot be
// written (a write failing stops the run) or the openings cannot be read.
bool runDatagen(const DatagenOptions& options, const std::string& syzygyPath, std::ostream& progress,
                std::ostream& errors);

// OpenBench's DATAGEN openings, as its client asks for them:
//     velmor "genfens N seed S book None|FILE [plies K]" "quit"
// N starting positions, each K random plies (8 from the start position, 4
// after a line of the book) past the start position or a random book line,
// the same for the same seed: the openings datagen's games 0..N-1 of seed S
// start from. None is a position without a legal move, over by a rule, or
// scored beyond 4 pawns by a short search.
struct GenfensRequest {
    uint64_t count = 0;
    uint64_t seed = 0;
    std::string book;      // empty: the start position
    int randomPlies = -1;  // -1: 8, or 4 with a book
};

// Reads the words after "genfens"; false with error set when they are not
// understood.
bool parseGenfens(const std::vector<std::string>& words, GenfensRequest& request, std::string& error);
// Prints "info string genfens <FEN>" for each opening; a problem is printed
// as "info string error: ..." (which OpenBench's client does not take for an
// opening) and returns false.
bool runGenfens(const GenfensRequest& request, std::ostream& out);
