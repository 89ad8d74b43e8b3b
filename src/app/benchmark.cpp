// The benchmark: search speed over a fixed list of positions (or a file).
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/chess_tools.h"
#include "base/logger.h"
#include "base/text.h"
#include "base/timer.h"
#include "board/fen.h"
#include "protocol/module.h"

namespace {

// Successive positions of one game, Black to move in each.
const char* const benchmarkPositions[24] = {
    "r2qkbnr/ppp2p1p/2n5/3P4/2BP1pb1/2N2p2/PPPQ2PP/R1B2RK1 b kq -  ",
    "r2qkbnr/ppp2p1p/8/nB1P4/3P1pb1/2N2p2/PPPQ2PP/R1B2RK1 b kq - ",
    "r2qkbnr/pp3p1p/2p5/nB1P4/3P1Qb1/2N2p2/PPP3PP/R1B2RK1 b kq - ",
    "r2qkb1r/pp3p1p/2p2n2/nB1P4/3P1Qb1/2N2p2/PPP3PP/R1B1R1K1 b kq - ",
    "r2q1b1r/pp1k1p1p/2P2n2/nB6/3P1Qb1/2N2p2/PPP3PP/R1B1R1K1 b - - ",
    "r2q1b1r/p2k1p1p/2p2n2/nB6/3PNQb1/5p2/PPP3PP/R1B1R1K1 b - - ",
    "r2q1b1r/p2k1p1p/2p5/nB6/3Pn1Q1/5p2/PPP3PP/R1B1R1K1 b - - ",
    "r2q1b1r/p1k2p1p/2p5/nB6/3PR1Q1/5p2/PPP3PP/R1B3K1 b - - ",
    "r2q1b1r/p1k2p1p/8/np6/3PR3/5Q2/PPP3PP/R1B3K1 b - - ",
    "r4b1r/p1kq1p1p/8/np6/3P1R2/5Q2/PPP3PP/R1B3K1 b - - ",
    "r6r/p1kqbR1p/8/np6/3P4/5Q2/PPP3PP/R1B3K1 b - - ",
    "5r1r/p1kqbR1p/8/np6/3P1B2/5Q2/PPP3PP/R5K1 b - - ",
    "5r1r/p2qbR1p/1k6/np2B3/3P4/5Q2/PPP3PP/R5K1 b - - ",
    "5rr1/p2qbR1p/1k6/np2B3/3P4/2P2Q2/PP4PP/R5K1 b - - ",
    "5rr1/p2qbR1p/1kn5/1p2B3/3P4/2P2Q2/PP4PP/4R1K1 b - - ",
    "4qRr1/p3b2p/1kn5/1p2B3/3P4/2P2Q2/PP4PP/4R1K1 b - - ",
    "5qr1/p3b2p/1kn5/1p1QB3/3P4/2P5/PP4PP/4R1K1 b - - ",
    "5q2/p3b2p/1kn5/1p1QB1r1/P2P4/2P5/1P4PP/4R1K1 b - - ",
    "5q2/p3b2p/1kn5/3QB1r1/p1PP4/8/1P4PP/4R1K1 b - - ",
    "5q2/p3b2p/1k6/3QR1r1/p1PP4/8/1P4PP/6K1 b - - ",
    "5q2/p3b2p/1k6/4Q3/p1PP4/8/1P4PP/6K1 b - - ",
    "3q4/p3b2p/1k6/2P1Q3/p2P4/8/1P4PP/6K1 b - - ",
    "3q4/p3b2p/8/1kP5/p2P4/8/1P2Q1PP/6K1 b - - ",
    "3q4/p3b2p/8/2P5/pk1P4/3Q4/1P4PP/6K1 b - - ",
};

}  // namespace

