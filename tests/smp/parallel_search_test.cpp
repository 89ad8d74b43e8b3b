#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "engine/engine.h"
#include "search/search.h"
#include "smp/lazy.h"
#include "smp/ybwc.h"
#include "support/board_helpers.h"
#include "support/engine_fixture.h"
#include "support/recording_listener.h"

using namespace testsupport;

namespace {

class Parallel : public EngineFixture {
protected:
    void setThreads(int n, SMPMode mode) {
        engine->smpMode = mode;
        engine->threads.setMaxThreads(n, *engine);
    }
};

TEST(LazyVote, Examples) {
    const ChessMove a = ChessMove::make(E2, E4, PAWN), b = ChessMove::make(D2, D4, PAWN);
    using V = ChessSearchThreadLazy::Vote;
    // A: 51 x 12 + 41 x 11 = 1063 against B: 61 x 12 = 732.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 50, 12}, V{a, 40, 11}, V{b, 60, 12}}), 0);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{b, 60, 12}, V{a, 50, 12}, V{a, 40, 11}}), 2);  // A wins at thread 2
    // Negative scores: every weight stays at least the depth.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, -100, 10}, V{b, -80, 12}}), 1);
    // A thread without a result (depth 0) weighs nothing; ties keep the earlier choice.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 10, 5}, V{ChessMove(), 500, 0}}), 0);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 0, 4}, V{b, 0, 4}}), 0);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 7, 9}}), 0);
}

TEST_F(Parallel, OneThreadNeverSplits) {
    setThreads(1, ybwc);
    searchDepth(9);
    EXPECT_EQ(static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[0])->splitsOpened, 0u);
    EXPECT_EQ(listener.ends, 1);
    setThreads(2, ybwc);
    engine->MinSplitDepth = 4;
    engine->hashTable.clear();  // no answers left from the first search
    searchDepth(10);
    uint64_t splits = 0;
    for (auto* t : engine->threads.threads) splits += static_cast<ChessSearchThreadYBWC*>(t)->splitsOpened;
    EXPECT_GT(splits, 0u);
    EXPECT_GT(engine->threads.threads[1]->nodes, 0u);  // the helper did work
}

TEST_F(Parallel, FailHighAtASplitPointEndsTheWork) {
    setThreads(2, ybwc);
    // White wins the queen with Rxd5; every other move is far worse.
    ASSERT_TRUE(engine->setFENPosition("3k4/8/8/3q4/8/8/3R4/3K4 w - - 0 1"));
    auto* master = engine->threads.threads[0];
    auto search = std::make_unique<ChessSearch>(engine.get(), master, false);
    engine->threads.stop = false;
    engine->searchMode = ChessEngine::MODE_DEPTH;
    ChessMoveOrder order(&master->history, ChessMoveOrder::GENERATE_QUIETS);  // the capture comes later
    order.moveCount = 0;
    order.moves.end = 0;
    // Quiet moves first, then (as losing captures are) the capture: put it last by hand.
    ChessMoveOrder picker(&master->history, ChessMoveOrder::HASH_MOVE);
    int bestScore = -50;
    ChessMove bestMove;
    // Beta of 300: only the queen capture reaches it.
    ChessSearchYBWC::splitSearch(search.get(), &picker, -50, 300, 10, 1, 0, true, false, false, false, 0, &bestScore,
                                 &bestMove);
    EXPECT_GE(bestScore, 300);
    EXPECT_EQ(bestMove, ChessMove::make(D2, D5, ROOK, QUEEN));
    auto* ybwcMaster = static_cast<ChessSearchThreadYBWC*>(master);
    EXPECT_TRUE(ybwcMaster->splitPoints[0].cutoffFlag);
    EXPECT_EQ(ybwcMaster->splitPoints[0].childMask, 0u);  // everyone has left
    EXPECT_EQ(ybwcMaster->splitPointCount, 0);
    EXPECT_EQ(ybwcMaster->activeSplitPoint, nullptr);
}

TEST_F(Parallel, CutoffFollowsTheParentChain) {
    setThreads(2, ybwc);
    auto* t = static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[1]);
    ChessSearchSplitPoint outer, inner;
    inner.parent = &outer;
    t->activeSplitPoint = &inner;
    EXPECT_FALSE(t->cutoff());
    outer.cutoffFlag = true;
    EXPECT_TRUE(t->cutoff());
    t->activeSplitPoint = nullptr;
    EXPECT_FALSE(t->cutoff());
    // A master with eight open split points cannot open a ninth.
    t->splitPointCount = 8;
    EXPECT_FALSE(t->canSplit());
    t->splitPointCount = 0;
    EXPECT_TRUE(t->canSplit());
}

TEST_F(Parallel, AvailabilityOfAMaster) {
    setThreads(3, ybwc);
    auto* a = static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[1]);
    auto* b = engine->threads.threads[2];
    auto* c = engine->threads.threads[0];
    EXPECT_TRUE(a->isAvailable(b));
    // a is master of a split point that b helps: a may help b, not c.
    a->splitPointCount = 1;
    a->splitPoints[0].childMask = (1ULL << a->index) | (1ULL << b->index);
    EXPECT_TRUE(a->isAvailable(b));
    EXPECT_FALSE(a->isAvailable(c));
    a->searching = true;
    EXPECT_FALSE(a->isAvailable(b));
    a->searching = false;
    a->splitPointCount = 0;
    a->splitPoints[0].childMask = 0;
}

TEST_F(Parallel, ManySearchesStartedAndStopped) {
    std::mt19937 rng(3);
    int expected = 0;
    for (int i = 0; i < 120; i++) {
        if (i % 10 == 0) setThreads(1 + int(rng() % 4), rng() % 2 ? ybwc : lazy);
        engine->searchMode = i % 3 == 0 ? ChessEngine::MODE_INFINITE : ChessEngine::MODE_DEPTH;
        engine->depthLimit = 1 + int(rng() % 12);
        engine->MinSplitDepth = 2 + 2 * int(rng() % 4);
        engine->startSearch(false);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        engine->stopThinking();
        expected++;
        ASSERT_EQ(listener.ends, expected) << "search " << i;
        EXPECT_FALSE(listener.best.isNull());
    }
}

TEST_F(Parallel, BothModesFindTheMate) {
    for (SMPMode mode : {ybwc, lazy}) {
        setThreads(2, mode);
        engine->MinSplitDepth = 4;
        ASSERT_TRUE(engine->setFENPosition("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"));
        searchDepth(8);
        EXPECT_EQ(engine->getTextMove(listener.best), "d5f6") << mode;
    }
}

}  // namespace
