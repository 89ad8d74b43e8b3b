#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"
#include "support/board_helpers.h"
#include "support/engine_fixture.h"
#include "support/recording_listener.h"

using namespace TestSupport;

namespace {

// Waits until a condition holds (a search's event), at most ten seconds;
// returns whether it holds.
template <typename Condition>
bool waitUntil(Condition condition) {
    for (int i = 0; i < 10000 && !condition(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

class Search : public EngineFixture {
protected:
    // A search object on the test thread for direct calls.
    std::unique_ptr<ChessSearch> directSearch() {
        engine->context.control.stop = false;
        engine->context.control.limits = ChessSearchLimits();
        return std::make_unique<ChessSearch>(engine->context, *engine->context.workers[0], false, engine->board,
                                             engine->positionKeys, engine->positionCount);
    }
    // A full-window search of the engine's position as a node at ply, depth
    // in plies.
    int searchAt(int depth, int ply) {
        auto s = directSearch();
        ChessSearchStack* ss = s->rootStack() + ply;
        ss->inCheck = engine->board.inCheck();
        return s->search(-Score::INFINITE, Score::INFINITE, depth, false, ss);
    }
};

TEST_F(Search, MateAndStalemateScores) {
    ASSERT_TRUE(engine->setFENPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"));
    EXPECT_EQ(searchAt(3, 3), 3 - Score::MATE);

    ASSERT_TRUE(engine->setFENPosition("7k/5Q2/8/8/8/8/8/6K1 b - - 0 1"));
    engine->eval.DrawScore = 20;
    engine->context.engineSide = BLACK;  // the engine is the stalemated side: the draw counts against it
    EXPECT_EQ(searchAt(3, 2), -20);
    engine->context.engineSide = WHITE;
    EXPECT_EQ(searchAt(3, 2), 20);
}

TEST_F(Search, DrawRules) {
    // King and bishop against king: a draw by rule. Two pawns are not.
    ASSERT_TRUE(engine->setFENPosition("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1"));
    EXPECT_EQ(searchAt(4, 1), 0);
    ASSERT_TRUE(engine->setFENPosition("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1"));
    EXPECT_GT(searchAt(4, 1), 100);

    // A position of the game that stood there once before is no draw yet
    // (a threefold repetition is); inside the search a single repetition
    // is a draw at once (the side that repeats can repeat again).
    engine->setStartPosition();
    ASSERT_TRUE(engine->setMoveSquareList("g1f3 g8f6 f3g1 f6g8"));
    auto s = directSearch();
    EXPECT_FALSE(s->isRepetition());
    s->rootCount = 0;  // the same keys as positions of the search
    EXPECT_TRUE(s->isRepetition());
    ASSERT_TRUE(engine->setMoveSquareList("g1f3 g8f6 f3g1 f6g8"));
    EXPECT_TRUE(directSearch()->isRepetition());
    EXPECT_EQ(searchAt(4, 1), 0);

    // The fifty-move rule yields to checkmate.
    ASSERT_TRUE(engine->setFENPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80"));
    EXPECT_EQ(searchAt(3, 1), 1 - Score::MATE);
    ASSERT_TRUE(engine->setFENPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 80"));
    EXPECT_EQ(searchAt(3, 1), 0);
}

// The endgame rules act in the search whichever evaluation plays: a drawn
// king-and-pawn ending searches as a draw, a won one as a win (before the
// rules acted under the network, the drawn one scored +1.36 at depth 30).
TEST_F(Search, KingAndPawnEndingsFollowTheBitbaseWithEitherEvaluation) {
    for (const bool network : {true, false}) {
        engine->eval.useNetwork = network;
        engine->clearHash();
        ASSERT_TRUE(engine->setFENPosition("8/4k3/8/4K3/4P3/8/8/8 w - - 0 1"));
        listener.scores.clear();
        searchDepth(20);
        ASSERT_FALSE(listener.scores.empty());
        EXPECT_EQ(listener.scores.back(), 0) << (network ? "network" : "hand-written");
        ASSERT_TRUE(engine->setFENPosition("8/4k3/8/4K3/4P3/8/8/8 b - - 0 1"));
        listener.scores.clear();
        searchDepth(20);
        ASSERT_FALSE(listener.scores.empty());
        EXPECT_LT(listener.scores.back(), -100) << (network ? "network" : "hand-written");
    }
}

// A line cut short holds only its move; the expected reply then comes from
// the table, when it holds a legal move for the position after it (an
// interrupted fail-high re-search used to leave the answer without a ponder
// move, so that xboard got no "Hint" and pondered nothing).
TEST_F(Search, PonderMoveFromTheTableWhenTheLineIsOneMoveLong) {
    engine->setStartPosition();
    searchDepth(8);
    const ChessMove e4 = findMove(engine->board, "e2e4");
    ChessBoard after = engine->board;
    ChessMoveRec rec;
    after.makeMove(e4, rec);
    const ChessMove reply = directSearch()->ponderFromTable(e4);
    ASSERT_FALSE(reply.isNull());
    const auto legal = legalMoves(after);
    EXPECT_NE(std::find(legal.begin(), legal.end(), reply), legal.end());
    engine->clearHash();
    EXPECT_TRUE(directSearch()->ponderFromTable(e4).isNull());
}

TEST_F(Search, FindsMates) {
    struct {
        const char* fen;
        const char* move;
        int score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", Score::MATE - 1},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6", Score::MATE - 3},
        {"6k1/8/8/8/8/1r6/r7/7K w - - 0 1", "h1g1", 2 - Score::MATE},  // the only move, then mate
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(engine->setFENPosition(c.fen));
        listener.scores.clear();
        searchDepth(6);
        ASSERT_FALSE(listener.scores.empty());
        EXPECT_EQ(listener.scores.back(), c.score) << c.fen;
        EXPECT_EQ(engine->getTextMove(listener.best), c.move) << c.fen;
    }
}

TEST_F(Search, NoLegalMoveReportsNothingToPlay) {
    ASSERT_TRUE(engine->setFENPosition("7k/5Q2/8/8/8/8/8/6K1 b - - 0 1"));
    searchDepth(4);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_TRUE(listener.best.isNull());
    EXPECT_EQ(listener.depth, 0);
}

TEST_F(Search, NodeBudgetStopsTheSearch) {
    ChessSearchLimits limits;
    limits.nodes = 1000;
    engine->startSearch(limits, false);
    engine->waitEndSearch();
    EXPECT_EQ(listener.ends, 1);
    EXPECT_GE(listener.nodes, 1000u);
    EXPECT_LT(listener.nodes, 3000u);  // quiescence nodes may overshoot a little
    EXPECT_FALSE(listener.best.isNull());
    EXPECT_EQ(engine->context.control.checkInterval, 1000u);

    // A strength node budget wins over an infinite search: it stops
    // searching, though its answer waits for the stop.
    engine->setStrengthMode(ChessStrength::Mode::Nodes);
    engine->setStrengthELO(1000);
    EXPECT_EQ(engine->strength().nodeLimit, 1358u);
    ChessSearchLimits infinite;
    infinite.infinite = true;
    engine->startSearch(infinite, false);
    ASSERT_TRUE(waitUntil([&] { return engine->context.control.waitingForFrontEnd.load(); }))
        << "the budget should end the search's work";
    EXPECT_TRUE(engine->isSearching());
    EXPECT_EQ(listener.ends, 1);  // no answer before the stop
    engine->stopThinking();
    EXPECT_EQ(listener.ends, 2);
    EXPECT_GE(listener.nodes, 1358u);
    EXPECT_LT(listener.nodes, 4000u);
}

TEST_F(Search, InfiniteAndPonderSearchesWaitForTheInputThread) {
    ChessSearchLimits infinite;
    infinite.infinite = true;
    engine->startSearch(infinite, false);
    ASSERT_TRUE(waitUntil([&] { return engine->context.workers[0]->completedDepth.load() >= 3; }))
        << "three iterations completed";
    EXPECT_TRUE(engine->isSearching());
    EXPECT_EQ(listener.ends, 0);
    engine->stopThinking();
    EXPECT_FALSE(engine->isSearching());
    EXPECT_EQ(listener.ends, 1);

    // A ponder search keeps running after its last iteration, and its
    // answer waits for the hit.
    ChessSearchLimits depth2;
    depth2.depth = 2;
    engine->startSearch(depth2, true);
    ASSERT_TRUE(waitUntil([&] { return engine->context.control.waitingForFrontEnd.load(); }));
    EXPECT_TRUE(engine->isSearching());
    EXPECT_EQ(listener.ends, 1);
    engine->ponderHit();
    engine->waitEndSearch();
    EXPECT_EQ(listener.ends, 2);

    // Stop at once after the start is never lost.
    for (int i = 0; i < 20; i++) {
        engine->startSearch(infinite, false);
        engine->stopThinking();
    }
    EXPECT_EQ(listener.ends, 22);
    // Stopping while idle returns at once.
    engine->stopThinking();
}

// The xboard way of pondering: the ponder search is chained to the end of
// the search that moved. A hit that arrives before the chained search has
// started must still turn it into the real search, which then ends by its
// own limit.
TEST_F(Search, PonderHitBeforeTheChainedPonderSearchStarts) {
    struct Chaining : RecordingListener {
        ChessEngine* engine = nullptr;
        ChessSearchLimits limits;
        bool chained = false;
        void onEndSearch(ChessEngineNotifier& n, ChessMove b, ChessMove p, int d, int s, unsigned long nodes,
                         unsigned long t) override {
            if (!chained) {
                chained = true;
                engine->chainSearch(limits, true);
                engine->ponderHit();  // the front end's move, before the chained search runs
            }
            RecordingListener::onEndSearch(n, b, p, d, s, nodes, t);
        }
    } chaining;
    chaining.engine = engine.get();
    chaining.limits.moveTime = 50;
    engine->registerListener(&chaining);
    ChessSearchLimits depth1;
    depth1.depth = 1;
    engine->startSearch(depth1, false);
    EXPECT_TRUE(waitUntil([&] { return chaining.ends >= 2; })) << "the chained search still ponders";
    EXPECT_EQ(chaining.ends, 2);
    engine->stopThinking();
    engine->unregisterListener(&chaining);
}

// The soft limit (no new iteration past it) is a share of the clock and
// most of the increment; the hard limit three times that, never more than
// 60 % of the clock; neither counts on an increment the clock cannot cover.
TEST(SearchLimits, ClockBudgets) {
    struct {
        int clock, inc, movesToGo;
        uint64_t soft, hard;
    } cases[] = {
        {60000, 1000, 0, 3750, 11250},  // 60000 / 20 + 750, three times that
        {10000, 0, 1, 3333, 6000},      // one move to go: a third, at most 60 %
        {10000, 0, 20, 454, 1362},      // 10000 / 22
        {10000, 0, 200, 192, 576},      // at most 50 moves counted
        {100, 1000, 0, 60, 60},         // never more than the clock holds
        {-50, 0, 0, 1, 1},
    };
    ChessSearchControl control;
    for (const auto& c : cases) {
        ChessSearchLimits limits;
        limits.clock[WHITE] = c.clock;
        limits.increment[WHITE] = c.inc;
        limits.movesToGo = c.movesToGo;
        control.start(limits, false);
        control.setupBudget(WHITE);
        EXPECT_TRUE(control.clockBudget);
        EXPECT_EQ(control.softLimit, c.soft) << c.clock << " " << c.inc << " " << c.movesToGo;
        EXPECT_EQ(control.timeLimit, c.hard) << c.clock << " " << c.inc << " " << c.movesToGo;
    }
    // The move overhead comes off the clock first: 59000 / 20 + 750.
    ChessSearchLimits clock;
    clock.clock[BLACK] = 60000;
    clock.increment[BLACK] = 1000;
    control.start(clock, false);
    control.setupBudget(BLACK, 1000);
    EXPECT_EQ(control.softLimit, 3700u);
    EXPECT_EQ(control.timeLimit, 11100u);
    // An overhead larger than the clock leaves the least budget.
    clock.clock[BLACK] = 500;
    control.start(clock, false);
    control.setupBudget(BLACK, 5000);
    EXPECT_EQ(control.timeLimit, 1u);
    // A move time below the clock's hard limit wins; no soft limit then.
    clock.clock[BLACK] = 60000;
    clock.moveTime = 500;
    control.start(clock, false);
    control.setupBudget(BLACK);
    EXPECT_EQ(control.timeLimit, 500u);
    EXPECT_FALSE(control.clockBudget);
    ChessSearchLimits infinite;
    infinite.infinite = true;
    control.start(infinite, false);
    control.setupBudget(WHITE);
    EXPECT_EQ(control.timeLimit, ~0ULL);
}

// With many more threads than cores: the hard limit is the soft one, and the
// lag of late answers and slow wind-downs is kept back from the clock.
TEST(SearchLimits, ClockBudgetsOfASlowEngine) {
    ChessSearchControl control;
    ChessSearchLimits clock;
    clock.clock[WHITE] = 60000;
    clock.increment[WHITE] = 1000;
    control.start(clock, false);
    control.setupBudget(WHITE, 0, true);
    EXPECT_EQ(control.softLimit, 3750u);
    EXPECT_EQ(control.timeLimit, 3750u);

    // An answer 60 ms after the hard limit (helpers stopped late): 60 ms a
    // move kept back for 50 moves, (60000 - 3000) / 20 + 750.
    control.timeLimit = 10;
    control.startTime = Timer::Clock::now() - std::chrono::milliseconds(70);
    control.noteAnswer();
    EXPECT_GE(control.lagMs, 60u);
    control.lagMs = 60;
    control.start(clock, false);
    control.setupBudget(WHITE);
    EXPECT_EQ(control.softLimit, 3600u);
    // With 10 moves to go, 10 moves' lag: (60000 - 600) / 12 + 750.
    clock.movesToGo = 10;
    control.start(clock, false);
    control.setupBudget(WHITE);
    EXPECT_EQ(control.softLimit, 5700u);
    clock.movesToGo = 0;

    // A quick answer halves the estimate; a ponder search's time before the
    // ponder hit is no lag.
    control.noteAnswer();
    EXPECT_EQ(control.lagMs, 30u);
    control.start(clock, true);
    control.setupBudget(WHITE);
    control.timeLimit = 10;
    control.startTime = Timer::Clock::now() - std::chrono::milliseconds(500);
    control.noteAnswer();
    EXPECT_EQ(control.lagMs, 15u);
}

TEST_F(Search, SingleLegalMoveInClockModeAnswersAfterOneIteration) {
    ASSERT_TRUE(engine->setFENPosition("7k/8/8/8/8/8/r7/K1r5 w - - 0 1"));  // double check: only Kxa2
    ChessSearchLimits limits;
    limits.clock[WHITE] = limits.clock[BLACK] = 60000;
    engine->startSearch(limits, false);
    engine->waitEndSearch();
    EXPECT_EQ(listener.depth, 1);
    EXPECT_EQ(engine->getTextMove(listener.best), "a1a2");
}

TEST(SearchStrength, StrengthMapping) {
    struct {
        int elo;
        uint64_t limit;
    } cases[] = {{500, 1358}, {1000, 1358}, {1500, 10668}, {2000, 83804}, {2500, 658339}, {3000, 5171665},
                 {3199, 11746601}};
    ChessStrength strength;
    for (int mode = 0; mode < 2; mode++) {
        strength.mode = mode ? ChessStrength::Mode::Nodes : ChessStrength::Mode::Speed;
        for (const auto& c : cases) {
            strength.setElo(c.elo);
            EXPECT_TRUE(strength.limited);
            EXPECT_EQ(mode ? strength.nodeLimit : strength.speedLimit, c.limit) << c.elo;
            EXPECT_EQ(mode ? strength.speedLimit : strength.nodeLimit, 0u);
        }
    }
    for (int elo : {3200, 5000}) {
        strength.setElo(elo);
        EXPECT_FALSE(strength.limited);
        EXPECT_EQ(strength.elo, 3200);
        EXPECT_EQ(strength.speedLimit + strength.nodeLimit, 0u);
    }
}

TEST_F(Search, ThreadListLimits) {
    engine->setThreadCount(0);
    EXPECT_EQ(engine->threadCount(), 1);
    engine->setThreadCount(100);
    EXPECT_EQ(engine->threadCount(), ChessSearchThreadList::MAX_YBWC_THREADS);
    engine->setThreadCount(ChessSearchThreadList::MAX_YBWC_THREADS - 1);
    EXPECT_EQ(engine->threadCount(), ChessSearchThreadList::MAX_YBWC_THREADS - 1);
    engine->setSMPMode(SMPMode::Lazy);
    engine->setThreadCount(100);
    EXPECT_EQ(engine->threadCount(), 100);
    engine->setThreadCount(300);
    EXPECT_EQ(engine->threadCount(), 256);
    engine->setThreadCount(1);
    searchDepth(3);
    EXPECT_EQ(listener.ends, 1);
}

// The correction history moves the static evaluation towards the search's
// results at nodes of the same pawns and side to move, never further than
// its bound nor to a decisive score; other pawn structures and the other
// side to move keep their evaluation.
TEST_F(Search, CorrectionHistoryFollowsTheMissesWithinItsBound) {
    ASSERT_TRUE(engine->setFENPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
    engine->context.workers[0]->history->clear();
    auto s = directSearch();
    ChessSearchStack* ss = s->rootStack() + 2;
    const int raw = 40;
    EXPECT_EQ(s->correctedEval(raw, ss), raw) << "no correction learnt yet";
    ss->staticEval = raw;
    for (int i = 0; i < 50; i++) s->updateCorrection(ss, raw + 300, 12);  // the search finds more, again and again
    const int corrected = s->correctedEval(raw, ss);
    EXPECT_GT(corrected, raw);
    EXPECT_LE(corrected, raw + SearchParams::CorrMax);
    EXPECT_LT(s->correctedEval(Score::TB_WIN_IN_MAX_PLY - 2, ss), Score::TB_WIN_IN_MAX_PLY) << "never decisive";
    // A miss the other way pulls it back.
    for (int i = 0; i < 50; i++) s->updateCorrection(ss, raw - 300, 12);
    EXPECT_LT(s->correctedEval(raw, ss), raw);

    // Other pawns, the other side to move: untouched.
    ASSERT_TRUE(engine->setFENPosition("r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 3"));
    auto other = directSearch();
    EXPECT_EQ(other->correctedEval(raw, other->rootStack() + 2), raw);
    ASSERT_TRUE(engine->setFENPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3"));
    auto black = directSearch();
    EXPECT_EQ(black->correctedEval(raw, black->rootStack() + 2), raw);
}

// The reduction grows with depth and with the moves already searched, from
// nothing for the first move; late-move pruning allows more moves deeper
// and more again when the evaluation improves.
TEST(SearchTables, ReductionAndPruningTables) {
    ChessSearch::initTables();
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(ChessSearch::lmrReduction[0][i], 0);
        EXPECT_EQ(ChessSearch::lmrReduction[i][0], 0);
    }
    for (int d = 1; d < 64; d++)
        for (int m = 1; m < 64; m++) {
            EXPECT_GE(ChessSearch::lmrReduction[d][m], ChessSearch::lmrReduction[d - 1][m]);
            EXPECT_GE(ChessSearch::lmrReduction[d][m], ChessSearch::lmrReduction[d][m - 1]);
        }
    EXPECT_EQ(ChessSearch::lmrReduction[1][1], 0);
    EXPECT_GE(ChessSearch::lmrReduction[20][40], 3);
    for (int d = 1; d < 16; d++) {
        EXPECT_GE(ChessSearch::lmpCount[0][d], ChessSearch::lmpCount[0][d - 1]);
        EXPECT_GE(ChessSearch::lmpCount[1][d], ChessSearch::lmpCount[0][d]);
    }
}

}  // namespace

// Lazy SMP: where a thread's next iteration starts, given what the other
// threads are searching (iterationDepth) and have completed (completedDepth).
TEST(SearchIterations, ThreadsSpreadOverTheDepths) {
    struct Case {
        int threads, next, last;
        int others[3][2];  // per other thread: searching, completed
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {1, 5, 20, {}, 5, "alone: every depth in turn"},
        {2, 5, 20, {{4, 3}}, 5, "the other thread is behind"},
        {2, 5, 20, {{5, 4}}, 6, "the other thread searches this depth"},
        {2, 5, 20, {{8, 7}}, 9, "the other thread completed deeper iterations"},
        {2, 5, 6, {{8, 7}}, 6, "never beyond the last iteration"},
        {2, 6, 6, {{6, 5}}, 6, "the last iteration itself is searched"},
        {3, 5, 20, {{5, 4}, {3, 2}}, 5, "one of three: not half"},
        {3, 5, 20, {{5, 3}, {6, 3}}, 6, "two of three at 5 or deeper, one of three at 6"},
        {4, 5, 20, {{6, 4}, {6, 4}, {3, 2}}, 7, "half of four search depth 6"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ChessSearchWorker>> owned;
        std::vector<ChessSearchWorker*> workers;
        for (int i = 0; i < c.threads; i++) {
            owned.push_back(std::make_unique<ChessSearchWorker>(i));
            workers.push_back(owned.back().get());
            if (i > 0) {
                owned.back()->iterationDepth = c.others[i - 1][0];
                owned.back()->completedDepth = c.others[i - 1][1];
            }
        }
        EXPECT_EQ(spreadIteration(c.next, c.last, *workers[0], workers), c.expected) << c.what;
    }
}
