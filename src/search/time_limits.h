#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/score.h"
#include "base/timer.h"
#include "board/move.h"
#include "board/types.h"
#include "search/strength.h"

// What a search request asks for: one value, filled by a protocol (or a
// tool) from its search command alone and handed to the engine. Every limit
// it names applies, and the first one reached ends the search; a value with
// no limit at all searches until stopped or MAX_DEPTH. Times are in
// milliseconds; clocks and increments are indexed by side.
struct ChessSearchLimits {
    static constexpr uint64_t NONE = UINT64_MAX;
    static constexpr int NO_CLOCK = INT32_MIN;

    int depth = MAX_DEPTH;     // iterations (1..MAX_DEPTH)
    uint64_t nodes = NONE;     // nodes of the whole search
    // Once an iteration ends with this many nodes searched, no other starts
    // (data generation's budget: the last iteration is whole; nodes stays
    // the hard cap).
    uint64_t softNodes = NONE;
    uint64_t moveTime = NONE;  // time of the move
    int mate = 0;              // a mate in this many moves (or fewer) ends the search; 0: none
    // The answer waits for "stop" (analysis), whatever else ends the search.
    bool infinite = false;
    // The clocks count when one of them was given; a missing one is empty.
    int clock[2] = {NO_CLOCK, NO_CLOCK};
    int increment[2] = {0, 0};
    int movesToGo = 0;  // moves to the next time control, 0: the rest of the game
    // The root moves searched: only those of searchMoves when restrictRoot
    // (none at all when it is empty).
    bool restrictRoot = false;
    std::vector<ChessMove> searchMoves;

    bool isInfinite() const { return infinite; }
    bool usesClock() const { return clock[WHITE] != NO_CLOCK || clock[BLACK] != NO_CLOCK; }
    int clockOf(Side side) const { return clock[side] == NO_CLOCK ? 0 : clock[side]; }
    bool hasNodeLimit() const { return nodes != NONE; }
    // The node limit becomes the soft one, with a hard cap factor times as
    // large (SearchParams::SoftNodesHardFactor).
    void makeNodesSoft();
};

// The main thread's soft limit against a clock, scaled by how settled its
// search looks, read from its completed iterations (with Lazy SMP the main
// thread skips depths the helpers search, so depths do not count them).
class ChessIterationClock {
public:
    // A completed iteration: its depth, best move and score, and the share
    // of this search's root nodes that went to the best move (0..1).
    void completed(int depth, ChessMove best, int score, double bestNodeShare);
    int iterations() const { return int(scores.size()); }
    // The factor on the soft limit: the product of the three below once the
    // score-drop span has iterations before the last (four iterations by
    // default), 1 before. Their numbers are the Time... parameters of
    // search_params.h; the figures below are the defaults.
    double softLimitFactor() const;
    // The best move changed lately: up to 1.2; settled for ten iterations: 0.8.
    double stabilityFactor() const;
    // The score fell since three iterations ago: up to 1.25; held or rose: 0.75.
    double scoreDropFactor() const;
    // Most nodes went to other moves than the best: up to 2; few: 0.5.
    double nodeSpreadFactor() const;
    // Whether a search that has run elapsedMs should start no new iteration.
    bool pastSoftLimit(uint64_t elapsedMs, uint64_t softLimit) const {
        return double(elapsedMs) > double(softLimit) * softLimitFactor();
    }

private:
    bool historyIsLongEnough() const;

    std::vector<int> scores;  // of the completed iterations, in order
    int lastDepth = 0;
    int stableIterations = 0;
    ChessMove lastBest;
    double bestShare = 0.5;
};

// The limits of the running search and the checks that end it. The stop
// flag is read by every search thread at every node; the clock and the node
// budget are checked by the main search thread only.
class ChessSearchControl {
public:
    std::atomic<bool> stop{false};
    // The running search is a ponder search: it keeps going after its last
    // iteration until a ponder hit or a stop.
    std::atomic<bool> pondering{false};
    // Set by another thread: the next limit check reads the clock.
    std::atomic<bool> forceTimeCheck{false};
    // The front end asked the search to end ("stop", or a command that
    // needs the engine idle). Only then does an infinite or a ponder search
    // give its answer.
    std::atomic<bool> stopRequested{false};
    // The main search thread has ended its work and waits in awaitFrontEnd
    // (an infinite or ponder search's answer waits for the front end).
    std::atomic<bool> waitingForFrontEnd{false};

