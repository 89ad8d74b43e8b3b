#include "movegen/san.h"

#include <gtest/gtest.h>

#include "support/board_helpers.h"

using namespace TestSupport;

namespace {

// Each SAN text against the move it names (in the engine's coordinates; a
// castling is the king taking its rook), or "" when it names none or more
// than one legal move.
TEST(San, NamesTheLegalMove) {
    ensureTables();
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* knights = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";  // knights b1 and f1 both reach d2
    const char* rooks = "4k3/8/R7/8/8/8/8/R3K3 w - - 0 1";     // rooks a1 and a6 both reach a3
    const char* queens = "6k1/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1";   // three queens reach d4
    const char* pawns = "r3k3/1P6/8/3pP3/8/8/8/4K2R w Kq d6 0 1";
    const char* black = "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1";
    const char* chess960 = "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1";
    const char* pinned = "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1";  // the knight may not leave the e-file
    // Chess960 rights with the king beside the castling squares: a king's
    // step onto c1 is Kc1, the castling O-O-O (king c1, rook d1).
    const char* beside = "r2kr2r/8/8/8/8/8/8/R2KR2R w KQkq - 0 1";
    const struct {
        const char* fen;
        const char* san;
        const char* move;
    } cases[] = {
        {start, "e4", "e2e4"},       {start, "Nf3", "g1f3"},
        {start, "Nf3+!?", "g1f3"},   {start, "e5", ""},
        {start, "Ke2", ""},          {start, "Qxd2", ""},
        {start, "O-O", ""},          {start, "", ""},
        {start, "Zz9", ""},          {knights, "Nd2", ""},  // ambiguous
        {knights, "Nbd2", "b1d2"},   {knights, "Nfd2", "f1d2"},
        {knights, "N1d2", ""},  // both stand on the first rank
        {rooks, "Ra3", ""},          {rooks, "R1a3", "a1a3"},
        {rooks, "R6a3", "a6a3"},     {queens, "Qa4d4", "a4d4"},
        {queens, "Qh4d4", "h4d4"},   {queens, "Q4d4", ""},
        {pawns, "exd6", "e5d6"},  // en passant
        {pawns, "exd6 e.p.", ""},    {pawns, "bxa8=Q+", "b7a8q"},
        {pawns, "bxa8N", "b7a8n"},   {pawns, "b8=R", "b7b8r"},
        {pawns, "b8", ""},  // a promotion needs its piece
        {pawns, "b8=K", ""},         {pawns, "O-O", "e1h1"},
        {pawns, "0-0", "e1h1"},      {pawns, "O-O-O", ""},
        {pawns, "Rh8", "h1h8"},      {black, "O-O-O", "e8a8"},
        {black, "O-O", "e8h8"},      {black, "Rxh1", ""},  // nothing to take: no "x" without a capture
        {black, "Rh1+", "h8h1"},     {chess960, "O-O", "b1e1"},
        {chess960, "O-O-O", "b1a1"}, {pinned, "Nc3", ""},
        {pinned, "Kd1", "e1d1"},     {beside, "Kc1", "d1c1"},
        {beside, "O-O-O", "d1a1"},   {beside, "O-O", ""},  // e1 stands in the way
        {beside, "Kxa1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.san);
        const ChessBoard board = boardFromFen(c.fen);
        const ChessMove move = MoveGen::moveFromSan(board, c.san);
        if (*c.move == 0)
            EXPECT_TRUE(move.isNull()) << move.text();
        else
            EXPECT_EQ(move, findMove(board, c.move));
    }
}

}  // namespace
