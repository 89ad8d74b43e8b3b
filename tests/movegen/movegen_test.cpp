#include <gtest/gtest.h>

#include <algorithm>

#include "movegen/movegen.h"
#include "support/board_helpers.h"

using namespace TestSupport;
using namespace MoveGen;

namespace {

std::vector<std::string> texts(const ChessMoveSortList& list, int from = 0) {
    std::vector<std::string> out;
    for (int i = from; i < list.end; i++) out.push_back(list.entries[i].move.text());
    return out;
}

TEST(MoveGen, StartPosition) {
    ChessBoard b = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    ChessMoveSortList list;
    EXPECT_EQ(generateCaptures(b, list), 0);
    EXPECT_EQ(generateAllQuiets(b, list), 20);
    EXPECT_EQ(countLegalMoves(b), 20);
    // Pieces first (knights in square order, targets ascending), then pawns:
    // single pushes, then double pushes.
    auto t = texts(list);
    EXPECT_EQ(t[0], "Nb1-a3");
    EXPECT_EQ(t[1], "Nb1-c3");
    EXPECT_EQ(t[4], "a2-a3");
    EXPECT_EQ(t[12], "a2-a4");
}

TEST(MoveGen, SeventhRankPawn) {
    // A pawn with an empty square ahead and an enemy piece diagonally ahead.
    ChessBoard b = boardFromFen("3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1");
    ChessMoveSortList list;
    EXPECT_EQ(generateCaptures(b, list), 8);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"e7xd8=Q", "e7xd8=R", "e7xd8=N", "e7xd8=B", "e7-e8=Q",
                                                     "e7-e8=R", "e7-e8=N", "e7-e8=B"}));
    ChessMoveSortList q;
    EXPECT_EQ(generateQuietCaptures(b, q), 2);
    EXPECT_EQ(texts(q), (std::vector<std::string>{"e7xd8=Q", "e7-e8=Q"}));
}

TEST(MoveGen, CaptureOrder) {
    // Pieces, king, pawn captures (towards file a first), en passant, promotions.
    ChessBoard b = boardFromFen("1n2k3/P7/8/2pPp3/8/3N4/8/4K3 w - c6 0 1");
    ChessMoveSortList list;
    generateCaptures(b, list);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Nd3xc5", "Nd3xe5", "d5xc6", "a7xb8=Q", "a7xb8=R", "a7xb8=N",
                                                     "a7xb8=B", "a7-a8=Q", "a7-a8=R", "a7-a8=N", "a7-a8=B"}));
}

TEST(MoveGen, Evasions) {
    // Double check: only king moves.
    ChessBoard d = boardFromFen("4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1");
    ChessMoveSortList list;
    generateKingEvasions<Promotions::All>(d, list);
    for (const auto& t : texts(list)) EXPECT_EQ(t[0], 'K') << t;
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Ke1-e2", "Ke1-f2"}));

    // A check by a pawn that has just advanced two squares: en passant evades.
    ChessBoard ep = boardFromFen("8/8/8/3pP3/4K3/8/8/k7 w - d6 0 1");
    ChessMoveSortList e;
    generateKingEvasions<Promotions::All>(ep, e);
    bool found = false;
    for (int i = 0; i < e.end; i++) found |= e.entries[i].move.isEnPassant();
    EXPECT_TRUE(found);

    // Blocking a slider check by a piece and by a pawn push (single and double).
    ChessBoard block = boardFromFen("k7/8/8/8/r7/8/1P6/K1N5 w - - 0 1");
    ChessMoveSortList bl;
    generateKingEvasions<Promotions::All>(block, bl);
    EXPECT_EQ(texts(bl), (std::vector<std::string>{"Ka1-b1", "Nc1-a2"}));
    ChessBoard pawnBlock = boardFromFen("k7/8/8/8/8/8/3P4/r3K3 w - - 0 1");
    ChessMoveSortList pb;
    generateKingEvasions<Promotions::All>(pawnBlock, pb);
    EXPECT_EQ(texts(pb), (std::vector<std::string>{"Ke1-e2", "Ke1-f2"}));  // d2 cannot block on the first rank
    ChessBoard pushBlock = boardFromFen("k7/8/8/r3K3/8/8/1PP5/8 w - - 0 1");
    ChessMoveSortList pp;
    generateKingEvasions<Promotions::All>(pushBlock, pp);
    auto t = texts(pp);
    EXPECT_TRUE(std::find(t.begin(), t.end(), "b2-b4") == t.end());  // b4 is not between a5 and e5
    ChessBoard doubleBlock = boardFromFen("k7/8/8/8/r3K3/8/1P6/8 w - - 0 1");
    ChessMoveSortList db;
    generateKingEvasions<Promotions::All>(doubleBlock, db);
    t = texts(db);
    EXPECT_EQ(t.back(), "b2-b4");  // a double push onto the line of the check
}

TEST(MoveGen, CastlingConditions) {
    struct {
        const char* fen;
        int castlings;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 2},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 2},
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1", 1},   // a piece on the king-side path
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", 1},   // b1 is on the queen-side path
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", 0},  // in check
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", 1},  // f1 attacked
        {"r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", 2},  // b1 attacked does not matter
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", 1},          // Chess960: king f1, rook g1
        {"4k3/8/8/8/8/8/8/5KRr w G - 0 1", 0},          // g1 attacked by the rook on h1
    };
    for (const auto& c : cases) {
        ChessBoard b = boardFromFen(c.fen);
        ChessMoveSortList list;
        generateAllQuiets(b, list);
        int n = 0;
        for (int i = 0; i < list.end; i++) n += list.entries[i].move.isCastling();
        EXPECT_EQ(n, c.castlings) << c.fen;
    }
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
    EXPECT_EQ(b.castlePath[0][WHITE], 0u);
    ChessMoveSortList list;
    generateAllQuiets(b, list);
    EXPECT_EQ(list.entries[0].move, ChessMove::make(F1, G1, KING, 0, 0, ChessMove::CASTLING_FLAG));
}

TEST(MoveGen, LegalMovesAndStalemate) {
    ChessBoard mate = boardFromFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(countLegalMoves(mate), 0);
    EXPECT_TRUE(mate.inCheck());
    ChessBoard stalemate = boardFromFen("7k/5Q2/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(countLegalMoves(stalemate), 0);
    EXPECT_FALSE(stalemate.inCheck());
    ChessMoveSortList list;
    list.end = 7;  // reset by the generator
    EXPECT_EQ(generateLegalMoves(boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), list, false), 5);
    EXPECT_EQ(list.end, 5);
}

TEST(MoveGen, ManyQueensStayInsideTheList) {
    // The known position with 218 legal moves.
    ChessBoard b = boardFromFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    EXPECT_EQ(countLegalMoves(b), 218);
    // Fifteen queens and a king stay far below the list's capacity too.
    ChessBoard q = boardFromFen("QQQQQQQQ/QQQQQQQ1/8/8/8/8/6pp/K5bk w - - 0 1");
    ChessMoveSortList list;
    const int n = generateCaptures(q, list) + generateAllQuiets(q, list);
    EXPECT_LE(n, ChessMoveSortList::CAPACITY);
}

}  // namespace
