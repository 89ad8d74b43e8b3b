#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/opening_book.h"
#include "engine/listener.h"
#include "eval/eval.h"
#include "search/transposition_table.h"
#include "smp/search_thread.h"

enum SMPMode : int { ybwc = 0, lazy = 1 };

class ChessMoveOrder;

// The engine: the game (board, moves played, undo records, the keys of the
// positions since the last irreversible move), the evaluation, the
// transposition table, the search threads, every search setting and limit.
// It notifies its listeners of search progress.
class ChessEngine : public ChessEngineNotifier {
public:
    using Clock = std::chrono::steady_clock;

    // Key history capacity. The game keeps at most GAME_KEYS keys (the newest;
    // older ones cannot matter for a repetition inside the fifty-move window),
    // which leaves the rest for the keys of a search line.
    static constexpr int MAX_KEYS = 256;
    static constexpr int GAME_KEYS = 128;

    enum SearchMode : int { MODE_DEPTH = 0, MODE_NODES = 1, MODE_MOVE_TIME = 2, MODE_CLOCK = 3, MODE_INFINITE = 4 };

    ChessEngine();
    ~ChessEngine() override;

    // Prepares the engine for a protocol or a tool: evaluation defaults,
    // table of hashMegabytes, search threads, start position.
    void init(int hashMegabytes);
    void newGame();

    void setStartPosition();
    bool setFENPosition(const std::string& fen);
    bool playMove(ChessMove move);
    bool takeBack();
    // Plays a space-separated list of moves in coordinate text (e2e4, e7e8q)
    // or O-O / O-O-O; stops at the first bad item and reports it.
    bool setMoveSquareList(const std::string& moves);
    bool errorMoveFromGUI(const std::string& text);
    // Reads one move in coordinate text (or O-O / O-O-O) for the side to
    // move; 0 when the text is malformed.
    ChessMove moveFromText(const std::string& text) const;
    std::string getTextMove(ChessMove move) const;
    std::string getTextPV(const ChessMove* pv, int count) const;

    // Search control (called from the input thread).
    void startSearch(bool ponder);
    void stopThinking();
    // Called by a listener at the end of a search, on the main search
    // thread: the next search starts as soon as this one has ended, without
    // the search counting as idle in between.
    void chainSearch(bool ponder);
    // The main search thread's start of a chained search; false when none
    // was asked for.
    bool startChainedSearch();
    // Ends pondering: the running search now keeps its limits.
    void ponderHit();
    bool isSearching() const { return threads.isSearching(); }
    // Limit checks of the main search thread; false when the search must stop.
    bool checkSearchTime();
    // Prepares a search request on the main search thread; false when it is
    // already answered (no legal move, book move).
    bool search(ChessMoveOrder& root);
    // Keeps only the root moves that preserve the tablebase result.
    void filterRootMoves(ChessMoveOrder& root);
    // Time budget and limit counters of a new search request.
    void setupLimits();
    // Milliseconds since the search started.
    uint64_t elapsedMs() const;
    // Node budget of this search (strength limit first), 0 for none.
    uint64_t nodeBudget() const { return strengthNodeLimit ? strengthNodeLimit : nodeLimit.load(); }
    bool nodeBudgetReached() const { return threads.totalNodes() >= nodeBudget(); }
    // The speed throttle of the strength limit (main search thread).
    void throttleSpeed();

    void setStrengthELO(int elo);
    void setSMPMode(SMPMode mode);

    ChessBoard board;
    bool chess960 = false;
    ChessEval eval;
    ChessHashTable hashTable;
    int positionCount = 0;
    uint64_t positionKeys[MAX_KEYS];
    std::vector<ChessMove> gameMoves;
    std::vector<ChessMoveRec> undoRecords;
    ChessSearchThreadList threads;
    ChessOpeningBook book;

    Clock::time_point searchStartTime;
    Side engineSide = WHITE;
    int multiPV = 1;

    // Search limits. The protocol's values are atomic: a protocol may set
    // them while a ponder search it started from the search thread reads them.
    std::atomic<int> searchMode{MODE_MOVE_TIME};
    std::atomic<int> depthLimit{0};
    int maxDepth = 127;
    std::atomic<uint64_t> nodeLimit{2000};
    std::atomic<uint64_t> moveTime{5000};
    std::atomic<int> clockTime[2] = {300000, 300000};
    std::atomic<int> clockIncrement[2] = {0, 0};
    std::atomic<int> movesToGo{30};
    int initialClock = 300000;
    uint64_t timeLimit = 20;
    uint64_t checkInterval = 4096;
    uint64_t checkCounter = 0;
    int searchCount = 0;
    std::atomic<bool> pondering{false};
    // Set by the input thread: the next limit check reads the clock.
    std::atomic<bool> forceTimeCheck{false};
    // A stop was asked for by the input thread (cleared by startSearch).
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> chainRequested{false};

    // Strength.
    uint64_t speedLimit = 0;
    uint64_t speedCheckCounter = 0;
    uint64_t strengthNodeLimit = 0;
    int limitStrengthMode = 0;
    int StrengthELO = 3200;
    bool strengthLimited = false;

    SMPMode smpMode = ybwc;
    int MinSplitDepth = 8;
    bool UseNullMovePruning = true;
    bool UseLMR = true;
    bool reportAllLines = false;
    bool ownBook = true;
    int SyzygyProbeDepth = 1;
    int SyzygyProbeLimit = 5;
    int probeLimit = 0;
    bool Syzygy50MoveRule = true;

private:
    void prepareSearchStart();
    void clearGame();
    void pushKey(uint64_t key);
};
