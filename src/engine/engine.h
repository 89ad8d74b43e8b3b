#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/opening_book.h"
#include "engine/listener.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/transposition_table.h"
#include "smp/search_thread.h"

// The engine: the game (board, moves played, undo records, the keys of the
// positions since the last irreversible move), the evaluation, the
// transposition table, the book, the search threads and the search
// settings. A protocol changes it only through its methods, hands every
// search its limits as one value, and hears of the search through the
// listener notifications.
class ChessEngine : public ChessEngineNotifier, private ChessSearchReporter, private ChessSearchRequestHandler {
public:
    ChessEngine();
    ~ChessEngine() override;
    ChessEngine(const ChessEngine&) = delete;
    ChessEngine& operator=(const ChessEngine&) = delete;

    // Prepares the engine for a protocol or a tool: evaluation defaults,
    // table of hashMegabytes, search threads, start position.
    void init(int hashMegabytes);
    // A new game: start position, cleared table, default search limits.
    void newGame();

    // ---- The game ----------------------------------------------------------
    void setStartPosition();
    // A FEN position (see ChessFENParser::set); a refused FEN leaves the game
    // as it was and error, when given, says why.
    bool setFENPosition(const std::string& fen, std::string* error = nullptr);
    // The position of an EPD line (its operations are not read here).
    bool setEPDPosition(const std::string& line, std::string* error = nullptr);
    // A whole position of the front end: a FEN (the start position when fen
    // is empty) and the moves played from it, all or nothing. On a refusal
    // the game stays as it was and error says what is wrong.
    bool setPosition(const std::string& fen, const std::string& moves, std::string& error);
    bool playMove(ChessMove move);
    bool takeBack();
    // Plays a space-separated list of moves in coordinate text (e2e4, e7e8q)
    // or O-O / O-O-O; stops at the first bad item and reports it.
    bool setMoveSquareList(const std::string& moves);
    bool errorMoveFromGUI(const std::string& text);
    // Reads one move in coordinate text (or O-O / O-O-O) for the side to
    // move of the game, or of another position; 0 when the text is
    // malformed. The move is not checked for legality. A castling is
    // written as the king taking its own castling rook (e1h1, b1a1), and,
    // with Chess960 off, as the king's two-square step from e1 or e8 (e1g1,
    // e8c8) too; every other king move (d1c1 beside a rook on a1) is the
    // king's step. getTextMove writes every move so that it reads back.
    ChessMove moveFromText(const std::string& text) const;
    ChessMove moveFromText(const std::string& text, const ChessBoard& position) const;
    // Whether a move is one of the legal moves of the game's position.
    bool isLegalMove(ChessMove move) const;
    std::string getTextMove(ChessMove move) const;
    std::string getTextPV(const ChessMove* pv, int count) const;
    // The full-move number of the game's position: the first position's
    // (1 from the start position, a FEN's own number, where 0 counts as
    // 1), one more after every move of Black.
    int fullMoveNumber() const { return firstMoveNumber + (int(gameMoves.size()) + (firstSide == BLACK ? 1 : 0)) / 2; }
    // The game's position as a FEN (ChessFENParser::get) with its
    // full-move number.
    std::string fen() const;
    bool isChess960() const { return chess960; }
    void setChess960(bool on) { chess960 = on; }

    // How the game stands: over by mate, stalemate or a draw by rule.
    enum class GameResult { None, WhiteMates, BlackMates, Stalemate, FiftyMoveRule, Repetition, InsufficientMaterial };
    GameResult gameResult() const;
    // Times the current position stood before since the last irreversible
    // move (2: a threefold repetition).
    int repetitions() const;

    // ---- Searching (called from the input thread) ---------------------------
    // Starts a search of the current position (after any running one has
    // ended) and returns at once; the end comes as onEndSearch.
    void startSearch(const ChessSearchLimits& limits, bool ponder);
    // Ends a running search and returns once it has ended.
    void stopThinking();
    // Called by a listener at the end of a search, on the main search
    // thread: the next search starts as soon as this one has ended, without
    // the engine counting as idle in between.
    void chainSearch(const ChessSearchLimits& limits, bool ponder);
    // Ends pondering: the running search now keeps its limits.
    void ponderHit();
    bool isSearching() const { return threads.isSearching(); }
    // The limits of the running (or the last) search.
    const ChessSearchLimits& searchLimits() const { return context.control.limits; }
    // Returns once the running search has ended by itself.
    void waitEndSearch() { threads.waitEndSearch(); }
    // The preparation of a search request on the main search thread: legal
    // root moves, book move, tablebase filter, time budget, new table
    // generation. False when the request is already answered (no legal
    // move, book move).
    bool prepareSearch(ChessRootMoves& root);

