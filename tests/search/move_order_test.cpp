#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "search/move_order.h"
#include "support/board_helpers.h"

using namespace testsupport;

namespace {

struct Picked {
    std::vector<std::string> moves;
    std::vector<int> stages;
};

Picked pickAll(ChessMoveOrder& order, const ChessBoard& board) {
    Picked p;
    for (ChessMove m; !(m = order.getNextMove(board)).isNull();) {
        p.moves.push_back(m.text());
        p.stages.push_back(order.moveStage);
    }
    return p;
}

ChessHistoryTable emptyHistory;

TEST(MoveOrder, HashKillerAndCounterOnce) {
    std::memset(emptyHistory, 0, sizeof emptyHistory);
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/P7/4K2N w - - 0 1");
    const ChessMove hash = ChessMove::make(H1, G3, KNIGHT);
    const ChessMove killer2 = ChessMove::make(A2, A3, PAWN);
    ChessMoveOrder order(&emptyHistory, ChessMoveOrder::HASH_MOVE, hash, hash, killer2, killer2);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves.front(), "Nh1-g3");
    EXPECT_EQ(p.stages.front(), ChessMoveOrder::HASH_MOVE);
    EXPECT_EQ(std::count(p.moves.begin(), p.moves.end(), "Nh1-g3"), 1);
    EXPECT_EQ(std::count(p.moves.begin(), p.moves.end(), "a2-a3"), 1);
    EXPECT_EQ(p.moves[1], "a2-a3");
    EXPECT_EQ(p.stages[1], ChessMoveOrder::KILLER_2);
    EXPECT_EQ(p.moves.size(), 9u);  // every pseudo-legal move exactly once
}

TEST(MoveOrder, LosingCapturesComeLast) {
    std::memset(emptyHistory, 0, sizeof emptyHistory);
    // Queen takes a pawn defended by a pawn; knight takes an undefended rook.
    ChessBoard b = boardFromFen("4k3/8/2p5/3p4/8/5r2/8/3QK1N1 w - - 0 1");
    ChessMoveOrder order(&emptyHistory, ChessMoveOrder::HASH_MOVE);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves.front(), "Ng1xf3");
    EXPECT_EQ(p.moves.back(), "Qd1xd5");
    EXPECT_EQ(p.stages.back(), ChessMoveOrder::BAD_CAPTURES);
    EXPECT_EQ(p.moves[1], "Qd1xf3");  // losing nothing: the rook is undefended
    EXPECT_EQ(p.stages[1], ChessMoveOrder::GOOD_CAPTURES);
    EXPECT_EQ(p.stages[2], ChessMoveOrder::QUIETS);
}

TEST(MoveOrder, EvasionsPutKillersAfterCaptures) {
    std::memset(emptyHistory, 0, sizeof emptyHistory);
    // White in check by the rook on e8: a capture, two killers, then the rest
    // in generation order.
    ChessBoard b = boardFromFen("k3r3/8/8/1Q6/8/8/8/4K3 w - - 0 1");
    const ChessMove k1 = ChessMove::make(E1, D2, KING), k2 = ChessMove::make(E1, F2, KING);
    ChessMoveOrder order(&emptyHistory, ChessMoveOrder::EVASION_HASH_MOVE, ChessMove(), k1, k2);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves,
              (std::vector<std::string>{"Qb5xe8", "Ke1-f2", "Ke1-d2", "Ke1-d1", "Ke1-f1", "Qb5-e2", "Qb5-e5"}));
    for (int s : p.stages) EXPECT_EQ(s, ChessMoveOrder::EVASIONS);
}

TEST(MoveOrder, QuiescenceFilters) {
    std::memset(emptyHistory, 0, sizeof emptyHistory);
    // Rook takes a pawn defended by a pawn: dropped. Pawn takes rook: kept.
    ChessBoard b = boardFromFen("4k3/8/2p5/3p1r2/4P3/8/8/3RK3 w - - 0 1");
    ChessMoveOrder order(&emptyHistory, ChessMoveOrder::QS_GENERATE);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves, (std::vector<std::string>{"e4xf5", "e4xd5"}));
}

TEST(MoveOrder, QuietChecksOnTheFirstQuiescencePly) {
    std::memset(emptyHistory, 0, sizeof emptyHistory);
    // Every bishop move uncovers the rook on e1; nothing else gives check.
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/4B3/4RK1N w - - 0 1");
    ChessMoveOrder order(&emptyHistory, ChessMoveOrder::QS_CHECKS_GENERATE);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves.size(), 8u);
    for (const auto& m : p.moves) EXPECT_EQ(m[0], 'B') << m;
    for (int s : p.stages) EXPECT_EQ(s, ChessMoveOrder::QS_QUIET_CHECKS);
    // Direct checks: the knight to d6 and f6, the rook along the open file.
    ChessBoard d = boardFromFen("4k3/8/8/8/4N3/8/8/R3K3 w - - 0 1");
    ChessMoveOrder direct(&emptyHistory, ChessMoveOrder::QS_CHECKS_GENERATE);
    Picked q = pickAll(direct, d);
    std::sort(q.moves.begin(), q.moves.end());
    EXPECT_EQ(q.moves, (std::vector<std::string>{"Ne4-d6", "Ne4-f6", "Ra1-a8"}));
    // The captures stage filters: with nothing to take only checks remain, and
    // a check onto a defended square is dropped by the exchange test.
    ChessBoard guarded = boardFromFen("4k3/2p5/8/8/4N3/8/8/4K3 w - - 0 1");
    ChessMoveOrder g(&emptyHistory, ChessMoveOrder::QS_CHECKS_GENERATE);
    Picked r = pickAll(g, guarded);
    EXPECT_EQ(r.moves, (std::vector<std::string>{"Ne4-f6"}));
}

TEST(MoveOrder, UnorderedQuietsKeepGenerationOrder) {
    std::memset(emptyHistory, 0, sizeof emptyHistory);
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
    ChessMoveOrder order(&emptyHistory, ChessMoveOrder::HASH_MOVE);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves, (std::vector<std::string>{"Na1-c2", "Na1-b3", "Ke1-d1", "Ke1-f1", "Ke1-d2", "Ke1-e2",
                                                 "Ke1-f2"}));
}

}  // namespace
