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

using namespace TestSupport;

namespace {

class Parallel : public EngineFixture {
protected:
    void setThreads(int n, SMPMode mode) {
        engine->setSMPMode(mode);
        engine->setThreadCount(n);
    }
};

TEST(LazyVote, Examples) {
    const ChessMove a = ChessMove::make(E2, E4, PAWN), b = ChessMove::make(D2, D4, PAWN);
    using V = ChessSearchThreadLazy::Vote;
    // A: 51 x 12 + 41 x 11 = 1063 against B: 61 x 12 = 732.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 50, 12}, V{a, 40, 11}, V{b, 60, 12}}), 0);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{b, 60, 12}, V{a, 50, 12}, V{a, 40, 11}}), 1);
    // The deepest thread of the winning move answers, even when an earlier
    // thread chose the same move without finishing an iteration.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 40, 11}, V{a, 50, 12}, V{b, 60, 12}}), 1);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 0, 0}, V{a, 30, 1}}), 1);
    // Negative scores: every weight stays at least the depth.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, -100, 10}, V{b, -80, 12}}), 1);
    // A thread without a result (depth 0) weighs nothing; ties keep the earlier choice.
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 10, 5}, V{ChessMove(), 500, 0}}), 0);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 0, 4}, V{b, 0, 4}}), 0);
    EXPECT_EQ(ChessSearchThreadLazy::vote({V{a, 7, 9}}), 0);
}

TEST_F(Parallel, OneThreadNeverSplits) {
    setThreads(1, SMPMode::YBWC);
    searchDepth(9);
    EXPECT_EQ(static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[0])->splitsOpened, 0u);
    EXPECT_EQ(listener.ends, 1);
    setThreads(2, SMPMode::YBWC);
    engine->setMinSplitDepth(2);
    engine->clearHash();  // no answers left from the first search
    searchDepth(10);
    uint64_t splits = 0;
    for (auto* t : engine->threads.threads) splits += static_cast<ChessSearchThreadYBWC*>(t)->splitsOpened;
    EXPECT_GT(splits, 0u);
    EXPECT_GT(engine->threads.threads[1]->nodes, 0u);  // the helper did work
}

// The master of a 2-thread YBWC search splits a node of the given position
// at ply 1 (its first move searched with the given best score) and searches
// the rest of its moves with the helper; the node after the split.
ChessSearchNode splitNodeOf(ChessEngine& engine, const char* fen, int alpha, int beta, int bestScore, int depth) {
    ChessSearchNode node;
    if (!engine.setFENPosition(fen)) {
        ADD_FAILURE() << "bad FEN " << fen;
        return node;
    }
    auto* master = static_cast<ChessSearchThreadYBWC*>(engine.threads.threads[0]);
    auto search = std::make_unique<ChessSearch>(engine.context, *master, false, engine.board, engine.positionKeys,
                                                engine.positionCount);
    engine.context.control.stop = false;
    engine.context.control.limits = ChessSearchLimits();
    ChessNodeHistory history;
    history.history = master->history.get();
    history.side = engine.board.side;
    history.ply = 1;
    ChessMoveOrder picker(history, ChessMove(), false);
    node.alpha = alpha;
    node.beta = beta;
    node.bestScore = bestScore;
    node.depth = depth;
    node.ply = 1;
    node.cutNode = beta - alpha == 1;
    node.staticEval = 0;
    search->rootStack()[1].inCheck = false;
    search->rootStack()[1].staticEval = 0;
    node.exposing = engine.board.exposingSquares(false);
    node.order = &picker;
    master->split(*search, node);
    node.order = nullptr;
    return node;
}

TEST_F(Parallel, FailHighAtASplitPointEndsTheWork) {
    setThreads(2, SMPMode::YBWC);
    // White wins the queen with Rxd5; every other move is far worse. Beta of
    // 300: only the queen capture reaches it.
    const ChessSearchNode node = splitNodeOf(*engine, "3k4/8/8/3q4/8/8/3R4/3K4 w - - 0 1", -50, 300, -50, 5);
    EXPECT_GE(node.bestScore, 300);
    EXPECT_EQ(node.bestMove, ChessMove::make(D2, D5, ROOK, QUEEN));
    auto* master = static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[0]);
    EXPECT_TRUE(master->splitPoints[0].cutoffFlag);
    EXPECT_EQ(master->splitPoints[0].childMask, 0u);  // everyone has left
    EXPECT_EQ(master->splitPointCount, 0);
    EXPECT_EQ(master->activeSplitPoint, nullptr);
}

