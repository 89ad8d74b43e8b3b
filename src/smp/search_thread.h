#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "search/search.h"
#include "smp/thread.h"

// The two parallel modes: YBWC (threads share one tree by splitting nodes)
// and Lazy SMP (threads search on their own and share the table).
enum class SMPMode : int { YBWC = 0, Lazy = 1 };

class ChessSearchThreadList;

// What the main search thread runs for each search request; the engine
// implements it.
class ChessSearchRequestHandler {
public:
    virtual ~ChessSearchRequestHandler() = default;
    // One search request, on the main search thread.
    virtual void runSearchRequest() = 0;
    // Called under the list's lock when a request has ended: true when
    // another request was chained to it and must run at once (the engine
    // then counts as searching without a break).
    virtual bool takeChainedRequest() = 0;
};

// A search thread: a platform thread with the search state of one thread.
// Thread 0 of the list is the main search thread; it runs every search
// request. The two modes derive their threads from this class.
class ChessSearchThread : public Thread, public ChessSearchWorker {
public:
    ChessSearchThread(int index, ChessSearchThreadList& list);
    ~ChessSearchThread() override;

    // Whether the thread can take part in a split point opened by master.
    virtual bool isAvailable(const ChessSearchThread* /*master*/) const { return created && !searching; }
    // The search of a request's root, on the main thread: mode-specific.
    virtual ChessSearchResult searchRoot(const ChessSearchPosition& position, ChessRootMoves& root,
                                         bool checkNodeLimit) = 0;

    ChessSearchThreadList& list;
    std::atomic<bool> searching{false};
    // Main thread only: a search was requested and has not finished.
    std::atomic<bool> startRequested{false};

protected:
    // The main thread's loop: wait for a request, run it, signal its end.
    void mainLoop();
    // After a request has been answered, before the engine counts as idle:
    // the mode's own winding up (Lazy SMP makes sure that no helper is still
    // searching; its answer has already waited for them).
    virtual void finishRequest() {}
};

// Owns the search threads and the end-of-search handshake.
class ChessSearchThreadList {
public:
    ChessSearchThreadList(ChessSearchContext& context, ChessSearchRequestHandler& handler)
        : context(context), handler(handler) {}
    ~ChessSearchThreadList();
    ChessSearchThreadList(const ChessSearchThreadList&) = delete;
    ChessSearchThreadList& operator=(const ChessSearchThreadList&) = delete;

    // The mode of the threads built from now on (logged).
    void setMode(SMPMode newMode);
    // Rebuilds the threads: n limited to 1..MAX_YBWC_THREADS (YBWC) or
    // 1..MAX_LAZY_THREADS (Lazy SMP), with a warning when limited.
    void setMaxThreads(int n);
    static constexpr int MAX_LAZY_THREADS = 256;
    // YBWC searches no faster with more threads than this: from 10 on it
    // was slower to a depth than with 8 (docs/threads.md); the split points'
    // helpers find too few nodes worth sharing.
    static constexpr int MAX_YBWC_THREADS = 8;
    // Rebuilds maxThreads threads of the current mode.
    void create();
    void destroy();

    // Whether the main search thread runs (it is started again if it had
    // failed to start).
    bool mainThreadReady();
    // Wakes the main search thread for a request (the thread must be ready).
    void startRequest();
    // Returns once the main search thread is idle.
    void waitEndSearch();
    bool isSearching() const { return !threads.empty() && threads[0]->startRequested; }
    // The search of a request's root, called by the request on the main
    // search thread.
    ChessSearchResult searchRoot(const ChessSearchPosition& position, ChessRootMoves& root, bool checkNodeLimit) {
        return threads[0]->searchRoot(position, root, checkNodeLimit);
    }

    ChessSearchContext& context;
    ChessSearchRequestHandler& handler;
    SMPMode mode = SMPMode::YBWC;
    int maxThreads = 1;
    std::vector<ChessSearchThread*> threads;
    std::condition_variable searchEnded;
    std::mutex mutex;
    // YBWC: held while a split point is opened, joined or closed.
    SpinLock splitLock;
};