    ChessSearchLimits limits;
    Timer::Clock::time_point startTime = Timer::Clock::now();
    // The hard time limit of the running search (NONE: none), which ends it
    // wherever it is; with a clock (clockBudget) also the soft limit, past
    // which the main thread starts no new iteration (scaled by how settled
    // the search looks); and the last iteration of the main thread.
    uint64_t timeLimit = ChessSearchLimits::NONE;
    uint64_t softLimit = ChessSearchLimits::NONE;
    bool clockBudget = false;
    int maxDepth = MAX_DEPTH;
    uint64_t checkInterval = 4096;
    uint64_t checkCounter = 0;
    // Non-ponder searches since the new game.
    int searchCount = 0;
    uint64_t speedCheckCounter = 0;

    // A new search: its limits, its start time, a cleared stop flag (the
    // front end's request to stop is the caller's to clear).
    void start(const ChessSearchLimits& newLimits, bool ponder);
    // The time limits and the check interval of the search, for the side to
    // move (on the main search thread, once the root is known). The move
    // overhead is taken off the clock first. With a clock: the soft limit is
    // a share of the time left (the time left divided by the moves to go and
    // two more, or 1/20 of it for the rest of the game) and most of the
    // increment; the hard limit three times that, at most 60 % of the time
    // left. With more threads than cores (oversubscribed) the hard limit is
    // the soft one.
    void setupBudget(Side side, int moveOverhead = 0, bool oversubscribed = false);
    // The front end's clock runs on while an answer comes after the hard
    // limit (many more threads than cores take milliseconds to notice a stop,
    // and the answer waits until every thread has stopped). Each search's lag
    // is noted at its answer (main search thread); the estimate (the last
    // lag, or half the estimate before if that is more) is kept back from
    // the clock once for every move the budget looks ahead to (the moves to
    // go, or 50). A ponder search's clock started before the opponent moved.
    void noteAnswer() {
        const uint64_t elapsed = elapsedMs();
        const uint64_t lag = clockBudget && !startedPondering && elapsed > timeLimit ? elapsed - timeLimit : 0;
        lagMs = std::max(lag, lagMs / 2);
    }
    uint64_t lagMs = 0;
    bool startedPondering = false;
    uint64_t elapsedMs() const { return Timer::elapsedMs(startTime); }
    // Whether the hard time limit has passed (never while pondering).
    bool timeIsUp() const {
        return timeLimit != ChessSearchLimits::NONE && !pondering.load(std::memory_order_relaxed) &&
               elapsedMs() >= timeLimit;
    }
    // The end of a search on the main thread: an infinite search answers
    // only after "stop", a ponder search only after "ponderhit" or "stop",
    // even when it has nothing left to search; then every thread stops.
    void awaitFrontEnd();

    // Limit checks of the main search thread; false when the search must
    // stop (the stop flag is then set). The clock and the node counters
    // (totalNodes() sums every thread's) are read only once every
    // checkInterval calls, or at once after a forced check.
    template <typename TotalNodes>
    bool checkLimits(TotalNodes totalNodes) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (++checkCounter < checkInterval && !forceTimeCheck.load(std::memory_order_relaxed)) return true;
        return checkLimitsNow(limits.hasNodeLimit() ? totalNodes() : 0);
    }
    // Node budget of this search: the smaller of the strength limit and the
    // request's, NONE for none.
    uint64_t nodeBudget(const ChessStrength& strength) const {
        return std::min(strength.nodeLimit ? strength.nodeLimit : ChessSearchLimits::NONE, limits.nodes);
    }
    // Whether the main thread checks the node budget before every move.
    bool checksNodeBudget(const ChessStrength& strength) const {
        return nodeBudget(strength) != ChessSearchLimits::NONE;
    }
    // Whether a line's score proves the mate the request asks for.
    bool mateFound(int score) const {
        return limits.mate > 0 && score >= Score::MATE_BOUND && Score::movesToMate(score) <= limits.mate;
    }
    // The speed limit of the strength setting: every 32nd call, sleeps while
    // the search runs faster than allowed (main search thread).
    template <typename TotalNodes>
    void throttleSpeed(const ChessStrength& strength, TotalNodes totalNodes) {
        if (++speedCheckCounter % 32 == 0) throttleNow(strength, totalNodes());
    }

private:
    bool checkLimitsNow(uint64_t totalNodes);
    void throttleNow(const ChessStrength& strength, uint64_t totalNodes);
};
