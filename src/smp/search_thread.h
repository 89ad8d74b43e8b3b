#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "board/move.h"
#include "eval/eval.h"
#include "search/move_order.h"
#include "smp/thread.h"

class ChessEngine;
class ChessSearchThreadList;

// A search thread: counters, move-ordering tables, pawn hash table and the
// result of its last completed iteration. Thread 0 of the list is the main
// search thread; it runs every search request.
class ChessSearchThread : public Thread {
public:
    ChessSearchThread(int index, ChessSearchThreadList* list, ChessEngine* engine, int isLazy);
    ~ChessSearchThread() override;

    virtual bool canSplit() const { return false; }
    virtual bool cutoff() const { return false; }
    virtual bool isAvailable(ChessSearchThread* /*master*/) { return !searching; }

    void resetCounters();
    void clearOrderingTables();

    int isLazy;
    int index;
    ChessSearchThreadList* list;
    ChessEngine* engine;
    std::atomic<uint64_t> nodes{0};
    std::atomic<int> seldepth{0};
    std::atomic<uint64_t> tbhits{0};
    std::atomic<bool> searching{false};
    std::atomic<bool> startRequested{false};
    ChessMove resultBest;
    ChessMove resultPonder;
    int resultDepth = 0;
    int resultScore = 0;
    ChessHistoryTable history;
    ChessMove counterMoves[2][64][64];
    ChessMove killers[128][2];
    ChessPawnHashTable pawnHashTable;

protected:
    // The main thread's loop: wait for a request, run it, signal its end.
    void mainLoop();
    // The body of one search request (mode-specific).
    virtual void runSearchRequest() = 0;
};

// Owns the search threads, the global stop flag and the end-of-search
// handshake.
class ChessSearchThreadList {
public:
    ChessSearchThreadList() = default;
    ~ChessSearchThreadList();

    void create(ChessEngine& engine);
    void destroy();
    void setMaxThreads(int n, ChessEngine& engine);
    // Returns once the main search thread is idle.
    void waitEndSearch();

    bool isSearching() const { return !threads.empty() && threads[0]->startRequested; }
    uint64_t totalNodes() const;
    uint64_t totalTbHits() const;
    int maxSeldepth() const;

    std::vector<ChessSearchThread*> threads;
    std::condition_variable searchEnded;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    int maxThreads = 1;
};
