#include "smp/search_thread.h"

#include <cstring>

#include "base/logger.h"
#include "engine/engine.h"
#include "smp/lazy.h"
#include "smp/ybwc.h"

ChessSearchThread::ChessSearchThread(int index, ChessSearchThreadList* list, ChessEngine* engine, int isLazy)
    : isLazy(isLazy), index(index), list(list), engine(engine) {
    clearOrderingTables();
}

ChessSearchThread::~ChessSearchThread() {
    stopAndJoin();
}

void ChessSearchThread::resetCounters() {
    nodes = 0;
    seldepth = 0;
    tbhits = 0;
}

void ChessSearchThread::clearOrderingTables() {
    std::memset(history, 0, sizeof history);
    std::memset(static_cast<void*>(counterMoves), 0, sizeof counterMoves);
    std::memset(static_cast<void*>(killers), 0, sizeof killers);
}

void ChessSearchThread::mainLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wakeUp.wait(lock, [this] { return startRequested.load() || exitFlag.load(); });
        }
        if (exitFlag) return;
        for (bool next = true; next;) {
            searching = true;
            runSearchRequest();
            searching = false;
            // A search asked for at the end of this one runs at once; the
            // engine stays busy in between.
            std::lock_guard<std::mutex> lock(list->mutex);
            next = !exitFlag && engine->startChainedSearch();
            if (!next) {
                // Cleared and signalled under the list's lock so that no waiter misses it.
                startRequested = false;
                list->searchEnded.notify_all();
            }
        }
    }
}

ChessSearchThreadList::~ChessSearchThreadList() {
    destroy();
}

void ChessSearchThreadList::create(ChessEngine& engine) {
    destroy();
    for (int i = 0; i < maxThreads; i++) {
        ChessSearchThread* thread = nullptr;
        if (engine.smpMode == ybwc) {
            thread = new ChessSearchThreadYBWC(i, this, &engine);
        } else if (engine.smpMode == lazy) {
            thread = new ChessSearchThreadLazy(i, this, &engine);
        } else {
            Logger::error() << "unknown thread type : " << int(engine.smpMode);
            continue;
        }
        threads.push_back(thread);
        thread->create();
    }
}

void ChessSearchThreadList::destroy() {
    for (ChessSearchThread* thread : threads) thread->stopAndJoin();
    for (ChessSearchThread* thread : threads) delete thread;
    threads.clear();
}

void ChessSearchThreadList::setMaxThreads(int n, ChessEngine& engine) {
    const int limit = engine.smpMode == lazy ? 256 : 64;
    if (n < 1) {
        maxThreads = 1;
        Logger::warning() << "maximum threads set to " << 1;
    } else if (n > limit) {
        maxThreads = limit;
        Logger::warning() << "maximum threads set to " << limit;
    } else {
        maxThreads = n;
    }
    create(engine);
}

void ChessSearchThreadList::waitEndSearch() {
    if (threads.empty()) return;
    std::unique_lock<std::mutex> lock(mutex);
    searchEnded.wait(lock, [this] { return !threads[0]->startRequested.load(); });
}

uint64_t ChessSearchThreadList::totalNodes() const {
    uint64_t total = 0;
    for (const ChessSearchThread* t : threads) total += t->nodes.load(std::memory_order_relaxed);
    return total;
}

uint64_t ChessSearchThreadList::totalTbHits() const {
    uint64_t total = 0;
    for (const ChessSearchThread* t : threads) total += t->tbhits.load(std::memory_order_relaxed);
    return total;
}

int ChessSearchThreadList::maxSeldepth() const {
    int best = 0;
    for (const ChessSearchThread* t : threads) best = std::max(best, t->seldepth.load(std::memory_order_relaxed));
    return best;
}
