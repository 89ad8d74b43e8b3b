#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "search/move_order.h"
#include "support/board_helpers.h"

using namespace TestSupport;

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

// A cleared history and the view of it from a node at ply 0.
struct Histories {
    Histories() : tables(static_cast<ChessHistory*>(std::calloc(1, sizeof(ChessHistory))), std::free) {}
    ChessNodeHistory at(const ChessBoard& b) {
        ChessNodeHistory h;
        h.history = tables.get();
        h.side = b.side;
        return h;
    }
    std::unique_ptr<ChessHistory, decltype(&std::free)> tables;
};

TEST(MoveOrder, TableMoveKillersAndCounterOnce) {
    Histories hist;
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/P7/4K2N w - - 0 1");
    const ChessMove tt = ChessMove::make(H1, G3, KNIGHT);
    const ChessMove killer = ChessMove::make(A2, A3, PAWN);
    const ChessMove counter = ChessMove::make(E1, D1, KING);
    hist.tables->killers[0][0] = tt;  // a killer equal to the table move comes once
    hist.tables->killers[0][1] = killer;
    ChessNodeHistory h = hist.at(b);
    h.previousPiece = ChessHistory::pieceIndex(BLACK, KING);
    h.previousTo = E7;
    hist.tables->counterMoves[h.previousPiece][E7] = counter;
    ChessMoveOrder order(h, tt, false);
    Picked p = pickAll(order, b);
    ASSERT_GE(p.moves.size(), 3u);
    EXPECT_EQ(p.moves[0], "Nh1-g3");
    EXPECT_EQ(p.stages[0], ChessMoveOrder::TT_MOVE);
    EXPECT_EQ(p.moves[1], "a2-a3");
    EXPECT_EQ(p.stages[1], ChessMoveOrder::KILLER_2);
    EXPECT_EQ(p.moves[2], "Ke1-d1");
    EXPECT_EQ(p.stages[2], ChessMoveOrder::COUNTER_MOVE);
    for (const char* m : {"Nh1-g3", "a2-a3", "Ke1-d1"}) EXPECT_EQ(std::count(p.moves.begin(), p.moves.end(), m), 1);
    EXPECT_EQ(p.moves.size(), 9u);  // every pseudo-legal move exactly once
}

TEST(MoveOrder, LosingCapturesComeLast) {
    Histories hist;
    // Queen takes a pawn defended by a pawn; knight takes an undefended rook.
    ChessBoard b = boardFromFen("4k3/8/2p5/3p4/8/5r2/8/3QK1N1 w - - 0 1");
    ChessMoveOrder order(hist.at(b), ChessMove(), false);
    Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves.front(), "Ng1xf3");
    EXPECT_EQ(p.moves.back(), "Qd1xd5");
    EXPECT_EQ(p.stages.back(), ChessMoveOrder::BAD_NOISY);
    EXPECT_EQ(p.moves[1], "Qd1xf3");  // losing nothing: the rook is undefended
    EXPECT_EQ(p.stages[1], ChessMoveOrder::GOOD_NOISY);
    EXPECT_EQ(p.stages[2], ChessMoveOrder::QUIETS);
}

// Quiet moves by their butterfly history plus the continuation entries of
// the moves one and two plies back.
TEST(MoveOrder, QuietsByHistory) {
    Histories hist;
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/8/N3K3 w - - 0 1");
    // Unscored quiets keep the generation order.
    ChessMoveOrder plain(hist.at(b), ChessMove(), false);
    EXPECT_EQ(pickAll(plain, b).moves, (std::vector<std::string>{"Na1-c2", "Na1-b3", "Ke1-d1", "Ke1-f1", "Ke1-d2",
                                                                "Ke1-e2", "Ke1-f2"}));
    ChessNodeHistory h = hist.at(b);
    ChessHistory::FollowUps* counter = &hist.tables->continuation[0][0][0];
    ChessHistory::FollowUps* followUp = &hist.tables->continuation[1][3][17];
    h.counter = counter;
    h.followUp = followUp;
    hist.tables->butterfly[WHITE][0][0][E1][F2] = 300;
    (*counter)[ChessHistory::pieceIndex(WHITE, KING)][D2] = 200;
    (*followUp)[ChessHistory::pieceIndex(WHITE, KING)][D2] = 200;
    (*counter)[ChessHistory::pieceIndex(WHITE, KNIGHT)][C2] = -100;
    ChessMoveOrder order(h, ChessMove(), false);
    const Picked p = pickAll(order, b);
    EXPECT_EQ(p.moves[0], "Ke1-d2");  // 400
    EXPECT_EQ(p.moves[1], "Ke1-f2");  // 300
    EXPECT_EQ(p.moves.back(), "Na1-c2");
}

