#pragma once

#include <atomic>

#include "search/search.h"
#include "smp/search_thread.h"

class ChessSearchThreadYBWC;

// A split point of the YBWC mode: the shared node of the search, with the
// thread that opened it and the threads working at it.
struct ChessSearchSplitPoint : ChessSplitPoint {
    // Read by every thread that looks for work (a line of its own).
    alignas(64) ChessSearchThreadYBWC* master = nullptr;
    // Bit index set for every thread working here, the master included.
    std::atomic<uint64_t> childMask{0};
    // The node's depth, for threads that look for a split point to join.
    std::atomic<int> depth{0};
};

// A thread of the YBWC mode: the threads cooperate on one tree. A node's
// first move is searched by its owner; then idle threads join a split point
// and share the remaining moves.
class ChessSearchThreadYBWC : public ChessSearchThread {
public:
    static constexpr int MAX_SPLIT_POINTS = 8;
    // Threads working at one split point, its master included: more take
    // turns at the split point's lock more often than they search (with 8
    // threads, 4 and 3 measured faster to a depth than 5 and 8).
    static constexpr int MAX_THREADS_PER_SPLIT_POINT = 4;

    ChessSearchThreadYBWC(int index, ChessSearchThreadList& list) : ChessSearchThread(index, list) {}
    ~ChessSearchThreadYBWC() override { stopAndJoin(); }

    void func() override;
    bool canSplit() const { return splitPointCount < MAX_SPLIT_POINTS; }
    bool isAvailable(const ChessSearchThread* master) const override;
    ChessSearchResult searchRoot(const ChessSearchPosition& position, ChessRootMoves& root,
                                 bool checkNodeLimit) override;

    // The search's questions about the other threads.
    bool cutoff() const override;
    bool worthSplitting(int depth) const override;
    // Opens a split point at the node, wakes every available thread for it,
    // takes part itself and returns once every thread has left it.
    void split(ChessSearch& search, ChessSearchNode& node) override;

    // Joins the open split point of the greatest depth that has room and
    // whose master this thread may help (a waiting master: only below its
    // own split point); false when there is none. True also when a master
    // has called the thread meanwhile.
    bool joinSplitPoint();

    // The work loop: own is the split point this thread has just opened as
    // its master, or nullptr for a child thread's whole life.
    void runChild(ChessSearchSplitPoint* own);

    std::atomic<ChessSearchSplitPoint*> activeSplitPoint{nullptr};
    // Diagnostics of the running search, logged at its end: split points
    // opened as a master, split points joined as a helper, time spent working
    // at split points and time a master waited for its helpers.
    std::atomic<uint64_t> splitsOpened{0};
    std::atomic<uint64_t> splitsJoined{0};
    std::atomic<uint64_t> lateJoins{0};
    std::atomic<uint64_t> workMicroseconds{0};
    std::atomic<uint64_t> waitMicroseconds{0};
    std::atomic<int> splitPointCount{0};
    ChessSearchSplitPoint splitPoints[MAX_SPLIT_POINTS];

    // Set by the main thread for the time of a search: the thread spins
    // while it waits instead of sleeping.
    std::atomic<bool> spinning{false};

private:
    // Takes part in the active split point until it is exhausted, cut off
    // or stopped, then leaves it.
    void workAtSplitPoint();
    // Returns when ready() holds, or when the thread should look again
    // (spinning started or ended): spins during a search, sleeps otherwise.
    template <typename Ready>
    void waitUntil(Ready ready);
    // Main thread: every thread spins while it waits (on), or sleeps (off).
    void setSpinning(bool on);
};
