/*
 * Connects the command-line tools to the engine's notifications. While a ChessTools object lives,
 * the end of a search copies its figures into public fields, and each reported line is formatted
 * for the console and the log. A tool therefore starts a search, waits for its end and then reads
 * the fields, which the next search overwrites. The ToolSetup functions prepare the engine
 * beforehand: position, tablebase and evaluation settings, and search limits.
 */
#include "app/chess_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "base/logger.h"
#include "base/score.h"
#include "base/text.h"
#include "base/timer.h"
#include "protocol/module.h"

// Only a reference is kept and the destructor uses it to unregister, so the engine must outlive
// this object.
ChessTools::ChessTools(ChessEngine& engine) : engine(engine) {
    engine.registerListener(this);
}

ChessTools::~ChessTools() {
    engine.unregisterListener(this);
}

// For mates the sign comes from score and the distance is made positive, so it is never signed
// twice. Otherwise hundredths become units: 35 gives +0.35, 0 gives +0.00, and -120 gets its minus
// from the number format.
std::string ChessTools::scoreText(int score) {
    if (Score::isMate(score)) return (score > 0 ? "+M" : "-M") + std::to_string(std::abs(Score::movesToMate(score)));
    char text[32];
    std::snprintf(text, sizeof text, "%s%.2f", score >= 0 ? "+" : "", score / 100.0);
    return text;
}

void ChessTools::onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponder, int depth, int seldepth,
                             unsigned long nodesSearched, unsigned long timeMs) {
    resultMove = best;
    resultPonder = ponder;
    resultDepth = depth;
    resultSeldepth = seldepth;
    resultNodes = nodesSearched;
    resultTime = timeMs;
}

void ChessTools::onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY],
                               int pvLength, unsigned long nodesSearched, unsigned long timeMs, int seldepth, int bound,
                               unsigned long) {
    // Quiet silences the log as well as the console, since both are written at the end of this
    // method.
    if (quiet) return;
    // Indexed by bound: 1 adds a minus and 2 a plus after the depths; any value outside 0 to 2
    // falls back to the blank.
    static const char charBound[3] = {' ', '-', '+'};
    std::ostringstream line;
    if (multipv < 2) {
        const std::string column =
            std::to_string(depth) + "/" + std::to_string(seldepth) + charBound[bound >= 0 && bound < 3 ? bound : 0];
        line << std::setw(8) << column << ' ';
    }
    line << Timer::timeToString(timeMs) << ' ' << std::setw(16) << formatNumber(nodesSearched) << ' ' << std::setw(14)
         << formatNumber(uint64_t(nodesSearched) * 1000 / (timeMs + 1)) << ' ' << std::setw(8) << scoreText(score)
         << "  ";
    for (int i = 0; i < pvLength; i++) line << pv[i].text() << ' ';
    std::cout << line.str() << std::endl;
    Logger::info() << line.str();
}

namespace ToolSetup {

bool prepareProbePosition(ChessModule& module, const std::string& fen) {
    ChessEngine& engine = module.engine;
    engine.init(1);
    engine.setThreadCount(1);
    engine.newGame();
    std::string error;
    if (!engine.setFENPosition(fen, &error)) {
        std::cout << "Bad FEN string ! " << error << std::endl;
        return false;
    }
    return true;
}

void applyTablebaseSettings(ChessModule& module) {
    ChessEngine& engine = module.engine;
    engine.setSyzygy50MoveRule(module.options.byKey("Syzygy50MoveRule").isOn());
    engine.setSyzygyProbeDepth(module.setting("SyzygyProbeDepth"));
    engine.setSyzygyProbeLimit(module.setting("SyzygyProbeLimit"));
    const std::string& path = module.settingText("SyzygyPath");
    if (path != "<empty>") module.loadTablebases(path);
    // A failure here is only a warning, and the tool carries on.
    if (!module.applyEvaluationSettings())
        std::cerr << "EvalFile " << module.settingText("EvalFile")
                  << " cannot be used: the built-in network evaluates\n";
}

// Negative seconds become 0 before the cast, which would otherwise wrap them to a huge time; 5
// seconds give 5000 ms. Depths are forced into 1 to MAX_DEPTH, so 0 searches to depth 1.
ChessSearchLimits searchLimit(bool byTime, int value) {
    ChessSearchLimits limits;
    if (byTime)
        limits.moveTime = value < 0 ? 0 : uint64_t(value) * 1000;
    else
        limits.depth = std::clamp(value, 1, MAX_DEPTH);
    return limits;
}

}  // namespace ToolSetup
