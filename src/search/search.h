#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/score.h"
#include "base/spin_lock.h"
#include "board/board.h"
#include "eval/nnue.h"
#include "search/history.h"
#include "search/move_order.h"
#include "search/root_moves.h"
#include "search/search_context.h"
#include "search/search_params.h"

// What a node leaves for its children and its helpers, one entry a ply.
struct ChessSearchStack {
    static constexpr int NO_EVAL = -32768;

    int ply = 0;
    // The side to move is in check (set by the parent, which knows it from
    // its move).
    bool inCheck = false;
    // The static evaluation of the node (NO_EVAL in check), for "improving",
    // corrected by the correction history, and as the table keeps it.
    int staticEval = NO_EVAL;
    int rawEval = NO_EVAL;
    // The move made from the node (0: the null move, or none yet), and the
    // continuation tables it opens for the child (counter-move history) and
    // the grandchild (follow-up history); null after a null move.
    ChessMove move;
    ChessHistory::FollowUps* counterTable = nullptr;
    ChessHistory::FollowUps* followUpTable = nullptr;
    // The move a singular search leaves out of this node.
    ChessMove excluded;
    // Double extensions on the line to this node.
    int doubleExtensions = 0;
    // The node is on a principal variation, or its table entry says it was.
    bool ttPv = false;
    // The squares the opponent of the side to move attacks (0 where not
    // worked out: the quiescence search), for the butterfly history.
    uint64_t threats = 0;
};

// The moves a node has searched of one kind, for the history update after a
// cut-off. Left uninitialised until added: zeroing them at every node would
// cost more than the lists are worth.
template <int N>
struct ChessTriedMoves {
    union {
        ChessMove moves[N];
    };
    int count = 0;
    ChessTriedMoves() {}
    void add(ChessMove m) {
        if (count < N) moves[count++] = m;
    }
};

// What the move loop of a node works with: the window, the depth and what
// was decided before the first move. The threads of a split point share the
// node of its owner and run the same per-move work on it.
struct ChessSearchNode {
    int alpha = 0;
    int beta = 0;
    int depth = 0;  // plies
    int ply = 0;
    bool pvNode = true;
    bool cutNode = false;
    bool inCheck = false;
    bool isRoot = false;
    bool improving = false;
    bool ttPv = false;
    int staticEval = ChessSearchStack::NO_EVAL;
    // The table's entry for the node, for the singular extension.
    ChessMove ttMove;
    int ttScore = 0;
    int ttDepth = -1;
    HashNodeType ttBound = HashNodeType::None;
    // Squares from which a move may leave the own king attacked.
    uint64_t exposing = 0;
    // What tells the node's checking moves.
    ChessCheckInfo checks{};
    // The node's move picker (not at the root).
    ChessMoveOrder* order = nullptr;
    // At the root: the root moves in the order of this iteration, and the
    // best moves of earlier lines (MultiPV), which this line skips.
    const std::vector<ChessMove>* rootOrder = nullptr;
    const ChessMove* earlierLines = nullptr;
    int earlierLineCount = 0;
    // Moves counted so far; at the root, the index of the next root move.
    int movesTaken = 0;

    // The result of the move loop: the best score so far (alpha once
    // raised) and the move that reached it.
    int bestScore = -Score::INFINITE;
    ChessMove bestMove;

    bool isEarlierLine(ChessMove m) const;
};

// A node whose remaining moves several threads search together. They take
// the moves one at a time from the owner's picker and merge their results
// here, under the lock; a fail high sets the cut-off flag that ends the work
// of every thread below.
struct ChessSplitPoint {
    // What the threads below read at every node (the cut-off flag, the chain
    // to the root) and write seldom, on a cache line of its own: on the line
    // of the lock and the merged result, which change with every move, each
    // read was a miss.
    alignas(64) std::atomic<bool> cutoffFlag{false};
    // Threads may still join: cleared once a thread has found no move left
    // to take, or at a cut-off.
    std::atomic<bool> open{false};
    // The owner's previously shared node: the chain towards the root.
    std::atomic<ChessSplitPoint*> parent{nullptr};
    // The owner's search (its position, key history, stack, line and
    // principal variation table) and its node.
    ChessSearch* owner = nullptr;
    ChessSearchNode* node = nullptr;

