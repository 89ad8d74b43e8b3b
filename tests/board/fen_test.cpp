#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "support/board_helpers.h"
#include "support/process.h"

using namespace TestSupport;

namespace {

// Serves as input and as expected output, so it carries the counters 0 1 that get writes for a
// fresh position.
const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Fen, RoundTrips) {
    for (const char* fen :
         {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
          "4k3/8/8/8/8/8/8/4K2R w K - 37 1"}) {
        ChessBoard b = boardFromFen(fen);
        EXPECT_EQ(ChessFENParser(b).get(), fen);
    }
    ChessBoard b = boardFromFen(START);
    EXPECT_EQ(b.castlingRights, 15);
    EXPECT_EQ(b.enPassant, 0);
    ChessMoveRec rec;
    b.makeMove(findMove(b, "e2e4"), rec);
    EXPECT_EQ(b.enPassant, 5);  // kept on the board, not written: no pawn can take
    EXPECT_EQ(ChessFENParser(b).get(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // Chess960 rights are written with the standard letters.
    ChessBoard c = boardFromFen("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
    EXPECT_EQ(ChessFENParser(c).get(), "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 1");
}

// The board keeps no move number: set gives the FEN's to whoever asks (1
// when the counters are missing) and get writes the one it is given.
TEST(Fen, MoveNumberIsReadAndWrittenBesideTheBoard) {
    ensureTables();
    const struct {
        const char* fen;
        int number;
        const char* written;  // get(number)
    } cases[] = {
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 9,
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
        {"4k3/8/8/8/8/8/8/4K2R w K -", 1, "4k3/8/8/8/8/8/8/4K2R w K - 0 1"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 12", 1, "4k3/8/8/8/8/8/8/4K2R w K - 12 1"},
        {"4k3/8/8/8/8/8/8/4K2R b K - 0 999999", 999999, "4k3/8/8/8/8/8/8/4K2R b K - 0 999999"},
        {"4k3/8/8/8/8/8/8/4K2R b K - 0 0", 0, "4k3/8/8/8/8/8/8/4K2R b K - 0 0"},
    };
    for (const auto& c : cases) {
        ChessBoard b;
        b.clear();
        // No case expects -5, so a set that succeeds without storing a number is caught. The two
        // texts that lack a move number must turn it into 1.
        int number = -5;
        ASSERT_TRUE(ChessFENParser(b).set(c.fen, nullptr, &number)) << c.fen;
        EXPECT_EQ(number, c.number) << c.fen;
        // The number just read goes straight back into get, so 0 and 999999 must survive both
        // directions without being clamped.
        EXPECT_EQ(ChessFENParser(b).get(number), c.written) << c.fen;
    }
    // A refused FEN leaves the number alone.
    ChessBoard b;
    b.clear();
    int number = -5;
    // An empty board has no kings, so set refuses the text even though its move number 7 could be
    // read.
    EXPECT_FALSE(ChessFENParser(b).set("8/8/8/8/8/8/8/8 w - - 0 7", nullptr, &number));
    EXPECT_EQ(number, -5);
}

// The en-passant square is written only when the side to move can take
// there legally, as other FEN writers do: a double step past no pawn, or
// past a pawn that may not take, gives the FEN of the same position reached
// without it. The board itself keeps the square (and its key) either way.
TEST(Fen, EnPassantSquareWrittenOnlyWhenACaptureIsLegal) {
    ensureTables();
    const struct {
        const char* before;
        const char* move;
        const char* written;
    } cases[] = {
        // A pawn beside the one that stepped: written.
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
        {"4k3/6p1/8/7P/8/8/8/4K3 b - - 0 1", "g7g5", "4k3/8/8/6pP/8/8/8/4K3 w - g6 0 2"},
        // No pawn beside it, or only one of the side that stepped.
        {"rnbqkbnr/pppppppp/8/8/8/N7/1PPPPPPP/R1BQKBNR b KQkq - 0 1", "g7g5",
         "rnbqkbnr/pppppp1p/8/6p1/8/N7/1PPPPPPP/R1BQKBNR w KQkq - 0 2"},
        {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/4P3/8/3P4/4K3 b - - 0 1"},
        // The taker is pinned on a diagonal to its king: it may not leave
        // the line, and may take along it.
        {"7k/8/8/8/3p4/8/4P3/B3K3 w - - 0 1", "e2e4", "7k/8/8/8/3pP3/8/8/B3K3 b - - 0 1"},
        {"1q2k3/3p1p2/8/4P3/8/8/7K/8 b - - 0 1", "f7f5", "1q2k3/3p4/8/4Pp2/8/8/7K/8 w - - 0 2"},
        {"1q2k3/3p1p2/8/4P3/8/8/7K/8 b - - 0 1", "d7d5", "1q2k3/5p2/8/3pP3/8/8/7K/8 w - d6 0 2"},
        // Taking would clear the rank between king and rook (both pawns go).
        {"8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1", "e2e4", "8/8/8/8/k2pP2R/8/8/4K3 b - - 0 1"},
        // Two takers, the first pinned: the other may take.
        {"7k/8/8/8/3p1p2/8/4P3/B3K3 w - - 0 1", "e2e4", "7k/8/8/8/3pPp2/8/8/B3K3 b - e3 0 1"},
        // Taking the pawn that gives check is legal; taking while the step
        // uncovered a check the capture does not end is not.
        {"8/8/8/4k3/4p3/8/3P4/4K3 w - - 0 1", "d2d4", "8/8/8/4k3/3Pp3/8/8/4K3 b - d3 0 1"},
        {"8/8/8/8/4pk2/8/3P4/2B1K3 w - - 0 1", "d2d4", "8/8/8/8/3Ppk2/8/8/2B1K3 b - - 0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.move);
        ChessBoard b = boardFromFen(c.before);
        const ChessMove m = findMove(b, c.move);
        ASSERT_FALSE(m.isNull());
        ChessMoveRec rec;
        b.makeMove(m, rec);
        EXPECT_NE(b.enPassant, 0);
        const std::string written = ChessFENParser(b).get(b.side == WHITE ? 2 : 1);
        EXPECT_EQ(written, c.written);
        // What is written reads back as the position: the same key, without
        // the en-passant file's when no capture is possible.
        const ChessBoard again = boardFromFen(written);
        EXPECT_EQ(again.hashKey, b.enPassantCaptureLegal() ? b.hashKey : b.hashKey ^ Zobrist::enpassant[b.enPassant]);
        EXPECT_EQ(checkConsistency(b), "");
    }
}

// File letters on the standard arrangement must lead to the same rights and rooks as KQkq would.
TEST(Fen, Chess960FileLetters) {
    ChessBoard b = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(b.castlingRights, 15);
    EXPECT_EQ(b.castleRookSquare[0][WHITE], H1);
    EXPECT_EQ(b.castleRookSquare[1][BLACK], A8);
    EXPECT_EQ(b.castlePath[0][WHITE], BitBoards::square[F1] | BitBoards::square[G1]);
    // The path holds the squares between king and rook. On the queen wing this includes b1, which
    // the rook crosses from a1 to d1 although the king stops on c1.
    EXPECT_EQ(b.castlePath[1][WHITE], BitBoards::square[B1] | BitBoards::square[C1] | BitBoards::square[D1]);
}

// K/Q name the outermost rook of their wing, a file letter the rook of its
// file (X-FEN and Shredder-FEN); the FEN written back names each castling
// rook unambiguously: K/Q for an outermost rook, its file letter otherwise.
TEST(Fen, CastlingLettersNameTheirRooks) {
    // With 1RK2R1R and the letters FB, the king on c1 has two rooks on its king wing. F names the
    // inner one on f1 and must stay F, while b1 is the outermost rook of the other wing and is
    // written as Q.
    const struct {
        const char* fen;
        // The inner index runs black first, then white: {{-1, H1}, {-1, -1}} says that White alone
        // may castle, on the king wing with the rook on h1.
        Square rooks[2][2];  // [wing][side] castling rook, -1 without the right
        const char* written;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4KR1R w K - 0 1", {{-1, H1}, {-1, -1}}, "K"},
        {"4k3/8/8/8/8/8/8/4KR1R w H - 0 1", {{-1, H1}, {-1, -1}}, "K"},
        {"4k3/8/8/8/8/8/8/4KR1R w F - 0 1", {{-1, F1}, {-1, -1}}, "F"},
        {"r1r1k3/8/8/8/8/8/8/4K3 b q - 0 1", {{-1, -1}, {A8, -1}}, "q"},
        {"r1r1k3/8/8/8/8/8/8/4K3 b a - 0 1", {{-1, -1}, {A8, -1}}, "q"},
        {"r1r1k3/8/8/8/8/8/8/4K3 b c - 0 1", {{-1, -1}, {C8, -1}}, "c"},
        {"rr2k2r/8/8/8/8/8/8/R3K1RR w KQkq - 0 1", {{H8, H1}, {A8, A1}}, "KQkq"},
        {"rr2k2r/8/8/8/8/8/8/R3K1RR w GQkb - 0 1", {{H8, G1}, {B8, A1}}, "GQkb"},
        {"rr2k2r/8/8/8/8/8/8/R3K1RR w QbGk - 0 1", {{H8, G1}, {B8, A1}}, "GQkb"},
        // Chess960 arrays: king c1/c8 between rooks b and f, an extra rook on h.
        {"1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R w KQkq - 0 1", {{H8, H1}, {B8, B1}}, "KQkq"},
        {"1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R w FBfb - 0 1", {{F8, F1}, {B8, B1}}, "FQfq"},
        {"rk3rr1/8/8/8/8/8/8/RK3RR1 w FAfa - 0 1", {{F8, F1}, {A8, A1}}, "FQfq"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", {{H8, H1}, {A8, A1}}, "KQkq"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        ChessBoard b = boardFromFen(c.fen);
        for (int wing = 0; wing < 2; wing++) {
            for (Side s : {WHITE, BLACK}) {
                // castleDefault[s] holds both rights of a side. The mask 5 leaves its king-wing
                // bit and 10 its queen-wing bit, so right is the single bit of this wing and side.
                const int right = Velmor::castleDefault[s] & (wing == 0 ? 5 : 10);
                EXPECT_EQ((b.castlingRights & right) != 0, c.rooks[wing][s] >= 0) << "wing " << wing << " side " << s;
                // Without the right there is no castling rook to name, so the stored square is
                // left out of the comparison.
                if (c.rooks[wing][s] >= 0) {
                    EXPECT_EQ(b.castleRookSquare[wing][s], c.rooks[wing][s]) << "wing " << wing << " side " << s;
                }
            }
        }
        // The castling letters are the third field. Their order is fixed on output: QbGk comes
        // back as GQkb, white before black and king wing before queen wing.
        std::istringstream fields(ChessFENParser(b).get());
        std::string placement, side, castling;
        fields >> placement >> side >> castling;
        EXPECT_EQ(castling, c.written);
    }
}

// Whatever the game does to the rooks, the FEN written of a position reads
// back as the same position: the same rights on the same rooks.
TEST(Fen, WrittenCastlingRightsReadBackTheSame) {
    ensureTables();
    std::mt19937 rng(11);
    int innerRooks = 0;
    for (const char* fen : {"rr2k2r/8/8/8/8/8/8/R3K1RR w KQkq - 0 1", "rr2k2r/8/8/8/8/8/8/R3K1RR w GQkb - 0 1",
                            "r1r1k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3KR1R w FQkc - 0 1", "4k3/8/8/8/8/8/8/4KR1R w H - 0 1",
                            "1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R w FBfb - 0 1"}) {
        for (int game = 0; game < 20; game++) {
            ChessBoard board = boardFromFen(fen);
            for (int ply = 0; ply < 40; ply++) {
                const std::string written = ChessFENParser(board).get();
                ChessBoard again = boardFromFen(written);
                ASSERT_EQ(again.castlingRights, board.castlingRights) << fen << " -> " << written;
                for (int wing = 0; wing < 2; wing++) {
                    for (Side s : {WHITE, BLACK}) {
                        if (board.castlingRights & Velmor::castleDefault[s] & (wing == 0 ? 5 : 10)) {
                            ASSERT_EQ(again.castleRookSquare[wing][s], board.castleRookSquare[wing][s])
                                << fen << " -> " << written;
                        }
                    }
                }
                // The same key, but for an en-passant file the FEN leaves out
                // (no legal capture there).
                const uint64_t key =
                    board.enPassantCaptureLegal() ? board.hashKey : board.hashKey ^ Zobrist::enpassant[board.enPassant];
                ASSERT_EQ(again.hashKey, key) << written;
                std::istringstream fields(written);
                std::string placement, side, castling;
                fields >> placement >> side >> castling;
                innerRooks += castling.find_first_of("ABCDEFGHabcdefgh") != std::string::npos;
                const auto legal = legalMoves(board);
                if (legal.empty()) break;
                ChessMoveRec rec;
                board.makeMove(legal[rng() % legal.size()], rec);
            }
        }
    }
    // Many of the positions written needed a file letter.
    EXPECT_GT(innerRooks, 100);
}

// Every refused text names what is wrong and leaves the board unchanged.
TEST(Fen, Rejections) {
    // Each text is paired with a fragment of its message. With White to move the last double step
    // was Black's, so e3 is refused for not being on rank 6, and d6 needs a black pawn on d5 and
    // an empty d7.
    const struct {
        const char* fen;
        const char* error;
    } bad[] = {
        {"", "empty position"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "4 fields expected"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", "4 fields expected"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "side to move 'x'"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", "not a square of rank 6"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK - 0 1", "more than 4 letters"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KKq - 0 1", "names a right twice"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KX - 0 1", "castling letter 'X'"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1", "more than 8 squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/p w - - 0 1", "more than 8 ranks"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w - - 0 1", "only 7 ranks"},
        {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "rank 7 has 7 squares"},
        {"rnbqkbnr/ppppzppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown piece letter 'z'"},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown piece letter '9'"},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "no black king"},
        {"kk6/8/8/8/8/8/8/K7 w - - 0 1", "2 black kings"},
        {"k7/8/8/8/8/8/8/K6P w - - 0 1", "white pawn on the first or last rank"},
        {"k6p/8/8/8/8/8/8/K7 w - - 0 1", "black pawn on the first or last rank"},
        {"k6R/8/8/8/8/8/8/K7 w - - 0 1", "the side not to move (black) is in check"},
        {"8/8/8/4k3/8/8/3KQ3/8 w - - 0 1", "the side not to move (black) is in check"},
        {"k7/QQQQQQQQ/QQQQQQQQ/Q7/8/8/8/K7 w - - 0 1", "more than 16 white pieces"},
        // Castling rights need the king on its home rank and the rook.
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "without its king and rook in place"},
        {"4k3/8/8/8/8/8/4K3/7R w K - 0 1", "without its king and rook in place"},
        {"4k3/8/8/8/8/8/8/4KR1R w G - 0 1", "without its king and rook in place"},   // g1 is empty
        {"4k3/8/8/8/8/8/8/4KR1R w E - 0 1", "without its king and rook in place"},   // the king's file
        {"4k3/8/8/8/8/8/8/4KB1R w F - 0 1", "without its king and rook in place"},   // a bishop on f1
        {"4k3/8/8/8/8/8/8/4KR1R w KH - 0 1", "names a right twice"},                 // both name h1
        {"4k3/8/8/8/8/8/8/4KR1R w KF - 0 1", "names a right twice"},                 // one right per wing
        {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", "impossible en-passant square e6"},      // no pawn passed it
        {"4k3/8/8/3P4/8/8/8/4K3 w - d6 0 1", "impossible en-passant square d6"},   // a white pawn on d5
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", "impossible en-passant square d6"},  // origin occupied
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves", "unexpected 'moves'"},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "unexpected 'x'"},
    };
    for (const auto& c : bad) {
        ensureTables();
        // Starting from a full position rather than an empty board makes a partly applied text
        // visible.
        ChessBoard b = boardFromFen(START);
        const ChessBoard before = b;
        std::string error;
        EXPECT_FALSE(ChessFENParser(b).set(c.fen, &error)) << c.fen;
        // Only the fragment has to occur, so the wording around it may change without breaking the
        // test.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.fen << ": " << error;
        // Comparing the raw bytes covers the whole object, not just the fields that get would
        // write.
        EXPECT_EQ(0, std::memcmp(&b, &before, sizeof b)) << "board changed by " << c.fen;
    }

    // The move counters may be missing, alone or both; extra spaces do not matter.
    const struct {
        const char* fen;
        int fifty;
        const char* written;
    } good[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, START},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, START},
        {"  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR   w KQkq -  ", 0, START},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12", 12, "4k3/8/8/8/8/8/8/4K3 w - - 12 1"},
        {"4k3/8/8/8/8/8/8/4K3 b - - 7 40", 7, "4k3/8/8/8/8/8/8/4K3 b - - 7 1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", 0, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"},
    };
    for (const auto& c : good) {
        ChessBoard b;
        b.clear();
        std::string error;
        ASSERT_TRUE(ChessFENParser(b).set(c.fen, &error)) << c.fen << ": " << error;
        EXPECT_EQ(b.fiftyMoveCounter, c.fifty) << c.fen;
        // The move number is read but not kept by the board: "7 40" gives a fifty-move counter of
        // 7 and is written back as "7 1".
        EXPECT_EQ(ChessFENParser(b).get(), c.written);
    }
}

// An EPD line's position ends before its operations.
TEST(Fen, EpdPositionFields) {
    const std::string line = "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2; id \"x\";";
    // The result works as a length from the start of the line, and it stops before the space that
    // leads to bm.
    EXPECT_EQ(line.substr(0, ChessFENParser::epdFieldsEnd(line)), "4k3/8/8/8/8/8/8/4K3 w - -");
    const std::string counters = "4k3/8/8/8/8/8/8/4K3 w - - 3 9 bm Kd2;";
    // Counters that follow the four fields still belong to the position, so the end moves behind 3
    // 9.
    EXPECT_EQ(counters.substr(0, ChessFENParser::epdFieldsEnd(counters)), "4k3/8/8/8/8/8/8/4K3 w - - 3 9");
}

TEST(Fen, EpdHelpers) {
    EXPECT_EQ(ChessFENParser::getOption("8/8/8/8 w - - bm e4 d4; id \"x\";", "bm"), "e4 d4");
    // With no semicolon after it, the value runs to the end of the text.
    EXPECT_EQ(ChessFENParser::getOption("8/8/8/8 w - - bm e4 d4", "bm"), "e4 d4");
    EXPECT_EQ(ChessFENParser::getOption("bm e4;", "bm"), "");         // at the very start
    EXPECT_EQ(ChessFENParser::getOption("x;bm Nf3+;", "bm"), "Nf3+");  // after ";"
    EXPECT_EQ(ChessFENParser::getOption("x abm e4;", "bm"), "");       // first occurrence only
    // A name without a value gives the same empty string as a name that is not found.
    EXPECT_EQ(ChessFENParser::getOption("x bm;", "bm"), "");
    TempDir dir;
    dir.write("f.epd", "ab\nabc\n\nlonger line\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(ChessFENParser::load(dir.file("f.epd"), lines));
    // The empty line and the two-character line are dropped, while abc with three characters is
    // kept.
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "longer line"}));
    EXPECT_FALSE(ChessFENParser::load(dir.file("missing.epd"), lines));
}

TEST(Fen, RandomGarbageNeverBreaksTheBoard) {
    ensureTables();
    std::mt19937 rng(5);
    // Characters that occur in FEN text are mixed with a tab and x, so that random texts get past
    // the first checks now and then.
    const std::string alphabet = "pnbrqkPNBRQK12345678/ wb-KQkqABCDEFGHabcdefgh36\t9x";
    int accepted = 0;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        // Half the inputs start as a real FEN with mutations.
        if (i % 2) {
            text = START;
            const int mutations = 1 + int(rng() % 3);
            // Characters are replaced in place, so the length stays the same. Two mutations can
            // hit one spot, and a new character can equal the old one, which leaves some texts
            // valid.
            for (int k = 0; k < mutations; k++) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
        } else {
            // The length runs from 0 to 79, so the empty text is tried as well.
            const int n = int(rng() % 80);
            for (int k = 0; k < n; k++) text += alphabet[rng() % alphabet.size()];
        }
        ChessBoard b;
        b.clear();
        if (ChessFENParser(b).set(text)) {
            accepted++;
            ASSERT_EQ(checkConsistency(b), "") << text;
            // Whatever was accepted can be searched: all its moves play back.
            for (ChessMove m : legalMoves(b)) {
                // Each move is played on its own copy, so that it starts from the accepted
                // position and not from the result of the move before.
                ChessBoard copy = b;
                ChessMoveRec rec;
                copy.makeMove(m, rec);
                ASSERT_EQ(checkConsistency(copy), "") << text << " " << m.text();
            }
        }
    }
    // If set refused nearly everything, the checks inside the loop would hardly run and the test
    // would pass without meaning.
    EXPECT_GT(accepted, 100);
}

}  // namespace
