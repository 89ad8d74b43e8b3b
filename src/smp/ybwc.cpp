#include "smp/ybwc.h"

#include <algorithm>
#include <bit>
#include <thread>

#include "base/logger.h"
#include "base/timer.h"

using Timer::Clock;

void ChessSearchThreadYBWC::func() {
    if (index == 0)
        mainLoop();
    else
        runChild(nullptr);
}

void ChessSearchThreadYBWC::setSpinning(bool on) {
    for (ChessSearchThread* t : list.threads) {
        auto* thread = static_cast<ChessSearchThreadYBWC*>(t);
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->spinning.store(on, std::memory_order_release);
        thread->wakeUp.notify_all();
    }
}

bool ChessSearchThreadYBWC::cutoff() const {
    for (const ChessSplitPoint* sp = activeSplitPoint.load(std::memory_order_relaxed); sp;
         sp = sp->parent.load(std::memory_order_relaxed))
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
        thread->splitsOpened = thread->splitsJoined = thread->lateJoins = 0;
        thread->workMicroseconds = thread->waitMicroseconds = 0;
    }
    const Clock::time_point start = Clock::now();
    setSpinning(true);
    {
        ChessSearch search(list.context, *this, checkNodeLimit, *position.board, position.keys, position.keyCount);
        search.startSearch(root);
    }
    setSpinning(false);
    if (list.threads.size() > 1 && Logger::gLog.isEnabled(Logger::Level::Debug)) {
        // The helpers' share of the time at work, and how long masters
        // waited for helpers to leave their split points.
        const uint64_t elapsed = std::max<uint64_t>(Timer::elapsedUs(start), 1);
        uint64_t opened = 0, joined = 0, late = 0, work = 0, wait = 0;
        for (const ChessSearchThread* t : list.threads) {
            const auto* thread = static_cast<const ChessSearchThreadYBWC*>(t);
            opened += thread->splitsOpened;
            wait += thread->waitMicroseconds;
            if (thread != this) {
                joined += thread->splitsJoined;
                late += thread->lateJoins;
                work += thread->workMicroseconds;
            }
        }
        Logger::debug() << "ybwc : " << opened << " splits, " << joined << " joined (" << late << " late), helpers busy "
                        << work * 100 / (elapsed * (list.threads.size() - 1)) << " %, masters waited " << wait / 1000
                        << " ms of " << elapsed / 1000 << " ms";
    }
    return result;
}

template <typename Ready>
void ChessSearchThreadYBWC::waitUntil(Ready ready) {
    // While a search runs the thread spins: a split point's call or the last
    // helper's leaving is seen at once. Waking a sleeping thread takes tens
    // of microseconds to milliseconds, and a master waits for the slowest of
    // its helpers at every split point: with 8 threads asleep between their
    // split points the search was slower than with 4. Between short bursts
    // the thread looks for a split point to join, and yields the processor
    // (for more threads than cores).
    while (spinning.load(std::memory_order_acquire)) {
        for (int i = 0; i < 64; i++) {
            if (ready()) return;
            cpuRelax();
        }
        if (joinSplitPoint()) return;
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex);
    wakeUp.wait(lock, [&] { return ready() || spinning.load(); });
}

void ChessSearchThreadYBWC::runChild(ChessSearchSplitPoint* own) {
    if (own) workAtSplitPoint();
    for (;;) {
        // A master waits for its helpers, or helps one of them meanwhile; a
        // helper waits for a split point.
        const Clock::time_point start = Clock::now();
        const auto ready = [&] {
            return searching.load() || exitFlag.load() || (own && own->childMask.load() == 0);
        };
        while (!ready()) waitUntil(ready);
        if (own) waitMicroseconds += Timer::elapsedUs(start);
        if (exitFlag || (own && own->childMask.load() == 0)) return;
        workAtSplitPoint();
    }
}

