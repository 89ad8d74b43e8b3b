#pragma once

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cstdint>
#include <vector>

#include "base/score.h"
#include "board/board.h"
#include "eval/eval.h"
#include "eval/pawn_structure.h"
#include "search/history.h"
#include "search/move_order.h"
#include "search/strength.h"
#include "search/time_limits.h"
#include "search/transposition_table.h"

class ChessSearch;
struct ChessSearchNode;

// The keys of earlier positions a search can look back on: the newest
// GAME_KEYS of the game (older ones cannot matter for a repetition inside
// the fifty-move window) and those of a line of MAX_PLY moves.
inline constexpr int GAME_KEYS = 128;
inline constexpr int MAX_KEYS = GAME_KEYS + MAX_PLY;

// Switches and parameters of the search; changed only while no search runs.
struct ChessSearchSettings {
    bool useNullMovePruning = true;
    bool useLMR = true;
    int multiPV = 1;
    // Every line is reported from the start (the tools), not only after 3 s.
    bool reportAllLines = false;
    // Tablebase probes inside the tree: the smallest depth (plies) for the
    // largest tables, the largest piece count probed, and whether results
    // respect the fifty-move rule.
    int syzygyProbeDepth = 1;
    int syzygyProbeLimit = 5;
    bool syzygy50MoveRule = true;
    // Nodes deeper than this many plies may be shared by threads.
    int minSplitDepth = 4;
    // Milliseconds of a clock kept back for the front end and the pipe.
    int moveOverhead = 0;
};

// The answer of one thread: the best move and the expected reply of its last
// completed iteration, with that iteration's line.
struct ChessSearchResult {
    ChessMove best;
    ChessMove ponder;
    int depth = 0;
    int score = 0;
    ChessMove pv[MAX_PLY];
    int pvLength = 0;
};

// The position a search request starts from: the engine's board and the
// keys of the positions before it (for repetitions). It stays unchanged
// while the request runs.
struct ChessSearchPosition {
    const ChessBoard* board = nullptr;
    const uint64_t* keys = nullptr;
    int keyCount = 0;
};

// What one search thread owns: its counters, its move-ordering tables, its
// pawn table and its result. The parallel search derives its threads from
// this class and answers the three questions a search asks about the other
// threads.
class ChessSearchWorker {
public:
    explicit ChessSearchWorker(int index);
    virtual ~ChessSearchWorker() = default;
    ChessSearchWorker(const ChessSearchWorker&) = delete;
    ChessSearchWorker& operator=(const ChessSearchWorker&) = delete;

    // Work below a shared node that failed high is no longer needed.
    virtual bool cutoff() const { return false; }
    // Whether this thread may share the node at depth with idle threads now.
    virtual bool worthSplitting(int /*depth*/) const { return false; }
    // Searches the remaining moves of the node together with idle threads;
    // node holds the merged result afterwards.
    virtual void split(ChessSearch& /*search*/, ChessSearchNode& /*node*/) {}

    void resetCounters();
    // Forgets the history (a new game); it is otherwise kept from one
    // search to the next.
    void clearOrderingTables();
    bool isMain() const { return index == 0; }

    const int index;
    std::atomic<uint64_t> nodes{0};
    std::atomic<int> seldepth{0};
    std::atomic<uint64_t> tbhits{0};
    // Iterative deepening of a root search: the iteration running and the
    // last one completed (0 before the first), read by the other threads.
    std::atomic<int> iterationDepth{0};
    std::atomic<int> completedDepth{0};
    // The answer of the thread's last iteration: written by the thread, read
    // by the Lazy SMP vote while the thread may still be stopping.
    void publishResult(const ChessSearchResult& r) {
        std::lock_guard<std::mutex> lock(resultMutex);
        result = r;
    }
    ChessSearchResult publishedResult() {
        std::lock_guard<std::mutex> lock(resultMutex);
        return result;
    }
    ChessSearchResult result;
    std::mutex resultMutex;
    // Allocated zeroed and cleared only once used: threads that never search
    // never touch its pages.
    struct FreeHistory {
        void operator()(ChessHistory* h) const { std::free(h); }
    };
    std::unique_ptr<ChessHistory, FreeHistory> history;
    bool historyUsed = false;
    ChessPawnHashTable pawnHashTable;
};

// Lazy SMP spreads its threads over the depths: a thread starts no
// iteration that another thread has already completed, nor one that half of
// the threads are searching at the moment, so that they do not walk the same
// tree at the same depth and the deeper entries each leaves in the table
// serve the others. Returns the iteration to start after `next - 1`, at most
// `last`.
int spreadIteration(int next, int last, const ChessSearchWorker& self, const std::vector<ChessSearchWorker*>& workers);

// What the search reports while it runs (the engine passes it on).
class ChessSearchReporter {
public:
    virtual ~ChessSearchReporter() = default;
    // One line: multipv 0 when a single line is searched, else 1-based; the
    // bound is exact, upper or lower (HashNodeType).
    virtual void reportLine(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                            uint64_t nodes, uint64_t timeMs, int seldepth, int bound, uint64_t tbhits) = 0;
    virtual void reportDepth(int depth) = 0;
    virtual void reportRootMove(ChessMove move, int moveNumber) = 0;
    virtual void reportHashFull(int permill) = 0;
};

// Everything a search reads besides its own position and thread: the
// evaluation, the shared table, the settings, the limits and stop flag of
// the running request, and the threads whose counters make its totals.
struct ChessSearchContext {
    ChessSearchContext(const ChessEval& eval, ChessHashTable& hashTable) : eval(eval), hashTable(hashTable) {}

    const ChessEval& eval;
    ChessHashTable& hashTable;
    ChessSearchSettings settings;
    ChessStrength strength;
    ChessSearchControl control;
    ChessSearchReporter* reporter = nullptr;
    // Every search thread of the engine, the main one first.
    std::vector<ChessSearchWorker*> workers;

    // Of the running request: the side the engine plays (draw scores count
    // against it) and the largest piece count probed inside the tree (0
    // when the root filter has already decided with the tables).
    Side engineSide = WHITE;
    int probeLimit = 0;

    bool stopping() const { return control.stop.load(std::memory_order_relaxed); }
    uint64_t totalNodes() const;
    uint64_t totalTbHits() const;
    int maxSeldepth() const;
};
