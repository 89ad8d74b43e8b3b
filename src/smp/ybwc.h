#pragma once

#include <atomic>
#include <mutex>

#include "board/move.h"
#include "smp/search_thread.h"

class ChessSearch;
class ChessMoveOrder;
struct ChessBoard;

// One node searched by several threads: its remaining moves come from the
// master's move picker one at a time, under the split point's lock.
struct ChessSearchSplitPoint {
    std::mutex mutex;
    ChessSearchSplitPoint* parent = nullptr;
    ChessSearchThread* master = nullptr;
    const ChessBoard* board = nullptr;
    ChessMoveOrder* moveOrder = nullptr;
    const uint64_t* positionKeys = nullptr;
    int positionCount = 0;
    const ChessMove* movesPlayed = nullptr;
    int* pvLength = nullptr;
    ChessMove (*pv)[128] = nullptr;
    int depth = 0;
    int ply = 0;
    int futilityValue = 0;
    int alpha = 0;
    int beta = 0;
    bool pvNode = true;
    bool inCheck = false;
    bool isRoot = false;
    bool futilityFlag = false;
    // Root splits: the root moves of earlier lines, which this line skips.
    const ChessMove* excluded = nullptr;
    int excludedCount = 0;
    std::atomic<bool> cutoffFlag{false};
    std::atomic<int> movesTaken{0};
    std::atomic<uint32_t> bestMove{0};
    std::atomic<int> bestScore{0};
    std::atomic<uint64_t> childMask{0};
    std::atomic<int> workers{0};
};

// A thread of the YBWC mode: the threads cooperate on one tree. A node's
// first move is searched by its owner; then idle threads join a split point
// and share the remaining moves.
class ChessSearchThreadYBWC : public ChessSearchThread {
public:
    static constexpr int MAX_SPLIT_POINTS = 8;

    ChessSearchThreadYBWC(int index, ChessSearchThreadList* list, ChessEngine* engine)
        : ChessSearchThread(index, list, engine, 0) {}
    ~ChessSearchThreadYBWC() override { stopAndJoin(); }

    void func() override;
    bool canSplit() const override { return splitPointCount < MAX_SPLIT_POINTS; }
    bool cutoff() const override;
    bool isAvailable(ChessSearchThread* master) override;

    void runMain() { mainLoop(); }
    // The work loop: own is the split point this thread has just opened as
    // its master, or nullptr for a child thread's whole life.
    void runChild(ChessSearchSplitPoint* own);

    std::atomic<ChessSearchSplitPoint*> activeSplitPoint{nullptr};
    // Split points this thread has opened as a master (diagnostics).
    std::atomic<uint64_t> splitsOpened{0};
    std::atomic<int> splitPointCount{0};
    ChessSearchSplitPoint splitPoints[MAX_SPLIT_POINTS];

protected:
    void runSearchRequest() override;

private:
    // Searches moves of the active split point until it is exhausted, cut
    // off or stopped, then leaves it.
    void workAtSplitPoint();
};

// The split itself, called by a master from its move loop.
namespace ChessSearchYBWC {

// Searches the remaining moves of the node in parallel; best score and best
// move hold the merged result afterwards. Returns true.
bool splitSearch(ChessSearch* master, ChessMoveOrder* moveOrder, int alpha, int beta, int depth, int ply,
                 int moveCount, bool pvNode, bool inCheck, bool isRoot, bool futilityFlag, int futilityValue,
                 int* bestScore, ChessMove* bestMove, const ChessMove* excluded = nullptr, int excludedCount = 0);

// Whether the searching thread may open a split point here and another
// thread is available for it.
bool worthSplitting(const ChessSearch& search, int depth);

}  // namespace ChessSearchYBWC
