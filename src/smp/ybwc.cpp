#include "smp/ybwc.h"

#include "base/logger.h"
#include "base/timer.h"

using Timer::Clock;

void ChessSearchThreadYBWC::func() {
    if (index == 0)
        mainLoop();
    else
        runChild(nullptr);
}

bool ChessSearchThreadYBWC::cutoff() const {
    for (const ChessSplitPoint* sp = activeSplitPoint.load(std::memory_order_relaxed); sp; sp = sp->parent)
        if (sp->cutoffFlag.load(std::memory_order_relaxed)) return true;
    return false;
}

bool ChessSearchThreadYBWC::isAvailable(const ChessSearchThread* master) const {
    if (!created || searching) return false;
    const int count = splitPointCount.load();
    if (count == 0) return true;
    // A master may only help threads that are helping it.
    return (splitPoints[count - 1].childMask.load() >> master->index) & 1;
}

bool ChessSearchThreadYBWC::worthSplitting(int depth) const {
    if (list.threads.size() < 2 || depth <= list.context.settings.minSplitDepth || !canSplit()) return false;
    for (const ChessSearchThread* t : list.threads)
        if (t != this && t->isAvailable(this)) return true;
    return false;
}

ChessSearchResult ChessSearchThreadYBWC::searchRoot(const ChessSearchPosition& position, ChessRootMoves& root,
                                                    bool checkNodeLimit) {
    for (ChessSearchThread* t : list.threads) {
        auto* thread = static_cast<ChessSearchThreadYBWC*>(t);
        thread->splitsOpened = thread->splitsJoined = thread->workMicroseconds = thread->waitMicroseconds = 0;
    }
    const Clock::time_point start = Clock::now();
    {
        ChessSearch search(list.context, *this, checkNodeLimit, *position.board, position.keys, position.keyCount);
        search.startSearch(root);
    }
    if (list.threads.size() > 1 && Logger::gLog.isEnabled(Logger::Level::Debug)) {
        // The helpers' share of the time at work, and how long masters
        // waited for helpers to leave their split points.
        const uint64_t elapsed = std::max<uint64_t>(Timer::elapsedUs(start), 1);
        uint64_t opened = 0, joined = 0, work = 0, wait = 0;
        for (const ChessSearchThread* t : list.threads) {
            const auto* thread = static_cast<const ChessSearchThreadYBWC*>(t);
            opened += thread->splitsOpened;
            wait += thread->waitMicroseconds;
            if (thread != this) {
                joined += thread->splitsJoined;
                work += thread->workMicroseconds;
            }
        }
        Logger::debug() << "ybwc : " << opened << " splits, " << joined << " joined, helpers busy "
                        << work * 100 / (elapsed * (list.threads.size() - 1)) << " %, masters waited " << wait / 1000
                        << " ms of " << elapsed / 1000 << " ms";
    }
    return result;
}

void ChessSearchThreadYBWC::runChild(ChessSearchSplitPoint* own) {
    if (own) workAtSplitPoint();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (own) {
                // A master waits for its helpers, or helps one of them meanwhile.
                const Clock::time_point start = Clock::now();
                wakeUp.wait(lock, [&] { return own->childMask.load() == 0 || searching.load() || exitFlag.load(); });
                waitMicroseconds += Timer::elapsedUs(start);
                if (own->childMask.load() == 0 || exitFlag) return;
            } else {
                wakeUp.wait(lock, [&] { return searching.load() || exitFlag.load(); });
                if (exitFlag) return;
            }
        }
        workAtSplitPoint();
    }
}

void ChessSearchThreadYBWC::workAtSplitPoint() {
    ChessSearchSplitPoint* sp;
    {
        std::lock_guard<std::mutex> lock(list.mutex);
        sp = activeSplitPoint.load();
    }
    // Work at a split point inside the thread's own one is already timed.
    const bool nested = splitPointCount.load() > 0;
    const Clock::time_point start = Clock::now();
    ChessSearch::helpAtSplitPoint(list.context, *this, *sp);
    if (!nested) workMicroseconds += Timer::elapsedUs(start);
    splitsJoined++;

    // Leave the split point. A master stays at its own split point; a helper
    // returns to its newest own one, if any. This is done before searching
    // is cleared, after which a new assignment may come.
    std::lock_guard<std::mutex> lock(sp->mutex);
    ChessSearchThreadYBWC* master = sp->master;
    if (this != master) {
        const int own = splitPointCount.load();
        activeSplitPoint = own > 0 ? &splitPoints[own - 1] : nullptr;
    }
    searching = false;
    sp->childMask.fetch_and(~(1ULL << index));
    if (this != master && sp->childMask.load() == 0) {
        std::lock_guard<std::mutex> masterLock(master->mutex);
        master->wakeUp.notify_all();
    }
}

void ChessSearchThreadYBWC::split(ChessSearch& search, ChessSearchNode& node) {
    ChessSearchSplitPoint& sp = splitPoints[splitPointCount.load()];
    sp.parent = activeSplitPoint.load();
    sp.master = this;
    sp.owner = &search;
    sp.node = &node;
    sp.cutoffFlag = false;
    sp.movesTaken = node.movesTaken;
    sp.bestMove = node.bestMove.data;
    sp.bestScore = node.bestScore;
    sp.childMask = 1ULL << index;

    {
        std::lock_guard<std::mutex> listLock(list.mutex);
        std::lock_guard<std::mutex> spLock(sp.mutex);
        // The master is busy with this node until it has done its share: no
        // other split point may claim it before.
        searching = true;
        activeSplitPoint = &sp;
        splitPointCount++;
        splitsOpened++;
        for (ChessSearchThread* t : list.threads) {
            if (t == this || !t->isAvailable(this)) continue;
            auto* helper = static_cast<ChessSearchThreadYBWC*>(t);
            sp.childMask.fetch_or(1ULL << helper->index);
            helper->activeSplitPoint = &sp;
            std::lock_guard<std::mutex> helperLock(helper->mutex);
            helper->searching = true;
            helper->wakeUp.notify_all();
        }
    }

    runChild(&sp);

    std::lock_guard<std::mutex> listLock(list.mutex);
    std::lock_guard<std::mutex> spLock(sp.mutex);
    searching = true;
    splitPointCount--;
    activeSplitPoint = static_cast<ChessSearchSplitPoint*>(sp.parent);
    node.bestScore = sp.bestScore;
    node.bestMove = ChessMove(sp.bestMove.load());
}
