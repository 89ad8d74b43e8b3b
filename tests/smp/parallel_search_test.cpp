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

// A thread without work joins an open split point of another thread: the
// one of the greatest depth with room, not a closed or a full one. A master
// waiting at its own split point joins only split points below it: above
// it, or where it already works lower on its stack, its leaving would be
// counted against the work it has not finished (the searches hung).
TEST_F(Parallel, LateJoinChoosesAnOpenSplitPointBelowItsOwn) {
    setThreads(4, SMPMode::YBWC);
    auto thread = [&](int i) { return static_cast<ChessSearchThreadYBWC*>(engine->threads.threads[size_t(i)]); };
    ChessSearchThreadYBWC *a = thread(1), *b = thread(2), *c = thread(3);
    const auto bit = [](const ChessSearchThreadYBWC* t) { return 1ULL << t->index; };
    const auto open = [&](ChessSearchThreadYBWC* master, int i, int depth, uint64_t others, ChessSplitPoint* parent) {
        ChessSearchSplitPoint& sp = master->splitPoints[i];
        sp.master = master;
        sp.depth = depth;
        sp.parent = parent;
        sp.childMask = bit(master) | others;
        sp.open = true;
        master->splitPointCount = i + 1;
        return &sp;
    };
    const auto leave = [](ChessSearchThreadYBWC* t) {
        t->searching = false;
        t->activeSplitPoint = nullptr;
    };
    // b has two open split points: depth 9 and, below it, depth 6.
    ChessSearchSplitPoint* b0 = open(b, 0, 9, 0, nullptr);
    ChessSearchSplitPoint* b1 = open(b, 1, 6, 0, b0);
    b->searching = true;
    EXPECT_TRUE(c->joinSplitPoint());
    EXPECT_EQ(c->activeSplitPoint, b0);
    EXPECT_TRUE(c->searching);
    EXPECT_EQ(b0->childMask, bit(b) | bit(c));
    b0->childMask = bit(b);
    leave(c);
    // Closed, then full: the other one.
    b0->open = false;
    EXPECT_TRUE(c->joinSplitPoint());
    EXPECT_EQ(c->activeSplitPoint, b1);
    b1->childMask = bit(b);
    leave(c);
    b0->open = true;
    b0->childMask = (1ULL << ChessSearchThreadYBWC::MAX_THREADS_PER_SPLIT_POINT) - 1;
    EXPECT_TRUE(c->joinSplitPoint());
    EXPECT_EQ(c->activeSplitPoint, b1);
    b1->childMask = bit(b);
    leave(c);
    b0->childMask = bit(b);
    b1->open = false;

    // a helps at b0 and has split under it (a0); b has finished its share
    // of b0, joined a0 and waits there. a, waiting at a0 for b, must not
    // join b0 (where it works already), but may join a split point b opened
    // below a0.
    b0->childMask = bit(b) | bit(a);
    ChessSearchSplitPoint* a0 = open(a, 0, 8, bit(b), b0);
    a->searching = false;
    b->splitPointCount = 1;
    EXPECT_FALSE(a->joinSplitPoint());
    EXPECT_EQ(a->activeSplitPoint, nullptr);
    ChessSearchSplitPoint* below = open(b, 1, 5, 0, a0);
    EXPECT_TRUE(a->joinSplitPoint());
    EXPECT_EQ(a->activeSplitPoint, below);

    for (ChessSearchThreadYBWC* t : {a, b, c}) {
        leave(t);
        t->splitPointCount = 0;
        for (ChessSearchSplitPoint& sp : t->splitPoints) {
            sp.childMask = 0;
            sp.open = false;
        }
    }
}

// YBWC with more threads than most machines' cores: every search ends, with
// a legal move, helpers that joined late, and no split point left behind.
TEST_F(Parallel, ManyThreadsShareTheTreeAndLeaveNoSplitPoint) {
    setThreads(8, SMPMode::YBWC);
    engine->setMinSplitDepth(2);
    const char* positions[] = {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                               "r2q1b1r/p2k1p1p/2p2n2/nB6/3PNQb1/5p2/PPP3PP/R1B1R1K1 b - - 0 1",
                               "8/2k5/3p4/p2P1p2/P2P1P2/8/3K4/8 w - - 0 1"};
    uint64_t late = 0, joined = 0;
    for (const char* fen : positions) {
        ASSERT_TRUE(engine->setFENPosition(fen));
        engine->clearHash();
        searchDepth(11);
        EXPECT_TRUE(engine->isLegalMove(listener.best)) << fen;
        for (ChessSearchThread* t : engine->threads.threads) {
            auto* y = static_cast<ChessSearchThreadYBWC*>(t);
            late += y->lateJoins;
            joined += y->splitsJoined;
            EXPECT_EQ(y->splitPointCount, 0) << "thread " << y->index;
            EXPECT_EQ(y->activeSplitPoint, nullptr) << "thread " << y->index;
            EXPECT_FALSE(y->searching) << "thread " << y->index;
        }
    }
    EXPECT_GT(joined, 0u);
    EXPECT_GT(late, 0u);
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