TEST(MoveOrder, EvasionsNoisyFirstThenByHistory) {
    Histories hist;
    // White in check by the rook on e8: the capture, then the quiet evasions
    // by history, then in generation order.
    ChessBoard b = boardFromFen("k3r3/8/8/1Q6/8/8/8/4K3 w - - 0 1");
    hist.tables->butterfly[WHITE][0][0][E1][F2] = 50;
    ChessMoveOrder order(hist.at(b), ChessMove(), true);
    Picked p = pickAll(order, b);
    ASSERT_EQ(p.moves.size(), 7u);
    EXPECT_EQ(p.moves[0], "Qb5xe8");
    EXPECT_EQ(p.moves[1], "Ke1-f2");
    std::sort(p.moves.begin() + 2, p.moves.end());
    EXPECT_EQ(std::vector<std::string>(p.moves.begin() + 2, p.moves.end()),
              (std::vector<std::string>{"Ke1-d1", "Ke1-d2", "Ke1-f1", "Qb5-e2", "Qb5-e5"}));
    for (int s : p.stages) EXPECT_EQ(s, ChessMoveOrder::EVASIONS);
}

TEST(MoveOrder, NoisyOnlyKeepsTheExchangeThreshold) {
    Histories hist;
    // Rook takes a pawn defended by a pawn (-400): dropped. Pawn takes rook
    // (+500) and pawn takes pawn (+100: the recapture loses a pawn for a pawn).
    ChessBoard b = boardFromFen("4k3/8/2p5/3p1r2/4P3/8/8/3RK3 w - - 0 1");
    ChessMoveOrder order = ChessMoveOrder::noisyOnly(hist.at(b), ChessMove(), false, 0);
    EXPECT_EQ(pickAll(order, b).moves, (std::vector<std::string>{"e4xf5", "e4xd5"}));
    ChessMoveOrder demanding = ChessMoveOrder::noisyOnly(hist.at(b), ChessMove(), false, 200);
    EXPECT_EQ(pickAll(demanding, b).moves, (std::vector<std::string>{"e4xf5"}));
    // A quiet table move is not a noisy move.
    ChessMoveOrder withQuiet =
        ChessMoveOrder::noisyOnly(hist.at(b), ChessMove::make(E1, E2, KING), false, 0);
    EXPECT_EQ(pickAll(withQuiet, b).moves, (std::vector<std::string>{"e4xf5", "e4xd5"}));
}

// Late-move pruning: once quiets are skipped, only the quiet checks and
// the losing captures remain.
TEST(MoveOrder, SkippedQuietsLeaveChecksAndTheLosingCaptures) {
    Histories hist;
    ChessBoard b = boardFromFen("4k3/8/2p5/3p4/8/5r2/8/3QK1N1 w - - 0 1");
    ChessMoveOrder order(hist.at(b), ChessMove(), false);
    EXPECT_EQ(order.getNextMove(b).text(), "Ng1xf3");
    order.skipQuietMoves();
    Picked rest = pickAll(order, b);
    EXPECT_EQ(rest.moves, (std::vector<std::string>{"Qd1xf3", "Qd1-e2", "Qd1xd5"}));
}

}  // namespace
