// Search limits: the time budget of a clock and the limit checks of the
// running search.
#include "search/time_limits.h"

#include <algorithm>
#include <limits>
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
    using Mode = ChessSearchLimits::Mode;
    if (!pondering) searchCount++;
    timeLimit = limits.moveTime;
    maxDepth = MAX_DEPTH;
    checkInterval = 4096;
    checkCounter = 0;
    switch (limits.mode) {
        case Mode::Depth:
            maxDepth = limits.depth;
            break;
        case Mode::Nodes:
            if (limits.nodes < 4096) checkInterval = std::max<uint64_t>(limits.nodes, 1);
            break;
        case Mode::Clock: {
            const int64_t clock = std::max<int64_t>(int64_t(limits.clock[side]) - moveOverhead, 0);
            const int togo = limits.movesToGo;
            const int64_t share = togo == 0 ? clock / 30 : clock / std::max(togo, 2);
            int64_t budget = share + limits.increment[side];
            if (searchCount <= 9) budget = int64_t((2.0 - searchCount / 10.0) * double(budget));
            // Never plan to use more than the clock holds: the increment only
            // arrives after the move.
            const int64_t reserve = std::min<int64_t>(50, clock / 4);
            budget = std::min(budget, clock - reserve);
            timeLimit = uint64_t(std::max<int64_t>(budget, 1));
            break;
        }
        case Mode::Infinite:
            timeLimit = std::numeric_limits<uint64_t>::max();
            break;
        case Mode::MoveTime:
            break;
    }
    Logger::debug() << "search limits : mode " << int(limits.mode) << ", time " << timeLimit << " ms, depth "
                    << maxDepth << ", moves to go " << limits.movesToGo << ", clock " << limits.clock[side] << " + "
                    << limits.increment[side] << " ms, overhead " << moveOverhead << " ms";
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
    switch (limits.mode) {
        case ChessSearchLimits::Mode::Depth:
            return true;
        case ChessSearchLimits::Mode::Nodes:
            if (totalNodes < limits.nodes) return true;
            break;
        default:
            if (elapsedMs() < timeLimit) return true;
            break;
    }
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