    // ---- Settings (while no search runs) -----------------------------------
    void setHashSize(int megabytes) { hashTable.init(unsigned(megabytes < 0 ? 0 : megabytes)); }
    void clearHash();
    // Rebuilds the threads (count limited to what the mode allows).
    void setThreadCount(int count) { threads.setMaxThreads(count); }
    int threadCount() const { return int(threads.threads.size()); }
    // The parallel mode of the threads built from now on.
    void setSMPMode(SMPMode mode) { threads.setMode(mode); }
    // Strength: the mode first, then the Elo (MAX_ELO: full strength).
    void setStrengthMode(ChessStrength::Mode mode) { context.strength.mode = mode; }
    void setStrengthELO(int elo) { context.strength.setElo(elo); }
    const ChessStrength& strength() const { return context.strength; }
    // Loads a personality file (an empty name restores the defaults); true
    // when it is in force.
    bool loadPersonality(const std::string& fileName) { return eval.loadPersonality(fileName); }
    void setDrawScore(int score) { eval.DrawScore = score; }
    void setNullMovePruning(bool on) { context.settings.useNullMovePruning = on; }
    void setLateMoveReduction(bool on) { context.settings.useLMR = on; }
    void setMultiPV(int lines) { context.settings.multiPV = lines; }
    void setReportAllLines(bool on) { context.settings.reportAllLines = on; }
    void setSyzygyProbeDepth(int plies) { context.settings.syzygyProbeDepth = plies; }
    void setSyzygyProbeLimit(int pieces) { context.settings.syzygyProbeLimit = pieces; }
    void setSyzygy50MoveRule(bool on) { context.settings.syzygy50MoveRule = on; }
    void setMoveOverhead(int ms) { context.settings.moveOverhead = ms; }
    // Smallest depth in plies at which the threads share a node.
    void setMinSplitDepth(int plies) { context.settings.minSplitDepth = plies; }
    const ChessSearchSettings& searchSettings() const { return context.settings; }
    // The book's moves are played when it is open and switched on.
    bool openBook(const std::string& fileName) { return ownBook = book.open(fileName); }
    void closeBook() {
        ownBook = false;
        book.close();
    }
    // The book moves of the current position, listed on out.
    void listBookMoves(std::ostream& out) { book.showBookMoves(board, ownBook, out); }
    // The static evaluations of the current position for the side to move
    // (with the main search thread's pawn table): the one in play, the
    // network's and the hand-written one; false without threads.
    struct StaticEvaluations {
        int inPlay = 0, network = 0, handWritten = 0;
        bool networkInUse = false;
    };
    bool staticEvaluation(StaticEvaluations& scores);
    // The end of the program: the search threads stopped and the table freed.
    void release();

    // What the tablebases say of the root of the search under way (Unknown
    // outside them); read by the reports on the search thread.
    const ChessTablebaseRoot& rootTablebaseResult() const { return tablebaseRoot; }

    ChessBoard board;
    ChessEval eval;
    ChessHashTable hashTable;
    int positionCount = 0;
    uint64_t positionKeys[MAX_KEYS];
    std::vector<ChessMove> gameMoves;
    std::vector<ChessMoveRec> undoRecords;
    ChessOpeningBook book;
    ChessSearchContext context;
    ChessSearchThreadList threads;

private:
    // Search reports, passed on to the listeners.
    void reportLine(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength, uint64_t nodes,
                    uint64_t timeMs, int seldepth, int bound, uint64_t tbhits) override;
    // Lines reported in the search under way.
    std::atomic<int> linesReported{0};
    // What the tablebases say of the root of the search under way: its
    // lines report that result, not the score the search found, unless the
    // search proves a mate.
    ChessTablebaseRoot tablebaseRoot;
    void reportDepth(int depth) override { notifyInfoDepth(depth); }
    void reportRootMove(ChessMove move, int moveNumber) override { notifySearchRootMove(move, moveNumber); }
    void reportHashFull(int permill) override { notifyHashFull(unsigned(permill)); }
    // The search request of the main search thread.
    void runSearchRequest() override;
    bool takeChainedRequest() override;

    // The new search's limits, its counters cleared.
    void prepareSearchStart(const ChessSearchLimits& limits, bool ponder);
    void clearGame();
    void pushKey(uint64_t key);

    // The full-move number and the side to move of the game's first
    // position, the one set up before gameMoves.
    int firstMoveNumber = 1;
    Side firstSide = WHITE;
    // Read by the search thread's reports while a protocol may set it.
    std::atomic<bool> chess960{false};
    bool ownBook = true;
    // The evaluation the table's scores were found with: a search under
    // another one (a network, a personality or UseNNUE changed since)
    // starts from an empty table.
    uint64_t tableEvalChanges = 0;
    bool tableNetworkInUse = true;
    void forgetScoresOfAnotherEvaluation();
    // A search chained by chainSearch, with its limits.
    std::atomic<bool> chainRequested{false};
    ChessSearchLimits chainedLimits;
    bool chainedPonder = false;
};
