#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"
#include "support/board_helpers.h"
#include "support/engine_fixture.h"
#include "support/recording_listener.h"

using namespace testsupport;

namespace {

class Search : public EngineFixture {
protected:
    // A search object on the test thread for direct calls.
    std::unique_ptr<ChessSearch> directSearch() {
        engine->threads.stop = false;
        engine->searchMode = ChessEngine::MODE_DEPTH;
        return std::make_unique<ChessSearch>(engine.get(), engine->threads.threads[0], false);
    }
};

TEST_F(Search, MateAndStalemateScores) {
    ASSERT_TRUE(engine->setFENPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"));
    auto s = directSearch();
    EXPECT_EQ(s->search(-Score::INFINITE, Score::INFINITE, 6, 3, true, true), 3 - Score::MATE);

    ASSERT_TRUE(engine->setFENPosition("7k/5Q2/8/8/8/8/8/6K1 b - - 0 1"));
    engine->eval.DrawScore = 20;
    engine->engineSide = BLACK;  // the engine is the stalemated side: the draw counts against it
    s = directSearch();
    EXPECT_EQ(s->search(-Score::INFINITE, Score::INFINITE, 6, 2, true, false), -20);
    engine->engineSide = WHITE;
    s = directSearch();
    EXPECT_EQ(s->search(-Score::INFINITE, Score::INFINITE, 6, 2, true, false), 20);
}

TEST_F(Search, DrawRules) {
    // King and bishop against king: a draw by rule. Two pawns are not.
    ASSERT_TRUE(engine->setFENPosition("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1"));
    EXPECT_EQ(directSearch()->search(-Score::INFINITE, Score::INFINITE, 8, 1, true, false), 0);
    ASSERT_TRUE(engine->setFENPosition("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1"));
    EXPECT_GT(directSearch()->search(-Score::INFINITE, Score::INFINITE, 8, 1, true, false), 100);

    // A single repetition inside the line (four plies back) is a draw.
    engine->setStartPosition();
    ASSERT_TRUE(engine->setMoveSquareList("g1f3 g8f6 f3g1 f6g8"));
    EXPECT_EQ(directSearch()->search(-Score::INFINITE, Score::INFINITE, 8, 1, true, false), 0);

    // The fifty-move rule yields to checkmate.
    ASSERT_TRUE(engine->setFENPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80"));
    EXPECT_EQ(directSearch()->search(-Score::INFINITE, Score::INFINITE, 6, 1, true, true), 1 - Score::MATE);
    ASSERT_TRUE(engine->setFENPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 80"));
    EXPECT_EQ(directSearch()->search(-Score::INFINITE, Score::INFINITE, 6, 1, true, false), 0);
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
    engine->searchMode = ChessEngine::MODE_NODES;
    engine->nodeLimit = 1000;
    engine->startSearch(false);
    engine->threads.waitEndSearch();
    EXPECT_EQ(listener.ends, 1);
    EXPECT_GE(listener.nodes, 1000u);
    EXPECT_LT(listener.nodes, 3000u);  // quiescence nodes may overshoot a little
    EXPECT_FALSE(listener.best.isNull());
    EXPECT_EQ(engine->checkInterval, 1000u);

    // A strength node budget wins over an infinite search.
    engine->limitStrengthMode = 1;
    engine->setStrengthELO(1000);
    EXPECT_EQ(engine->strengthNodeLimit, 1358u);
    engine->searchMode = ChessEngine::MODE_INFINITE;
    engine->startSearch(false);
    engine->threads.waitEndSearch();
    EXPECT_EQ(listener.ends, 2);
    EXPECT_GE(listener.nodes, 1358u);
    EXPECT_LT(listener.nodes, 4000u);
}

TEST_F(Search, InfiniteAndPonderSearchesWaitForTheInputThread) {
    engine->searchMode = ChessEngine::MODE_INFINITE;
    engine->startSearch(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(engine->isSearching());
    engine->stopThinking();
    EXPECT_FALSE(engine->isSearching());
    EXPECT_EQ(listener.ends, 1);

    // A ponder search keeps running after its last iteration.
    engine->searchMode = ChessEngine::MODE_DEPTH;
    engine->depthLimit = 2;
    engine->startSearch(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(engine->isSearching());
    EXPECT_EQ(listener.ends, 1);
    engine->ponderHit();
    engine->threads.waitEndSearch();
    EXPECT_EQ(listener.ends, 2);

    // Stop at once after the start is never lost.
    engine->searchMode = ChessEngine::MODE_INFINITE;
    for (int i = 0; i < 20; i++) {
        engine->startSearch(false);
        engine->stopThinking();
    }
    EXPECT_EQ(listener.ends, 22);
    // Stopping while idle returns at once.
    engine->stopThinking();
}

TEST_F(Search, ClockBudgets) {
    struct {
        int clock, inc, movesToGo, searchCount;
        uint64_t budget;
    } cases[] = {
        {60000, 1000, 0, 9, 3000},    // tenth search: 60000 / 30 + 1000
        {60000, 1000, 0, 0, 5700},    // first search: 1.9 x 3000
        {10000, 0, 1, 9, 5000},       // moves to go 1 counts as 2
        {10000, 0, 20, 9, 500},
        {100, 1000, 0, 9, 75},        // never more than the clock holds
        {-50, 0, 0, 9, 1},
    };
    for (const auto& c : cases) {
        engine->searchMode = ChessEngine::MODE_CLOCK;
        engine->clockTime[WHITE] = c.clock;
        engine->clockIncrement[WHITE] = c.inc;
        engine->movesToGo = c.movesToGo;
        engine->searchCount = c.searchCount;
        engine->setupLimits();
        EXPECT_EQ(engine->timeLimit, c.budget) << c.clock << " " << c.inc << " " << c.movesToGo;
    }
    engine->searchMode = ChessEngine::MODE_INFINITE;
    engine->setupLimits();
    EXPECT_EQ(engine->timeLimit, ~0ULL);
}

TEST_F(Search, SingleLegalMoveInClockModeAnswersAfterOneIteration) {
    ASSERT_TRUE(engine->setFENPosition("7k/8/8/8/8/8/r7/K1r5 w - - 0 1"));  // double check: only Kxa2
    engine->searchMode = ChessEngine::MODE_CLOCK;
    engine->clockTime[WHITE] = engine->clockTime[BLACK] = 60000;
    engine->startSearch(false);
    engine->threads.waitEndSearch();
    EXPECT_EQ(listener.depth, 1);
    EXPECT_EQ(engine->getTextMove(listener.best), "a1a2");
}

TEST_F(Search, StrengthMapping) {
    struct {
        int elo;
        uint64_t limit;
    } cases[] = {{500, 1358}, {1000, 1358}, {1500, 10668}, {2000, 83804}, {2500, 658339}, {3000, 5171665},
                 {3199, 11746601}};
    for (int mode = 0; mode < 2; mode++) {
        engine->limitStrengthMode = mode;
        for (const auto& c : cases) {
            engine->setStrengthELO(c.elo);
            EXPECT_TRUE(engine->strengthLimited);
            EXPECT_EQ(mode ? engine->strengthNodeLimit : engine->speedLimit, c.limit) << c.elo;
            EXPECT_EQ(mode ? engine->speedLimit : engine->strengthNodeLimit, 0u);
        }
    }
    for (int elo : {3200, 5000}) {
        engine->setStrengthELO(elo);
        EXPECT_FALSE(engine->strengthLimited);
        EXPECT_EQ(engine->StrengthELO, 3200);
        EXPECT_EQ(engine->speedLimit + engine->strengthNodeLimit, 0u);
    }
}

TEST_F(Search, ThreadListLimits) {
    engine->threads.setMaxThreads(0, *engine);
    EXPECT_EQ(engine->threads.threads.size(), 1u);
    engine->threads.setMaxThreads(100, *engine);
    EXPECT_EQ(engine->threads.threads.size(), 64u);
    engine->smpMode = lazy;
    engine->threads.setMaxThreads(100, *engine);
    EXPECT_EQ(engine->threads.threads.size(), 100u);
    engine->threads.setMaxThreads(300, *engine);
    EXPECT_EQ(engine->threads.threads.size(), 256u);
    engine->threads.setMaxThreads(1, *engine);
    searchDepth(3);
    EXPECT_EQ(listener.ends, 1);
}

TEST(SearchTables, ReductionTable) {
    ChessSearch::initTables();
    EXPECT_EQ(ChessSearch::lmr_reduction[0][10], 0);
    EXPECT_EQ(ChessSearch::lmr_reduction[10][0], 0);
    EXPECT_EQ(ChessSearch::lmr_reduction[1][63], 0);
    for (int d : {2, 5, 9, 20, 63})
        for (int m : {2, 7, 30, 63})
            EXPECT_EQ(ChessSearch::lmr_reduction[d][m],
                      std::min(10, int(std::floor(std::log(d) * std::log(m) / 2.3))));
}

}  // namespace
