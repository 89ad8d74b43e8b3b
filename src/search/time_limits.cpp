// Search limits: the time budget of a clock and the limit checks of the
// running search.
#include "search/time_limits.h"

#include <algorithm>
#include <limits>
#include <string>
#include <thread>

#include "base/logger.h"

void ChessSearchControl::start(const ChessSearchLimits& newLimits, bool ponder) {
    limits = newLimits;
    pondering = ponder;
    startTime = Timer::Clock::now();
    forceTimeCheck = false;
    // Cleared before the search thread runs, so that a "stop" that follows
    // at once is never lost.
    stop = false;
}

void ChessSearchControl::setupBudget(Side side, int moveOverhead) {
    if (!pondering) searchCount++;
    maxDepth = std::clamp(limits.depth, 1, MAX_DEPTH);
    checkInterval = 4096;
    checkCounter = 0;
    if (limits.nodes < 4096) checkInterval = std::max<uint64_t>(limits.nodes, 1);

    timeLimit = limits.infinite ? ChessSearchLimits::NONE : limits.moveTime;
    clockBudget = false;
    if (!limits.infinite && limits.usesClock()) {
        const int64_t clock = std::max<int64_t>(int64_t(limits.clockOf(side)) - moveOverhead, 0);
        const int togo = limits.movesToGo;
        const int64_t share = togo <= 0 ? clock / 30 : clock / std::max(togo, 2);
        int64_t budget = share + std::max(limits.increment[side], 0);
        if (searchCount <= 9) budget = int64_t((2.0 - searchCount / 10.0) * double(budget));
        // Never plan to use more than the clock holds: the increment only
        // arrives after the move.
        const int64_t reserve = std::min<int64_t>(50, clock / 4);
        budget = std::min(budget, clock - reserve);
        const uint64_t clockLimit = uint64_t(std::max<int64_t>(budget, 1));
        if (clockLimit < timeLimit) {
            timeLimit = clockLimit;
            clockBudget = true;
        }
    }
    Logger::debug() << "search limits : time "
                    << (timeLimit == ChessSearchLimits::NONE ? std::string("none") : std::to_string(timeLimit) + " ms")
                    << ", depth " << maxDepth << ", nodes "
                    << (limits.hasNodeLimit() ? std::to_string(limits.nodes) : std::string("none")) << ", mate "
                    << limits.mate << ", moves to go " << limits.movesToGo << ", clock "
                    << (limits.usesClock() ? std::to_string(limits.clockOf(side)) : std::string("none")) << " + "
                    << limits.increment[side] << " ms, overhead " << moveOverhead << " ms"
                    << (limits.infinite ? ", infinite" : "");
}

void ChessSearchControl::awaitFrontEnd() {
    while (!stopRequested && (pondering || limits.isInfinite()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pondering = false;
    stop = true;
}

bool ChessSearchControl::checkLimitsNow(uint64_t totalNodes) {
    checkCounter = 0;
    forceTimeCheck = false;
    if (pondering) return true;
    const bool nodesLeft = !limits.hasNodeLimit() || totalNodes < limits.nodes;
    const bool timeLeft = timeLimit == ChessSearchLimits::NONE || elapsedMs() < timeLimit;
    if (nodesLeft && timeLeft) return true;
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
