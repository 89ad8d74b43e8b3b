#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/board_helpers.h"
#include "support/process.h"

using namespace testsupport;

namespace {

const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Fen, RoundTrips) {
    for (const char* fen : {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                            "4k3/8/8/8/8/8/8/4K2R w K - 37 1"}) {
        ChessBoard b = boardFromFen(fen);
        EXPECT_EQ(ChessFENParser(b).get(), fen);
    }
    ChessBoard b = boardFromFen(START);
    EXPECT_EQ(b.castlingRights, 15);
    EXPECT_EQ(b.enPassant, 0);
    ChessMoveRec rec;
    b.makeMove(findMove(b, "e2e4"), rec);
    EXPECT_EQ(ChessFENParser(b).get(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // Chess960 rights are written with the standard letters.
    ChessBoard c = boardFromFen("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9");
    EXPECT_EQ(ChessFENParser(c).get(), "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 1");
}

TEST(Fen, Chess960FileLetters) {
    ChessBoard b = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    EXPECT_EQ(b.castlingRights, 15);
    EXPECT_EQ(b.castleRookSquare[0][WHITE], H1);
    EXPECT_EQ(b.castleRookSquare[1][BLACK], A8);
    EXPECT_EQ(b.castlePath[0][WHITE], BitBoards::square[F1] | BitBoards::square[G1]);
    EXPECT_EQ(b.castlePath[1][WHITE], BitBoards::square[B1] | BitBoards::square[C1] | BitBoards::square[D1]);
}

TEST(Fen, Rejections) {
    const char* bad[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",                  // ends before the side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",     // bad side
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",         // ends right after the en-passant field
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1",    // e3 with White to move
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK - 0 1",    // five castling letters
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KX - 0 1",       // bad castling letter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",    // piece beyond file h
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/p w - - 0 1",      // piece below rank 1
        "rnbqkbnr/ppppzppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // unknown letter
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // digit 9
        "8/8/8/8/8/8/8/K7 w - - 0 1",                                   // one king missing
        "kk6/8/8/8/8/8/8/K7 w - - 0 1",                                 // two black kings
        "k7/8/8/8/8/8/8/K6P w - - 0 1",                                 // pawn on the first rank
        "k6p/8/8/8/8/8/8/K7 w - - 0 1",                                 // pawn on the last rank
        "k6R/8/8/8/8/8/8/K7 w - - 0 1",                                 // side not to move in check
        "k7/QQQQQQQQ/QQQQQQQQ/Q7/8/8/8/K7 w - - 0 1",                   // 18 white pieces
    };
    for (const char* fen : bad) {
        ensureTables();
        ChessBoard b = boardFromFen(START);
        const ChessBoard before = b;
        EXPECT_FALSE(ChessFENParser(b).set(fen)) << fen;
        EXPECT_EQ(0, std::memcmp(&b, &before, sizeof b)) << "board changed by " << fen;
    }
    // The same FEN is accepted with its clock fields.
    ChessBoard b;
    b.clear();
    EXPECT_TRUE(ChessFENParser(b).set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    // A clock without a following space stays 0.
    EXPECT_TRUE(ChessFENParser(b).set("4k3/8/8/8/8/8/8/4K3 w - - 12"));
    EXPECT_EQ(b.fiftyMoveCounter, 0);
    EXPECT_TRUE(ChessFENParser(b).set("4k3/8/8/8/8/8/8/4K3 w - - 12 "));
    EXPECT_EQ(b.fiftyMoveCounter, 12);
    // An en-passant square without a pawn that could have passed it is dropped.
    EXPECT_TRUE(ChessFENParser(b).set("4k3/8/8/8/8/8/8/4K3 w - e6 0 1"));
    EXPECT_EQ(b.enPassant, 0);
}

TEST(Fen, EpdHelpers) {
    EXPECT_EQ(ChessFENParser::getOption("8/8/8/8 w - - bm e4 d4; id \"x\";", "bm"), "e4 d4");
    EXPECT_EQ(ChessFENParser::getOption("8/8/8/8 w - - bm e4 d4", "bm"), "e4 d4");
    EXPECT_EQ(ChessFENParser::getOption("bm e4;", "bm"), "");         // at the very start
    EXPECT_EQ(ChessFENParser::getOption("x;bm Nf3+;", "bm"), "Nf3+");  // after ";"
    EXPECT_EQ(ChessFENParser::getOption("x abm e4;", "bm"), "");       // first occurrence only
    EXPECT_EQ(ChessFENParser::getOption("x bm;", "bm"), "");
    TempDir dir;
    dir.write("f.epd", "ab\nabc\n\nlonger line\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(ChessFENParser::load(dir.file("f.epd"), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"abc", "longer line"}));
    EXPECT_FALSE(ChessFENParser::load(dir.file("missing.epd"), lines));
}

TEST(Fen, RandomGarbageNeverBreaksTheBoard) {
    ensureTables();
    std::mt19937 rng(5);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ wb-KQkqABCDEFGHabcdefgh36\t9x";
    int accepted = 0;
    for (int i = 0; i < 20000; i++) {
        std::string text;
        // Half the inputs start as a real FEN with mutations.
        if (i % 2) {
            text = START;
            for (int k = 0; k < 3; k++) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
        } else {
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
                ChessBoard copy = b;
                ChessMoveRec rec;
                copy.makeMove(m, rec);
                ASSERT_EQ(checkConsistency(copy), "") << text << " " << m.text();
            }
        }
    }
    EXPECT_GT(accepted, 100);
}

}  // namespace
