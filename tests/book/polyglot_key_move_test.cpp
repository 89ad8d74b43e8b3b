// Polyglot keys of positions and the conversion of Polyglot moves.
#include <gtest/gtest.h>

#include <fstream>

#include "book/book_helpers.h"

using booktest::pgMove;
using TestSupport::boardFromFen;
using TestSupport::findMove;
using TestSupport::legalMoves;

namespace {

bool isLegal(const ChessBoard& board, ChessMove move) {
    for (ChessMove m : legalMoves(board))
        if (m == move) return true;
    return false;
}

// The test keys published with the book format.
TEST(PolyglotKey, PublishedExamples) {
    const struct {
        const char* fen;
        uint64_t key;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463B96181691FC9CULL},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196ULL},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756B94461C50FB0ULL},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662FAFB965DB29D4ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652A607CA3F242C1ULL},
        {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00FDD303C946BDD9ULL},
        {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3C8123EA7B067637ULL},
        {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5C3F9B829B279560ULL},
    };
    ChessOpeningBook book;
    for (const auto& c : cases) EXPECT_EQ(book.makePolyglotHashKey(boardFromFen(c.fen)), c.key) << c.fen;
}

TEST(PolyglotKey, SharedVectors) {
    const std::string dir = TestSupport::sharedDir();
    if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VELMOR_SHARED)";
    std::ifstream in(dir + "/data/polyglot-keys.txt");
    ASSERT_TRUE(in) << "missing " << dir << "/data/polyglot-keys.txt";
    ChessOpeningBook book;
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const uint64_t key = std::stoull(line.substr(tab + 1), nullptr, 16);
        EXPECT_EQ(book.makePolyglotHashKey(boardFromFen(line.substr(0, tab))), key) << "line " << count + 1 << ": " << line;
        count++;
    }
    EXPECT_EQ(count, 62);
}

// The key of the position must not depend on the way the board got there:
// a position reached by moves has the key of the same position read as FEN.
TEST(PolyglotKey, SameKeyAfterMovesAndFromFen) {
    ChessOpeningBook book;
    ChessBoard board = boardFromFen(booktest::START_FEN);
    for (const char* text : {"e2e4", "d7d5", "e4e5", "f7f5"}) {
        ChessMoveRec rec;
        board.makeMove(findMove(board, text), rec);
    }
    EXPECT_EQ(book.makePolyglotHashKey(board), 0x22A48B5A8E47FF78ULL);
    ChessMoveRec rec;
    board.makeMove(findMove(board, "e1e2"), rec);
    EXPECT_EQ(book.makePolyglotHashKey(board), 0x652A607CA3F242C1ULL);
}

TEST(PolyglotMove, Conversions) {
    const std::string castlingFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    const std::string castlingBlackFen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
    const std::string readmeRookFen = "1r1qr1k1/1b2bp1n/p2p2pB/1pnPp2p/P1p1P3/R1P2NNP/1PBQ1PP1/4R1K1 w - - 0 1";
    const std::string epWhiteFen = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
    const std::string epBlackFen = "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2";
    const std::string promotionFen = "1n5k/P7/8/8/8/8/8/K7 w - - 0 1";
    const std::string blackPromotionFen = "7k/8/8/8/8/8/p7/1N4K1 b - - 0 1";
    const uint32_t C = ChessMove::CASTLING_FLAG, EP = ChessMove::ENPASSANT_FLAG;
    const struct {
        std::string fen;
        uint16_t move;
        ChessMove expected;
        bool legal;
    } cases[] = {
        {booktest::START_FEN, pgMove("g1f3"), ChessMove::make(G1, F3, KNIGHT), true},
        {booktest::START_FEN, pgMove("e2e4"), ChessMove::make(E2, E4, PAWN), true},
        // Castling written as the king's two-square step: king takes own rook.
        {castlingFen, pgMove("e1g1"), ChessMove::make(E1, H1, KING, 0, 0, C), true},
        {castlingFen, pgMove("e1c1"), ChessMove::make(E1, A1, KING, 0, 0, C), true},
        {castlingBlackFen, pgMove("e8g8"), ChessMove::make(E8, H8, KING, 0, 0, C), true},
        {castlingBlackFen, pgMove("e8c8"), ChessMove::make(E8, A8, KING, 0, 0, C), true},
        // Castling written as the king taking its own rook (the way Polyglot
        // books store it) is castling too.
        {castlingFen, pgMove("e1h1"), ChessMove::make(E1, H1, KING, 0, 0, C), true},
        {castlingFen, pgMove("e1a1"), ChessMove::make(E1, A1, KING, 0, 0, C), true},
        {castlingBlackFen, pgMove("e8a8"), ChessMove::make(E8, A8, KING, 0, 0, C), true},
        // Without the right the two-square step is still read as castling,
        // and refused by the legality check.
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", pgMove("e1g1"), ChessMove::make(E1, H1, KING, 0, 0, C), false},
        // A rook on e1 going to a1 is a rook move, not castling.
        {readmeRookFen, pgMove("e1a1"), ChessMove::make(E1, A1, ROOK), true},
        // En passant: the target square is empty, the move takes the pawn.
        {epWhiteFen, pgMove("e5f6"), ChessMove::make(E5, F6, PAWN, PAWN, 0, EP), true},
        {epWhiteFen, pgMove("e5d6"), ChessMove::make(E5, D6, PAWN), false},
        {epBlackFen, pgMove("e4d3"), ChessMove::make(E4, D3, PAWN, PAWN, 0, EP), true},
        // Promotions, with and without capture, every piece code.
        {promotionFen, pgMove("a7a8q"), ChessMove::make(A7, A8, PAWN, 0, QUEEN), true},
        {promotionFen, pgMove("a7a8n"), ChessMove::make(A7, A8, PAWN, 0, KNIGHT), true},
        {promotionFen, pgMove("a7b8r"), ChessMove::make(A7, B8, PAWN, KNIGHT, ROOK), true},
        {promotionFen, pgMove("a7b8b"), ChessMove::make(A7, B8, PAWN, KNIGHT, BISHOP), true},
        {blackPromotionFen, pgMove("a2b1q"), ChessMove::make(A2, B1, PAWN, KNIGHT, QUEEN), true},
        // Unused promotion codes 5 to 7 promote to nothing.
        {promotionFen, uint16_t(5 << 12 | pgMove("a7a8")), ChessMove::make(A7, A8, PAWN), false},
        {promotionFen, uint16_t(7 << 12 | pgMove("a7a8")), ChessMove::make(A7, A8, PAWN), false},
        // No piece of the side to move on the origin: no move.
        {booktest::START_FEN, pgMove("e4e5"), ChessMove(), false},
        {booktest::START_FEN, pgMove("e7e5"), ChessMove(), false},
        {booktest::START_FEN, 0, ChessMove(), false},
    };
    ChessOpeningBook book;
    for (const auto& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        const ChessMove move = book.moveFromPolyglot(board, c.move);
        SCOPED_TRACE(c.fen + " " + booktest::pgText(c.move));
        EXPECT_EQ(move.data, c.expected.data) << move.text() << " instead of " << c.expected.text();
        EXPECT_EQ(isLegal(board, move), c.legal);
    }
}

}  // namespace
