// Search limits: starting, stopping and pondering, the time budget of a
// clock, and the limit checks of the running search.
#include <algorithm>
#include <limits>

#include "base/logger.h"
#include "engine/engine.h"
#include "movegen/movegen.h"

uint64_t ChessEngine::elapsedMs() const {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - searchStartTime).count());
}

void ChessEngine::startSearch(bool ponder) {
    threads.waitEndSearch();
    if (threads.threads.empty()) return;
    ChessSearchThread* main = threads.threads[0];
    if (!main->created && !main->create()) {
        // Without a main search thread nothing can search: the front end
        // still gets a legal move.
        Logger::error() << "no search thread: answering without a search";
        ChessMoveSortList moves;
        ChessMoveGen::generateLegalMoves(board, moves, board.inCheck());
        notifyEndSearch(moves.end ? moves.entries[0].move : ChessMove(), ChessMove(), 0, 0, 0, 0);
        return;
    }
    pondering = ponder;
    stopRequested = false;
    prepareSearchStart();
    std::lock_guard<std::mutex> lock(main->mutex);
    main->startRequested = true;
    main->wakeUp.notify_all();
}

void ChessEngine::prepareSearchStart() {
    searchStartTime = Clock::now();
    forceTimeCheck = false;
    // Cleared before the search thread runs, so that a "stop" that follows
    // at once is never lost.
    threads.stop = false;
    for (ChessSearchThread* t : threads.threads) t->resetCounters();
}

void ChessEngine::chainSearch(bool ponder) {
    pondering = ponder;
    chainRequested = true;
}

bool ChessEngine::startChainedSearch() {
    if (!chainRequested.exchange(false)) return false;
    prepareSearchStart();
    // A stop asked for meanwhile ends the new search at once; it still runs,
    // so that its listeners see it end (a protocol takes back its ponder move).
    if (stopRequested) threads.stop = true;
    return true;
}

void ChessEngine::stopThinking() {
    stopRequested = true;
    threads.stop = true;
    forceTimeCheck = true;
    threads.waitEndSearch();
}

void ChessEngine::ponderHit() {
    if (!isSearching()) return;
    pondering.exchange(false);
    forceTimeCheck = true;
}

void ChessEngine::setupLimits() {
    if (!pondering) searchCount++;
    timeLimit = moveTime;
    maxDepth = 127;
    checkInterval = 4096;
    checkCounter = 0;
    switch (searchMode) {
        case MODE_DEPTH:
            maxDepth = depthLimit;
            break;
        case MODE_NODES:
            if (nodeLimit < 4096) checkInterval = std::max<uint64_t>(nodeLimit.load(), 1);
            break;
        case MODE_CLOCK: {
            const int s = board.side;
            const int64_t clock = std::max(clockTime[s].load(), 0);
            const int togo = movesToGo;
            const int64_t share = togo == 0 ? clock / 30 : clock / std::max(togo, 2);
            int64_t budget = share + clockIncrement[s];
            if (searchCount <= 9) budget = int64_t((2.0 - searchCount / 10.0) * double(budget));
            // Never plan to use more than the clock holds: the increment only
            // arrives after the move.
            const int64_t reserve = std::min<int64_t>(50, clock / 4);
            budget = std::min(budget, clock - reserve);
            timeLimit = uint64_t(std::max<int64_t>(budget, 1));
            break;
        }
        case MODE_INFINITE:
            timeLimit = std::numeric_limits<uint64_t>::max();
            break;
        default:
            break;
    }
    Logger::debug() << "search limits : mode " << searchMode << ", time " << timeLimit << " ms, depth " << maxDepth
                    << ", moves to go " << movesToGo << ", clock " << clockTime[board.side] << " + "
                    << clockIncrement[board.side] << " ms";
}

bool ChessEngine::checkSearchTime() {
    if (threads.stop.load(std::memory_order_relaxed)) return false;
    if (++checkCounter < checkInterval && !forceTimeCheck.load(std::memory_order_relaxed)) return true;
    checkCounter = 0;
    forceTimeCheck = false;
    if (pondering) return true;
    if (searchMode == MODE_DEPTH) return true;
    if (searchMode == MODE_NODES) {
        if (threads.totalNodes() >= nodeLimit) {
            threads.stop = true;
            return false;
        }
        return true;
    }
    if (elapsedMs() >= timeLimit) {
        threads.stop = true;
        return false;
    }
    return true;
}
