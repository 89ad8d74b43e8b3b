#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "search/time_limits.h"

// The Chess Engine Communication Protocol, version 2 (the xboard protocol).
// The engine plays its reply itself at the end of a search and announces it
// with "move"; with pondering on it then plays the expected answer and
// thinks on it until the opponent's move arrives.
//
// Commands (input thread) and the end of a search (main search thread) both
// change the game: they take turns on one lock, which a command releases
// while it waits for a search to stop.
class ChessProtocolCECP : public ChessProtocol {
public:
    using ChessProtocol::ChessProtocol;

    bool init() override;
    bool parse(std::istringstream& line) override;
    bool parseInit();

    void onEndSearch(ChessMove best, ChessMove ponder, int depth, int seldepth, unsigned long nodes,
                     unsigned long timeMs) override;
    void onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                       unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(unsigned long) override {}
    void onSendInfoDepth(int) override {}
    void onSearchRootMove(ChessMove, int) override {}
    void onSendInfoMessage(const std::string& text) override;

    int protover = 0;
    int movesReceived = 0;
    bool forceMode = false;
    bool goSeen = false;
    // Between "analyze" and "exit": the engine analyses every position the
    // front end sets up and never moves.
    bool analyzing = false;
    std::atomic<bool> post{true};

    // Seconds as xboard writes them ("5", "0.05"); false for anything else.
    static bool parseSeconds(const std::string& word, double& seconds);

private:
    using Lock = std::unique_lock<std::mutex>;

    void handleMove(const std::string& word, Lock& lock);
    static bool isLegalIn(const ChessBoard& position, ChessMove move);
    // An option change: at once when no search runs, else when it has ended;
    // a value the option does not take is refused with an error line that
    // names the command.
    void setOption(ChessOption& option, const std::string& value, const std::string& command);
    void applyDeferredOptions();
    void parseLevel(std::istringstream& line);
    void sendFeatures();
    // Ends a running search; with discard its move is neither played nor sent.
    void stopSearch(Lock& lock, bool discard);
    // The engine's turn: the result line when the game is over, else a
    // search with the current time control.
    void think(Lock& lock);
    // The result line of a finished game (mate, stalemate, a draw by rule);
    // false, and nothing sent, while the game goes on.
    bool sendResult();
    // Starts a search on the current position with the current clocks; the
    // lock is released while the engine starts it (a search that cannot
    // start answers at once, through onEndSearch).
    void startSearch(Lock& lock);
    // Starts the analysis of the current position (after stopping any
    // search), leaving the time control as it is.
    void startAnalysis(Lock& lock);
    std::string moveText(ChessMove move) const;
    // Five seconds a move and the default moves per control, until the front
    // end sends a time control.
    void resetTimeControl();
    // "new": the time control in force starts again (its clocks at their
    // base, its moves per control), without a depth limit.
    void restartTimeControl();
    // The limits of a search of the current position: the time control
    // with the clocks of the side to move and of the other.
    ChessSearchLimits searchLimits() const;

    std::mutex mutex;
    bool discardResult = false;
    // The last thinking line of the running search, and whether one came
    // since a ponder hit made it the real search (written by the search's
    // reports, read at its end).
    std::mutex thinkingMutex;
    std::string lastThinking;
    bool ponderHitTaken = false;
    bool thinkingSinceHit = false;
    std::vector<std::pair<ChessOption*, std::string>> deferredOptions;
    // The position before the expected reply of a ponder search, where the
    // front end's move is read to tell a ponder hit from a miss.
    ChessBoard ponderBoard;
    // The limits of the next search, as the time-control commands set them:
    // "st" a time per move, "level" a clock (clockControl), "sd" a depth
    // beside either.
    ChessSearchLimits limits;
    bool clockControl = false;
    // Clocks given by "time" and "otim" (or "level"), in milliseconds; they
    // are applied to the side to move when a search starts.
    int engineClock = 300000;
    int opponentClock = 300000;
    // The base of the clocks of "level", where "new" sets them again.
    int clockBase = 300000;
};