    alignas(64) SpinLock mutex;
    // Moves taken from the picker so far; at the root, the index of the next
    // root move.
    std::atomic<int> movesTaken{0};
    std::atomic<uint32_t> bestMove{0};
    std::atomic<int> bestScore{0};
};

// One thread's search: a private board, line and search stack, the
// principal-variation search with null-window re-searches, and the
// quiescence search.
class ChessSearch {
public:
    // Late-move reductions by [depth][moves searched], and late-move pruning
    // counts by [improving][depth]; filled from the parameters.
    static int lmrReduction[64][64];
    static int lmpCount[2][16];
    static void initTables();

    // A search of a position with the keys of the positions before it (for
    // repetitions). checkNodeLimit: the thread checks the node budget before
    // every move (the main thread of a node-limited search).
    ChessSearch(ChessSearchContext& context, ChessSearchWorker& thread, bool checkNodeLimit, const ChessBoard& position,
                const uint64_t* keys, int keyCount);

    int search(int alpha, int beta, int depth, bool cutNode, ChessSearchStack* ss);
    int searchQuiescent(int alpha, int beta, ChessSearchStack* ss);
    // Iterative deepening over the root moves; the thread's result holds the
    // answer afterwards.
    void startSearch(ChessRootMoves& root);
    // The expected reply to the root move best, from the table (a null
    // move when it holds none, or none that is legal).
    ChessMove ponderFromTable(ChessMove best);
    // A thread's share of a split point: a private copy of the owner's
    // position, keys and stack searches the node's remaining moves until
    // they are exhausted, cut off or stopped.
    static void helpAtSplitPoint(ChessSearchContext& context, ChessSearchWorker& thread, ChessSplitPoint& sp);

    ChessSearchContext& context;
    ChessSearchWorker& thread;
    // Nodes of a helper thread since it last read the clock.
    uint32_t helperClockChecks = 0;
    ChessBoard board;
    int positionCount;
    // Keys before rootCount belong to the game: a repetition of one of them
    // counts only the second time (a threefold repetition); a repetition
    // inside the search is a draw at once.
    int rootCount;
    uint64_t positionKeys[MAX_KEYS];
    // Entries before the root, so that a node looks six plies back.
    static constexpr int STACK_BEFORE_ROOT = 6;
    ChessSearchStack stackEntries[MAX_PLY + 2 + STACK_BEFORE_ROOT];
    ChessSearchStack* rootStack() { return stackEntries + STACK_BEFORE_ROOT; }
    int pvLength[MAX_PLY + 1];
    ChessMove pv[MAX_PLY + 1][MAX_PLY + 1];
    bool checkNodeLimit;
    // The network's accumulators along the line, when the network evaluates.
    bool useNetwork;
    ChessNetworkStack networkStack;
    // Evaluations so far, for the checked builds' sampled comparison.
    uint32_t networkChecks = 0;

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
    // The static evaluation of the side to move, whatever the window.
    int evaluate();
    // The static evaluation raw (as the table keeps it) corrected by the
    // correction history of the node at ss: at most CorrMax away, never a
    // decisive score.
    int correctedEval(int raw, const ChessSearchStack* ss) const;
    // After a node whose search result missed its corrected static
    // evaluation: teaches the correction history that miss, by depth.
    void updateCorrection(const ChessSearchStack* ss, int score, int depth);
    // Whether the side to move is checkmated (in check without a legal move).
    bool isCheckmated() const;
    void pushKey(uint64_t key) { positionKeys[positionCount++] = key; }
    void popKey() { positionCount--; }
    void updatePV(int ply, ChessMove move);
    // The history of the node at ss, for its picker and its updates.
    ChessNodeHistory nodeHistory(const ChessSearchStack* ss);