// Searches the positions one after another under the same limits, adds up what the listener
// recorded for each and prints the totals. The result is false only when not a single position
// could be set up.
bool runBenchmark(ChessModule& module, int hashMb, int threads, bool byTime, int value, const std::string& fileName,
                  BenchmarkReport report) {
    const bool full = report == BenchmarkReport::Full;
    ChessEngine& engine = module.engine;
    std::vector<std::string> positions;
    // When loading fails, assign replaces whatever the list holds with the built-in positions, so
    // a file that cannot be loaded does not stop the run.
    if (!ChessFENParser::load(fileName, positions)) positions.assign(benchmarkPositions, benchmarkPositions + 24);

    // Must exist before the first search: its constructor registers it with the engine, and its
    // result fields are the only source of the figures below.
    ChessTools tools(engine);
    engine.init(hashMb);
    engine.setThreadCount(threads);
    engine.setMinSplitDepth(module.setting("MinSplitDepth"));
    engine.newGame();
    ToolSetup::applyTablebaseSettings(module);
    // value means seconds per position when byTime is set and a depth otherwise; searchLimit does
    // the conversion once for the whole run.
    const ChessSearchLimits limits = ToolSetup::searchLimit(byTime, value);
    tools.quiet = true;
    engine.setReportAllLines(true);

    uint64_t nodeTotal = 0, timeTotal = 0;
    // The minimum starts high and the maximum at 0, so the first finished search replaces them.
    int depthSum = 0, depthMin = MAX_PLY, depthMax = 0, searched = 0;
    const size_t n = positions.size();
    for (size_t k = 0; k < n; k++) {
        if (full) std::cout << "Position " << k + 1 << " / " << n << std::endl;
        std::string error;
        // A rejected position is logged and skipped. It does not count in searched, so the average
        // depth covers only positions that were really searched.
        if (!engine.setEPDPosition(positions[k], &error)) {
            Logger::warning() << "bad FEN : " << positions[k] << ": " << error;
            continue;
        }
        // The built-in positions follow each other in one game, so entries left by one search
        // could help the next; clearing keeps each measurement independent.
        engine.clearHash();
        engine.startSearch(limits, false);
        // The tools fields are filled by the end-of-search notification. Reading them before this
        // wait could pick up the previous position's figures.
        engine.waitEndSearch();
        nodeTotal += tools.resultNodes;
        timeTotal += tools.resultTime;
        depthSum += tools.resultDepth;
        depthMin = std::min(depthMin, tools.resultDepth);
        depthMax = std::max(depthMax, tools.resultDepth);
        searched++;
    }
    engine.setReportAllLines(false);
    tools.quiet = false;
    // This return also protects the division by searched just below.
    if (searched == 0) {
        std::cout << (full ? "\n" : "") << "No position to search: " << fileName << " holds no position that can be set up" << std::endl;
        return false;
    }
    // Integer division drops the fraction: depths 12, 12 and 13 add up to 37 and give 12.
    const int average = depthSum / searched;
    // Times are in milliseconds, hence the factor 1000; the added 1 avoids dividing by zero on
    // very short runs. 3000000 nodes in 1999 ms give 3000000000 / 2000 = 1500000 nodes per second.
    const uint64_t speed = nodeTotal * 1000 / (timeTotal + 1);
    if (!full) {
        std::cout << nodeTotal << " nodes " << speed << " nps" << std::endl;
        return true;
    }

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", timeTotal / 1000.0);
    // This is the sum of the search times reported by the engine, so setting up positions and
    // clearing the table between searches are not added.
    std::cout << "\nTime : " << seconds << " s (" << Timer::timeToString(timeTotal) << ")\n";
    std::cout << "Nodes : " << formatNumber(nodeTotal) << "\n";
    std::cout << "Average speed : " << formatNumber(speed) << " nodes/s";
    if (byTime)
        std::cout << "\nAverage depth = " << average << ", min = " << depthMin << ", max = " << depthMax << "\n";
    else
        std::cout << "\n";
    std::cout << "Hash table size : " << hashMb << " Mb\n";
    if (byTime)
        std::cout << "Search time : " << value << " s\n";
    else
        std::cout << "Search depth : " << value << "\n";
    std::cout << "Number of threads : " << threads << "\n" << std::flush;
    return true;
}
