// Search limits: the time budget of a clock and the limit checks of the
// running search.
#include "search/time_limits.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>
#include <thread>

#include "base/logger.h"
#include "search/search_params.h"

void ChessSearchControl::start(const ChessSearchLimits& newLimits, bool ponder) {
    limits = newLimits;
    pondering = ponder;
    startedPondering = ponder;
    startTime = Timer::Clock::now();
    forceTimeCheck = false;
    // Cleared before the search thread runs, so that a "stop" that follows
    // at once is never lost.
    stop = false;
}

void ChessSearchControl::setupBudget(Side side, int moveOverhead, bool oversubscribed) {
    if (!pondering) searchCount++;
    maxDepth = std::clamp(limits.depth, 1, MAX_DEPTH);
    checkInterval = 4096;
    checkCounter = 0;
    if (limits.nodes < 4096) checkInterval = std::max<uint64_t>(limits.nodes, 1);

    timeLimit = limits.infinite ? ChessSearchLimits::NONE : limits.moveTime;
    softLimit = ChessSearchLimits::NONE;
    clockBudget = false;
    if (!limits.infinite && limits.usesClock()) {
        using namespace SearchParams;
        const int togo = std::min(limits.movesToGo, int(TimeMovesHorizon));
        const int64_t reserve = moveOverhead + int64_t(lagMs) * (togo > 0 ? togo : TimeMovesHorizon);
        const int64_t time = std::max<int64_t>(int64_t(limits.clockOf(side)) - reserve, 0);
        const int64_t increment = std::max(limits.increment[side], 0);
        const int64_t share = togo > 0 ? time / (togo + TimeMovesToGoMargin) : time * TimeSoftPerMille / 1000;
        // The increment only arrives after the move: never count on more
        // than the clock holds.
        const int64_t soft = std::min(share + increment * TimeIncrementPercent / 100, time);
        // With more threads than cores an iteration takes so long that one
        // begun before the soft limit nearly always runs into the hard one:
        // the soft limit then ends the search.
        const int64_t hard =
            std::min(oversubscribed ? soft : soft * TimeHardPercent / 100, time * TimeMaxShareOfClock / 100);
        const uint64_t hardLimit = uint64_t(std::max<int64_t>(hard, 1));
        if (hardLimit < timeLimit) {
            timeLimit = hardLimit;
            softLimit = uint64_t(std::max<int64_t>(std::min(soft, hard), 1));
            clockBudget = true;
        }
    }
    // Against a clock the time is read every 1024 nodes: at the slow nodes
    // of the checked (sanitizer) builds 4096 nodes last long enough to
    // overstep a short move time.
    if (timeLimit != ChessSearchLimits::NONE) checkInterval = std::min<uint64_t>(checkInterval, 1024);
    Logger::debug() << "search limits : time "
                    << (timeLimit == ChessSearchLimits::NONE ? std::string("none") : std::to_string(timeLimit) + " ms")
                    << (clockBudget ? " (soft " + std::to_string(softLimit) + " ms)" : std::string())
                    << ", depth " << maxDepth << ", nodes "
                    << (limits.hasNodeLimit() ? std::to_string(limits.nodes) : std::string("none")) << ", mate "
                    << limits.mate << ", moves to go " << limits.movesToGo << ", clock "
                    << (limits.usesClock() ? std::to_string(limits.clockOf(side)) : std::string("none")) << " + "
                    << limits.increment[side] << " ms, overhead " << moveOverhead << " ms, lag " << lagMs << " ms"
                    << (limits.infinite ? ", infinite" : "");
}

void ChessIterationClock::completed(int depth, ChessMove best, int score, double bestNodeShare) {
    // Iterations complete deeper each time, not always one ply deeper.
    assert(depth > lastDepth);
    stableIterations = !scores.empty() && best == lastBest
                           ? std::min(stableIterations + 1, int(SearchParams::TimeStableIterationsMax))
                           : 0;
    lastBest = best;
    lastDepth = depth;
    scores.push_back(score);
    bestShare = bestNodeShare;
}

double ChessIterationClock::stabilityFactor() const {
    using namespace SearchParams;
    return (TimeStabilityBase - TimeStabilityStep * stableIterations) / 100.0;
}

double ChessIterationClock::scoreDropFactor() const {
    using namespace SearchParams;
    if (!historyIsLongEnough()) return 1.0;
    const int drop = scores[scores.size() - 1 - size_t(TimeScoreDropSpan)] - scores.back();
    return std::clamp(TimeScoreDropPerCp * double(drop), double(TimeScoreDropMin), double(TimeScoreDropMax)) / 100.0;
}

double ChessIterationClock::nodeSpreadFactor() const {
    using namespace SearchParams;
    const double percent = TimeNodeSpreadSlope * (1.0 - bestShare) + TimeNodeSpreadOffset;
    return std::clamp(percent, double(TimeNodeSpreadMin), double(TimeNodeSpreadMax)) / 100.0;
}

bool ChessIterationClock::historyIsLongEnough() const {
    return scores.size() > size_t(SearchParams::TimeScoreDropSpan);
}

double ChessIterationClock::softLimitFactor() const {
    if (!historyIsLongEnough()) return 1.0;
    return stabilityFactor() * scoreDropFactor() * nodeSpreadFactor();
}

void ChessSearchControl::awaitFrontEnd() {
    waitingForFrontEnd = true;
    while (!stopRequested && (pondering || limits.isInfinite()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitingForFrontEnd = false;
    pondering = false;
    stop = true;
}

bool ChessSearchControl::checkLimitsNow(uint64_t totalNodes) {
    checkCounter = 0;
    forceTimeCheck = false;
    if (pondering) return true;
    const bool nodesLeft = !limits.hasNodeLimit() || totalNodes < limits.nodes;
    if (nodesLeft && !timeIsUp()) return true;
    stop = true;
    return false;
}

void ChessSearchControl::throttleNow(const ChessStrength& strength, uint64_t totalNodes) {
    const uint64_t elapsed = elapsedMs();
    if (totalNodes * 1000 / (elapsed + 1) > strength.speedLimit) {
        if (elapsed + 36 < timeLimit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        forceTimeCheck = true;
    }
}

void ChessSearchLimits::makeNodesSoft() {
    if (!hasNodeLimit()) return;
    const uint64_t factor = uint64_t(SearchParams::SoftNodesHardFactor);
    softNodes = nodes;
    nodes = nodes > NONE / factor ? NONE - 1 : nodes * factor;
}