    // The tablebase probe of a node: true with its score when the position
    // is answered by the tables.
    bool probeTablebases(int depth, int ply, int alpha, int beta, int& score);

    // The picker stage the root's moves count as: the first, below the
    // quiet stages, so that a quiet root move gets the reduction bonus of a
    // killer or counter move (and no exchange pruning, as at every root
    // move). Kept as it was measured; a change is for a strength test.
    static constexpr int ROOT_MOVE_STAGE = ChessMoveOrder::TT_MOVE;

    // How the per-move work of a node ended: the move was illegal, pruned,
    // searched, or showed that the whole node fails high (multi-cut).
    enum class MoveOutcome { Illegal, Pruned, Searched, NodeCutoff };
    // The work of one move of a node, the same for every node, the root and
    // the threads of a split point: prune it (before making it), make it (an
    // illegal move is taken back), extend it, reduce it and search it with
    // a null window before a full-window re-search. moveCount: moves counted
    // at the node before this one; stage: the picker stage it came from;
    // bestScore: the best score of the node so far; sharedAlpha: the best
    // score of a split point, which may raise alpha before a re-search.
    MoveOutcome searchMove(const ChessSearchNode& node, ChessMove move, int stage, int moveCount, int alpha,
                           int bestScore, const std::atomic<int>* sharedAlpha, int& score);

private:
    friend class ChessRootSearch;
    // searchMove written into the full-width node (its hottest caller).
    [[gnu::always_inline]] inline MoveOutcome searchMoveInline(const ChessSearchNode& node, ChessMove move, int stage,
                                                               int moveCount, int alpha, int bestScore,
                                                               const std::atomic<int>* sharedAlpha, int& score);
    // The singular extension of the table move: the node searched without
    // it at reduced depth. Returns the extension (2, 1, 0 or -1), or sets
    // cutoffScore for a multi-cut.
    int singularExtension(const ChessSearchNode& node, ChessMove move, ChessSearchStack* ss, int& cutoffScore);
    // Makes a move for the search: key, stack entry and counters.
    void makeSearchMove(ChessMove move, ChessMoveRec& rec, ChessSearchStack* ss);
    void unmakeSearchMove(ChessMove move, const ChessMoveRec& rec);
    // Limit checks of a node: the main thread also throttles its speed and
    // reads the clock; the others watch the stop flag.
    bool limitsAllowNode();
    bool nodeBudgetReached() const;
    // The moves of a split point this search's thread takes part in.
    void searchSplitPoint(ChessSplitPoint& sp);
};

// What the tablebases say of a root position: a win, a draw or a loss for
// the side to move (none known: out of the tables), and for a win or a loss
// the plies to the next capture or pawn move when the distance tables told
// them (0 when only the win/draw/loss tables were there).
struct ChessTablebaseRoot {
    enum Result { Unknown, Win, Draw, Loss };
    Result result = Unknown;
    int plies = 0;
};

// Keeps only the root moves that preserve the tablebase result of the
// position (the fastest wins that the fifty-move rule allows, the draws, or
// the slowest losses), with the keys of the positions before it for the
// repetition rule; the probes count as tablebase hits of the main thread.
// Returns the largest piece count still to probe inside the tree: 0 when
// the distance-to-zeroing tables decided, else min(probeLimit, largest
// table).
// What the root position is, by the tables, goes to rootResult (with
// rule50: a win or loss the fifty-move rule turns into a draw is a draw).
int filterTablebaseRootMoves(const ChessBoard& board, const uint64_t* keys, int keyCount, int probeLimit,
                             ChessRootMoves& root, ChessSearchWorker& mainThread, bool rule50 = true,
                             ChessTablebaseRoot* rootResult = nullptr);
