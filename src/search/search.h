#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/score.h"
#include "board/board.h"
#include "search/move_order.h"
#include "search/search_context.h"

namespace Velmor {
// Margins by remaining depth in plies.
inline constexpr int futility_margin[8] = {0, 100, 200, 300, 975, 975, 975, 975};
inline constexpr int razor_margin[8] = {0, 200, 400, 600, 975, 975, 975, 975};
}  // namespace Velmor

// What the move loop of a node works with: the window, the depth and the
// decisions taken before the first move. The threads of a split point share
// the node of its owner.
struct ChessSearchNode {
    int alpha = 0;
    int beta = 0;
    int depth = 0;  // half-plies
    int ply = 0;
    bool pvNode = true;
    bool inCheck = false;
    bool isRoot = false;
    // Quiet moves after the first may be pruned (the static evaluation is far
    // below alpha).
    bool futility = false;
    // Late quiet moves may be searched with a reduced depth.
    bool lmrAllowed = false;
    // The root's only legal move is extended.
    bool singleReply = false;
    // Squares from which a move may leave the own king attacked.
    uint64_t exposing = 0;
    // The node's move picker; at the root, the root move list.
    ChessMoveOrder* order = nullptr;
    // Moves counted so far; at the root, the index of the next root move.
    int movesTaken = 0;
    // Root moves of earlier lines, skipped by this line.
    const ChessMove* excluded = nullptr;
    int excludedCount = 0;

    // The result of the move loop: the best score (alpha once raised) and
    // the move that reached it.
    int bestScore = 0;
    ChessMove bestMove;

    bool isExcluded(ChessMove m) const;
};

// A node whose remaining moves several threads search together. They take
// the moves one at a time from the owner's picker and merge their results
// here, under the lock; a fail high sets the cut-off flag that ends the work
// of every thread below.
struct ChessSplitPoint {
    std::mutex mutex;
    // The owner's previously shared node: the chain towards the root.
    ChessSplitPoint* parent = nullptr;
    // The owner's search (its position, key history, line and principal
    // variation table) and its node.
    ChessSearch* owner = nullptr;
    ChessSearchNode* node = nullptr;
    std::atomic<bool> cutoffFlag{false};
    // Moves taken from the picker so far; at the root, the index of the next
    // root move.
    std::atomic<int> movesTaken{0};
    std::atomic<uint32_t> bestMove{0};
    std::atomic<int> bestScore{0};
};

// One thread's search: a private board and line, the principal-variation
// search with null-window re-searches, and the quiescence search.
class ChessSearch {
public:
    // Late-move reductions by [depth in plies][moves tried], filled at start-up.
    static int lmr_reduction[64][64];
    static constexpr int lmp_count[16] = {4, 4, 7, 12, 18, 26, 36, 48, 61, 76, 94, 112, 133, 156, 180, 206};
    static void initTables();

    // A search of a position with the keys of the positions before it (for
    // repetitions). checkNodeLimit: the thread checks the node budget before
    // every move (the main thread of a node-limited search).
    ChessSearch(ChessSearchContext& context, ChessSearchWorker& thread, bool checkNodeLimit, const ChessBoard& position,
                const uint64_t* keys, int keyCount);

    int search(int alpha, int beta, int depth, int ply, bool pvNode, bool inCheck);
    int searchQuiescent(int alpha, int beta, int qdepth, int ply, bool pvNode, bool inCheck);
    // Iterative deepening over the root moves; the thread's result holds the
    // answer afterwards.
    void startSearch(ChessMoveOrder& root);
    // A thread's share of a split point: a private copy of the owner's
    // position searches the node's remaining moves until they are exhausted,
    // cut off or stopped.
    static void helpAtSplitPoint(ChessSearchContext& context, ChessSearchWorker& thread, ChessSplitPoint& sp);

    ChessSearchContext& context;
    ChessSearchWorker& thread;
    ChessBoard board;
    int positionCount;
    uint64_t positionKeys[MAX_KEYS];
    ChessMove movesPlayed[MAX_PLY];
    int pvLength[MAX_PLY];
    ChessMove pv[MAX_PLY][MAX_PLY];
    bool checkNodeLimit;

    // Draw score for the side to move: the contempt counts against the
    // engine's own side.
    int drawScore() const;
    bool stopping() const { return context.stopping(); }
    // Drawn whatever follows: too little material, the fifty-move rule
    // (unless the side to move is checkmated) or a repetition.
    bool isDrawn(bool inCheck) const {
        if (board.insufficientMaterial()) return true;
        if (board.fiftyMoveCounter >= 100 && !(inCheck && isCheckmated())) return true;
        return board.fiftyMoveCounter >= 4 && isRepetition();
    }
    bool isRepetition() const;
    int evaluate(int alpha, int beta);
    // Whether the side to move is checkmated (in check without a legal move).
    bool isCheckmated() const;
    void pushKey(uint64_t key) { positionKeys[positionCount++] = key; }
    void popKey() { positionCount--; }
    void updatePV(int ply, ChessMove move);
    void updateQuietStats(int ply, int depth, ChessMove best, const ChessMove* quiets, int quietCount,
                          bool counterMove);

    // The tablebase probe of a node: true with its score when the position
    // is answered by the tables.
    bool probeTablebases(int depth, int ply, int alpha, int beta, int& score);

    // How the per-move work of a node ended.
    enum class MoveOutcome { Illegal, Pruned, Searched };
    // The work of one move of a node, the same for every node, the root and
    // the threads of a split point: make it (an illegal move is taken back),
    // extend it, prune it, reduce it and search it with a null window before
    // a full-window re-search. moveCount: moves counted at the node before
    // this one; stage: the picker stage it came from; sharedAlpha: the best
    // score of a split point, which may raise alpha before a re-search.
    MoveOutcome searchMove(const ChessSearchNode& node, ChessMove move, int stage, int moveCount, int alpha,
                           const std::atomic<int>* sharedAlpha, int& score);

private:
    // searchMove written into the full-width node (its hottest caller).
    [[gnu::always_inline]] inline MoveOutcome searchMoveInline(const ChessSearchNode& node, ChessMove move, int stage,
                                                               int moveCount, int alpha,
                                                               const std::atomic<int>* sharedAlpha, int& score);
    // Limit checks of a full-width node: the main thread also throttles its
    // speed and reads the clock; the others watch the stop flag.
    bool limitsAllowNode();
    // The limit checks of the main thread in the quiescence search, out of
    // line to keep that function small.
    [[gnu::noinline]] bool mainThreadLimitsAllow();
    bool nodeBudgetReached() const;
    // The moves of a split point this search's thread takes part in.
    void searchSplitPoint(ChessSplitPoint& sp);
};

// Keeps only the root moves that preserve the tablebase result of the
// position (the fastest wins that the fifty-move rule allows, the draws, or
// the slowest losses), with the keys of the positions before it for the
// repetition rule; the probes count as tablebase hits of the main thread.
// Returns the largest piece count still to probe inside the tree: 0 when
// the distance-to-zeroing tables decided, else min(probeLimit, largest
// table).
int filterTablebaseRootMoves(const ChessBoard& board, const uint64_t* keys, int keyCount, int probeLimit,
                             ChessMoveOrder& root, ChessSearchWorker& mainThread);