// A node whose first move failed low far below alpha (fail-soft) and then
// split: the other moves are searched against the node's alpha, not against
// that low score, so a move that does not beat alpha is not the best move
// and the node still fails low (the table would otherwise store an exact
// score for it).
TEST_F(Parallel, SplitAfterAFailLowKeepsTheNodesAlpha) {
    setThreads(2, SMPMode::YBWC);
    // No move of this quiet opening wins 4 pawns; the first one scored -600.
    const ChessSearchNode node =
        splitNodeOf(*engine, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 400, 401, -600, 4);
    EXPECT_TRUE(node.bestMove.isNull()) << node.bestMove.text();
    EXPECT_LE(node.bestScore, 400);
    EXPECT_GT(node.bestScore, -600);  // fail-soft: the best of the moves searched
    EXPECT_EQ(static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[0])->splitPointCount, 0);
}

TEST_F(Parallel, CutoffFollowsTheParentChain) {
    setThreads(2, SMPMode::YBWC);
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
    setThreads(3, SMPMode::YBWC);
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
        if (i % 10 == 0) setThreads(1 + int(rng() % 4), rng() % 2 ? SMPMode::YBWC : SMPMode::Lazy);
        ChessSearchLimits limits;
        limits.infinite = i % 3 == 0;
        limits.depth = 1 + int(rng() % 12);
        engine->setMinSplitDepth(1 + int(rng() % 4));
        engine->startSearch(limits, false);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        engine->stopThinking();
        expected++;
        ASSERT_EQ(listener.ends, expected) << "search " << i;
        EXPECT_FALSE(listener.best.isNull());
    }
}

// Lazy SMP: every thread stops at the depth limit (a helper used to go on
// iterating until the main thread had finished), and the search's answer
// comes from a completed iteration.
TEST_F(Parallel, LazyHelpersStopAtTheDepthLimit) {
    setThreads(2, SMPMode::Lazy);
    ASSERT_TRUE(engine->setFENPosition("8/8/8/4k3/8/8/3QK3/8 w - - 0 1"));
    for (int depth : {1, 2, 5, 9}) {
        searchDepth(depth);
        for (const ChessSearchThread* t : engine->threads.threads)
            EXPECT_LE(t->result.depth, depth) << "thread " << t->index << ", limit " << depth;
        EXPECT_GE(listener.depth, 1);
        EXPECT_LE(listener.depth, depth);
        EXPECT_FALSE(listener.best.isNull());
    }
}

// Lazy SMP with many more threads than cores: the main thread votes before
// most helpers have started this search, and a helper's move of the last
// search (another position) must not take part (it was answered, illegal).
TEST_F(Parallel, LazyAnswersComeFromThisSearch) {
    setThreads(48, SMPMode::Lazy);
    const char* positions[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                               "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1"};
    for (int i = 0; i < 30; i++) {
        ASSERT_TRUE(engine->setFENPosition(positions[i % 3]));
        ChessSearchLimits limits;
        limits.moveTime = 2 + i % 5;
        engine->startSearch(limits, false);
        engine->waitEndSearch();
        EXPECT_TRUE(engine->isLegalMove(listener.best)) << "search " << i << ": " << engine->getTextMove(listener.best);
    }
}

// Lazy SMP keeps its helpers asleep when the move's time is below the lag of
// waking and stopping them, and waits for the helpers it woke before it
// answers (they would take the opponent's processor time).
TEST_F(Parallel, LazyHelpersOnlyWhenTheyHaveTime) {
    setThreads(4, SMPMode::Lazy);
    ASSERT_TRUE(engine->setFENPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
    ChessSearchLimits limits;
    limits.clock[WHITE] = limits.clock[BLACK] = 100000;
    for (uint64_t lag : {5000u, 0u}) {
        // 50 moves' lag of 5 s each is more than the clock: a 1 ms budget.
        engine->context.control.lagMs = lag;
        engine->startSearch(limits, false);
        engine->waitEndSearch();
        EXPECT_TRUE(engine->isLegalMove(listener.best));
        for (const ChessSearchThread* t : engine->threads.threads) {
            if (t->index == 0) continue;
            if (lag)
                EXPECT_EQ(t->nodes, 0u) << "helper " << t->index;
            else
                EXPECT_GT(t->nodes, 0u) << "helper " << t->index;
            EXPECT_FALSE(t->searching) << "helper " << t->index;
        }
    }
}

TEST_F(Parallel, BothModesFindTheMate) {
    for (SMPMode mode : {SMPMode::YBWC, SMPMode::Lazy}) {
        setThreads(2, mode);
        engine->setMinSplitDepth(2);
        ASSERT_TRUE(engine->setFENPosition("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1"));
        searchDepth(8);
        EXPECT_EQ(engine->getTextMove(listener.best), "d5f6") << int(mode);
    }
}

}  // namespace
