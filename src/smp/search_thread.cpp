/*
 * Owns the search threads and carries a request through them. startRequest wakes the first thread,
 * whose mainLoop runs the request through the handler, lets finishRequest settle the other threads
 * and then wakes waitEndSearch. startRequested spans that whole path: it is set under the thread's
 * mutex and cleared under the list's.
 */
#include "smp/search_thread.h"

#include "base/logger.h"
#include "smp/lazy.h"
#include "smp/ybwc.h"

ChessSearchThread::ChessSearchThread(int index, ChessSearchThreadList& list) : ChessSearchWorker(index), list(list) {}

ChessSearchThread::~ChessSearchThread() {
    // destroy and the Lazy destructor have already called stopAndJoin by now, so it must tolerate
    // repeated calls.
    stopAndJoin();
}

void ChessSearchThread::mainLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wakeUp.wait(lock, [this] { return startRequested.load() || exitFlag.load(); });
        }
        // Exit wins over a request that is pending at the same time.
        if (exitFlag) return;
        for (bool next = true; next;) {
            searching = true;
            list.handler.runSearchRequest();
            finishRequest();
            searching = false;
            // A search asked for at the end of this one runs at once; the
            // engine stays busy in between.
            std::lock_guard<std::mutex> lock(list.mutex);
            // The handler is called with the list's mutex held, and a chained request is not taken
            // once exit is asked for.
            next = !exitFlag && list.handler.takeChainedRequest();
            if (!next) {
                // Cleared and signalled under the list's lock so that no waiter misses it.
                startRequested = false;
                list.searchEnded.notify_all();
            }
        }
    }
}

ChessSearchThreadList::~ChessSearchThreadList() {
    destroy();
}

// Existing threads keep their type until create runs again, and maxThreads meets the new mode's
// limit only in setMaxThreads.
void ChessSearchThreadList::setMode(SMPMode newMode) {
    mode = newMode;
    Logger::info() << (mode == SMPMode::Lazy ? "using Lazy SMP" : "using YBWC");
}

void ChessSearchThreadList::create() {
    destroy();
    for (int i = 0; i < maxThreads; i++) {
        ChessSearchThread* thread = nullptr;
        if (mode == SMPMode::YBWC)
            thread = new ChessSearchThreadYBWC(i, *this);
        else
            thread = new ChessSearchThreadLazy(i, *this);
        threads.push_back(thread);
        context.workers.push_back(thread);
        thread->create();
    }
}

void ChessSearchThreadList::destroy() {
    // Join all before deleting any: a thread still running may walk the list and lock another's
    // mutex, as the Lazy finishRequest does.
    for (ChessSearchThread* thread : threads) thread->stopAndJoin();
    for (ChessSearchThread* thread : threads) delete thread;
    threads.clear();
    context.workers.clear();
}

void ChessSearchThreadList::setMaxThreads(int n) {
    const int limit = mode == SMPMode::Lazy ? MAX_LAZY_THREADS : MAX_YBWC_THREADS;
    if (n < 1) {
        maxThreads = 1;
        Logger::warning() << "maximum threads set to " << 1;
    } else if (n > limit) {
        maxThreads = limit;
        if (mode == SMPMode::YBWC)
            Logger::warning() << "maximum threads set to " << limit << ": YBWC is no faster with more (Lazy SMP is)";
        else
            Logger::warning() << "maximum threads set to " << limit;
    } else {
        maxThreads = n;
    }
    create();
}

bool ChessSearchThreadList::mainThreadReady() {
    return !threads.empty() && (threads[0]->created || threads[0]->create());
}

void ChessSearchThreadList::startRequest() {
    // The list must not be empty here; mainThreadReady tells.
    ChessSearchThread* main = threads[0];
    std::lock_guard<std::mutex> lock(main->mutex);
    main->startRequested = true;
    main->wakeUp.notify_all();
}

void ChessSearchThreadList::waitEndSearch() {
    if (threads.empty()) return;
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting on searching instead could return between two chained requests, where it is briefly
    // false.
    searchEnded.wait(lock, [this] { return !threads[0]->startRequested.load(); });
}