bool ChessSearchThreadYBWC::joinSplitPoint() {
    // A master waiting for its helpers joins only below its own split
    // point: elsewhere it would take up work that keeps it from its own node
    // when the helpers are done, or work it has already begun lower on its
    // stack (a split point it helps at and has split under), whose count of
    // threads its leaving would then upset.
    const int own = splitPointCount.load();
    const ChessSplitPoint* ownNewest = own > 0 ? &splitPoints[own - 1] : nullptr;
    const auto fits = [&](const ChessSearchSplitPoint& sp) {
        if (!sp.open.load(std::memory_order_relaxed) ||
            std::popcount(sp.childMask.load(std::memory_order_relaxed)) >= MAX_THREADS_PER_SPLIT_POINT)
            return false;
        if (!ownNewest) return true;
        const ChessSplitPoint* p = sp.parent.load(std::memory_order_relaxed);
        while (p && p != ownNewest) p = p->parent.load(std::memory_order_relaxed);
        return p != nullptr;
    };
    // The split point of the greatest depth that fits, looked for without
    // locks; then checked again under them.
    ChessSearchSplitPoint* best = nullptr;
    int bestDepth = 0;
    for (ChessSearchThread* t : list.threads) {
        if (t == this || !isAvailable(t)) continue;
        auto* master = static_cast<ChessSearchThreadYBWC*>(t);
        const int count = std::min(master->splitPointCount.load(std::memory_order_acquire), MAX_SPLIT_POINTS);
        for (int i = 0; i < count; i++) {
            ChessSearchSplitPoint& sp = master->splitPoints[i];
            const int depth = sp.depth.load(std::memory_order_relaxed);
            if (depth > bestDepth && fits(sp)) {
                best = &sp;
                bestDepth = depth;
            }
        }
    }
    if (!best) return false;
    std::lock_guard<SpinLock> listLock(list.splitLock);
    if (searching) return true;  // called meanwhile
    std::lock_guard<SpinLock> spLock(best->mutex);
    if (best->childMask == 0 || !fits(*best) || !isAvailable(best->master)) return false;
    best->childMask.fetch_or(1ULL << index);
    activeSplitPoint = best;
    searching = true;
    lateJoins++;
    return true;
}

void ChessSearchThreadYBWC::workAtSplitPoint() {
    ChessSearchSplitPoint* sp = activeSplitPoint.load();
    // Work at a split point inside the thread's own one is already timed.
    const bool nested = splitPointCount.load() > 0;
    const Clock::time_point start = Clock::now();
    ChessSearch::helpAtSplitPoint(list.context, *this, *sp);
    if (!nested) workMicroseconds += Timer::elapsedUs(start);
    splitsJoined++;

    // Leave the split point. A master stays at its own split point; a helper
    // returns to its newest own one, if any. This is done before searching
    // is cleared, after which a new assignment may come.
    std::lock_guard<SpinLock> lock(sp->mutex);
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
    {
        // Set up and opened under the locks that joining threads take, so
        // that none sees the split point half made.
        std::lock_guard<SpinLock> listLock(list.splitLock);
        std::lock_guard<SpinLock> spLock(sp.mutex);
        sp.parent = activeSplitPoint.load();
        sp.master = this;
        sp.owner = &search;
        sp.node = &node;
        sp.depth = node.depth;
        sp.cutoffFlag = false;
        sp.movesTaken = node.movesTaken;
        sp.bestMove = node.bestMove.data;
        sp.bestScore = node.bestScore;
        sp.childMask = 1ULL << index;
        sp.open = true;
        // The master is busy with this node until it has done its share: no
        // other split point may claim it before.
        searching = true;
        activeSplitPoint = &sp;
        splitPointCount++;
        splitsOpened++;
        int taken = 1;
        for (ChessSearchThread* t : list.threads) {
            if (taken >= MAX_THREADS_PER_SPLIT_POINT) break;
            if (t == this || !t->isAvailable(this)) continue;
            auto* helper = static_cast<ChessSearchThreadYBWC*>(t);
            sp.childMask.fetch_or(1ULL << helper->index);
            taken++;
            helper->activeSplitPoint = &sp;
            std::lock_guard<std::mutex> helperLock(helper->mutex);
            helper->searching = true;
            helper->wakeUp.notify_all();
        }
    }

    runChild(&sp);

    std::lock_guard<SpinLock> listLock(list.splitLock);
    std::lock_guard<SpinLock> spLock(sp.mutex);
    sp.open = false;
    searching = true;
    splitPointCount--;
    activeSplitPoint = static_cast<ChessSearchSplitPoint*>(sp.parent.load());
    node.bestScore = sp.bestScore;
    node.bestMove = ChessMove(sp.bestMove.load());
}
