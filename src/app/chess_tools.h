#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "engine/engine.h"
#include "protocol/debug_commands.h"

class ChessModule;

// The developer tools of the command line. Each prepares the module's
// engine, runs, prints its report on standard output and returns false
// when it failed.
bool runPerftTool(ChessModule& module, PerftReport kind, int depth, const std::string& fen);
bool runTestSuite(ChessModule& module, int hashMb, int threads, bool byTime, int value, const std::string& fileName);
// The benchmark's report: the full one, or (Summary) a single last line
// "<nodes> nodes <speed> nps" that testing frameworks read.
enum class BenchmarkReport { Full, Summary };
bool runBenchmark(ChessModule& module, int hashMb, int threads, bool byTime, int value, const std::string& fileName,
                  BenchmarkReport report = BenchmarkReport::Full);
bool probeTablebasesTool(ChessModule& module, const std::string& fen);
bool probeBookTool(ChessModule& module, const std::string& fen);

// Whether move is one of the words of text (words separated by single spaces).
bool findMoveInString(const std::string& text, const std::string& move);

// The engine listener of the test suite and the benchmark: it keeps the
// result of the last search and prints every reported line unless quiet.
// It registers itself with the engine for its lifetime.
class ChessTools : public ChessEngineListener {
public:
    explicit ChessTools(ChessEngine& engine);
    ~ChessTools() override;
    ChessTools(const ChessTools&) = delete;
    ChessTools& operator=(const ChessTools&) = delete;

    // A score for the report lines: +M3 / -M2 for mates, +0.35 / -1.20 otherwise.
    static std::string scoreText(int score);
    // Short algebraic text of a move (Nbd2, R1e3, exd5, e8=Q, O-O-O, Kxf2)
    // given the pseudo-legal moves of its position; no check sign.
    static std::string shortMoveText(ChessMove move, const ChessMoveSortList& moves, int count);

    void onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponder, int depth, int seldepth,
                     unsigned long nodes, unsigned long timeMs) override;
    void onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY],
                       int pvLength, unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(ChessEngineNotifier&, unsigned long) override {}
    void onSendInfoDepth(ChessEngineNotifier&, int) override {}
    void onSearchRootMove(ChessEngineNotifier&, ChessMove, int) override {}
    void onSendInfoMessage(ChessEngineNotifier&, const std::string&) override {}

    ChessEngine& engine;

    // Result of the last search (from its end notification).
    uint64_t resultNodes = 0;
    uint64_t resultTime = 0;
    ChessMove resultMove;
    ChessMove resultPonder;
    int resultDepth = 0;
    int resultSeldepth = 0;
    bool quiet = false;
};

// Preparation shared by the tools.
namespace ToolSetup {

// The common start of the probe tools: a 1 MB table, one thread, a new game,
// then the FEN ("Bad FEN string !" on standard output and false when it is
// rejected).
bool prepareProbePosition(ChessModule& module, const std::string& fen);
// The tablebase and evaluation settings of the settings file for the test
// suite and the benchmark.
void applyTablebaseSettings(ChessModule& module);
// A depth (byTime false) or seconds per position (byTime true).
ChessSearchLimits searchLimit(bool byTime, int value);

}  // namespace ToolSetup
