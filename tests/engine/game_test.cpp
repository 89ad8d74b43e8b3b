#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/fen.h"
#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/board_helpers.h"
#include "support/castling_table.h"
#include "support/recording_listener.h"

using namespace TestSupport;

namespace {

struct Game : ::testing::Test {
    void SetUp() override {
        ensureTables();
        engine.registerListener(&listener);
        engine.setStartPosition();
    }
    std::string fen() { return ChessFENParser(engine.board).get(); }
    ChessEngine engine;
    RecordingListener listener;
};

TEST_F(Game, MovesInCoordinateText) {
    EXPECT_TRUE(engine.setMoveSquareList("e2e4 e7e5 g1f3"));
    EXPECT_EQ(fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 1");
    EXPECT_EQ(engine.gameMoves.size(), 3u);
    EXPECT_TRUE(listener.messages.empty());
}

TEST_F(Game, CastlingWrittenThreeWays) {
    const std::string opening = "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 ";
    for (const char* castle : {"e1g1", "O-O", "e1h1"}) {
        engine.setStartPosition();
        ASSERT_TRUE(engine.setMoveSquareList(opening + castle)) << castle;
        EXPECT_EQ(engine.board.pieces[G1], KING) << castle;
        EXPECT_EQ(engine.board.pieces[F1], ROOK) << castle;
        EXPECT_TRUE(engine.gameMoves.back().isCastling());
        EXPECT_EQ(engine.getTextMove(engine.gameMoves.back()), "e1g1");
    }
    engine.setChess960(true);
    EXPECT_EQ(engine.getTextMove(engine.gameMoves.back()), "e1h1");
    // In Chess960 mode e1g1 is a king step, which is illegal here.
    engine.setStartPosition();
    EXPECT_FALSE(engine.setMoveSquareList(opening + "e1g1"));
}

TEST_F(Game, Chess960CastlingOntoTheRook) {
    engine.setChess960(true);
    ASSERT_TRUE(engine.setFENPosition("rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1"));
    ASSERT_TRUE(engine.setMoveSquareList("b1e1"));  // king takes its own rook: O-O
    EXPECT_EQ(engine.board.pieces[G1], KING);
    EXPECT_EQ(engine.board.pieces[F1], ROOK);
    EXPECT_EQ(engine.getTextMove(engine.gameMoves.back()), "b1e1");
    ASSERT_TRUE(engine.setMoveSquareList("O-O-O"));  // Black: king b8 and rook a8 to c8 and d8
    EXPECT_EQ(engine.board.pieces[C8], KING);
    EXPECT_EQ(engine.board.pieces[D8], ROOK);
    EXPECT_EQ(engine.getTextMove(engine.gameMoves.back()), "b8a8");
}

// A Chess960 castling while Chess960 is off cannot be written as a king's
// two-square step (the king may not move at all): it is written king takes
// rook, which Chess960 front ends read.
TEST_F(Game, Chess960CastlingWithChess960Off) {
    const struct {
        const char* fen;
        const char* move;  // as the front end sends it
        const char* text;
    } cases[] = {
        {"rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1", "b1a1", "b1a1"},  // not g1c1
        {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1", "g1h1", "g1h1"},  // not g1g1
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1g1", "e1g1"},  // standard
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(engine.setFENPosition(c.fen)) << c.fen;
        const ChessMove m = engine.moveFromText(c.move);
        ASSERT_TRUE(m.isCastling()) << c.fen;
        EXPECT_EQ(engine.getTextMove(m), c.text) << c.fen;
        ASSERT_TRUE(engine.playMove(m)) << c.fen;
    }
}

// Moves in standard notation (Chess960 off) from positions with Chess960
// castling rights, as the table gives them (chess.js's reading where it has
// one): castling only as the king taking its own castling rook or as the
// two-square step of a king on e1/e8; any other king move is the king's.
TEST_F(Game, StandardNotationWithChess960Rights) {
    for (const StandardCastlingCase& c : readStandardCastlingTable()) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.fen + " moves " + c.moves);
        std::string error;
        engine.setStartPosition();
        const bool played = engine.setPosition(c.fen, c.moves, error);
        if (c.refused()) {
            EXPECT_FALSE(played) << engine.fen();
            const std::string before = c.movesBeforeLast();
            EXPECT_EQ(error, "Illegal move: " + c.lastMove() +
                                 (before.empty() ? " in the first position" : " after " + before));
        } else {
            EXPECT_TRUE(played) << error;
            EXPECT_EQ(engine.fen(), c.after);
        }
    }
}

// Every legal move, written as the engine writes it, reads back as itself,
// with Chess960 off and on: in the table's positions, in Chess960 arrays,
// and along random games from them.
TEST_F(Game, EveryMoveTextReadsBackAsItsMove) {
    std::vector<std::string> fens = {
        "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1",
        "1rk2r1r/pppppppp/8/8/8/8/PPPPPPPP/1RK2R1R w FBfb - 0 1",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const StandardCastlingCase& c : readStandardCastlingTable()) fens.push_back(c.fen);
    std::mt19937 rng(52);
    int moves = 0, castlings = 0;
    for (const bool chess960 : {false, true}) {
        engine.setChess960(chess960);
        for (const std::string& fen : fens) {
            for (int game = 0; game < 4; game++) {
                ASSERT_TRUE(engine.setFENPosition(fen)) << fen;
                for (int ply = 0; ply < 40; ply++) {
                    const std::vector<ChessMove> legal = legalMoves(engine.board);
                    if (legal.empty()) break;
                    for (const ChessMove m : legal) {
                        const std::string text = engine.getTextMove(m);
                        ASSERT_EQ(engine.moveFromText(text), m)
                            << text << " in " << engine.fen() << (chess960 ? " (Chess960)" : "");
                        moves++;
                        castlings += m.isCastling();
                    }
                    ASSERT_TRUE(engine.playMove(legal[rng() % legal.size()]));
                }
            }
        }
    }
    EXPECT_GT(moves, 50000);
    EXPECT_GT(castlings, 500);
}

// The full-move number of the game's position: the first position's (a
// FEN's own, 1 from the start position or a FEN without counters, 1 for a
// FEN's 0), one more after every move of Black; a take-back counts back, a
// refused position keeps the number the game had.
TEST_F(Game, FullMoveNumberFollowsTheGame) {
    const struct {
        const char* fen;  // empty: the start position
        const char* moves;
        int number;
        const char* fenAfter;
    } cases[] = {
        {"", "", 1, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"", "g2g3 a7a6 f1h3", 2, "rnbqkbnr/1ppppppp/p7/8/8/6PB/PPPPPP1P/RNBQK1NR b KQkq - 1 2"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 9", "", 9, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 9"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 9", "e1d1", 9, "4k3/8/8/8/8/8/4P3/3K4 b - - 1 9"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 9", "e1d1 e8d8", 10, "3k4/8/8/8/8/8/4P3/3K4 w - - 2 10"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 3 9", "e8d8", 10, "3k4/8/8/8/8/8/4P3/4K3 w - - 4 10"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 3 9", "e8d8 e1d1 d8e8", 11, "4k3/8/8/8/8/8/4P3/3K4 w - - 6 11"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - -", "e8d8", 2, "3k4/8/8/8/8/8/4P3/4K3 w - - 1 2"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 0", "", 1, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 0", "e8d8", 2, "3k4/8/8/8/8/8/4P3/4K3 w - - 1 2"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 999999", "e2e4 e8e7", 1000000, "8/4k3/8/8/4P3/8/8/4K3 w - - 1 1000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " moves " + c.moves);
        std::string error;
        ASSERT_TRUE(engine.setPosition(c.fen, c.moves, error)) << error;
        EXPECT_EQ(engine.fullMoveNumber(), c.number);
        EXPECT_EQ(engine.fen(), c.fenAfter);
    }
    // Taken back to the FEN, and refused positions that keep the game.
    std::string error;
    ASSERT_TRUE(engine.setPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 3 9", "e8d8 e1d1 d8e8", error));
    ASSERT_TRUE(engine.takeBack());
    EXPECT_EQ(engine.fullMoveNumber(), 10);
    ASSERT_TRUE(engine.takeBack());
    ASSERT_TRUE(engine.takeBack());
    EXPECT_EQ(engine.fen(), "4k3/8/8/8/8/8/4P3/4K3 b - - 3 9");
    ASSERT_TRUE(engine.setPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 30", "e2e4", error));
    EXPECT_FALSE(engine.setPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 0 70", "e8d8 e8d8", error));
    EXPECT_FALSE(engine.setPosition("8/8 w - - 0 70", "", error));
    EXPECT_FALSE(engine.setFENPosition("8/8 w - - 0 70"));
    EXPECT_EQ(engine.fen(), "4k3/8/8/8/4P3/8/8/4K3 b - - 0 30");
    engine.setStartPosition();
    EXPECT_EQ(engine.fullMoveNumber(), 1);
}

TEST_F(Game, IllegalMovesAreReported) {
    struct {
        const char* list;
        size_t played;
    } cases[] = {
        {"e2e4 e7e5 e1e2 d8h4 e2e3 h4f2 e3e2", 6},   // king stays in check: refused, the rest stays played
        {"e2e5", 0},                                 // not a pawn move
        {"e2e4 e7e8x", 1},                           // bad promotion letter
        {"e2e4 e7", 1},                              // too short
        {"e9e4", 0},                                 // off the board
        {"a2a1q", 0},                                // promotion letter on a non-promotion
        {"O-O", 0},                                  // pieces in the way
        {"e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1q", 6},  // a promotion letter on a castling
        {"e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1h1n", 6},  // and on the king taking its rook
        {"e2e4  e7e5", 2},                           // two spaces between items are fine
    };
    for (const auto& c : cases) {
        engine.setStartPosition();
        listener.messages.clear();
        const bool ok = engine.setMoveSquareList(c.list);
        EXPECT_EQ(engine.gameMoves.size(), c.played) << c.list;
        if (c.played < 2 || !ok) {
            ASSERT_EQ(listener.messages.size(), ok ? 0u : 1u) << c.list;
            if (!ok) {
                EXPECT_EQ(listener.messages[0], std::string("Illegal move: ") + c.list);
            }
        }
    }
}

TEST_F(Game, PlayMoveRefusesSelfCheckAndKeepsTheBoard) {
    ASSERT_TRUE(engine.setFENPosition("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1"));
    const ChessBoard before = engine.board;
    EXPECT_FALSE(engine.playMove(ChessMove::make(E2, D3, BISHOP)));  // pinned
    EXPECT_FALSE(engine.playMove(ChessMove::make(E2, E4, BISHOP)));  // not a bishop move
    EXPECT_EQ(0, std::memcmp(&engine.board, &before, sizeof before));
    EXPECT_TRUE(engine.gameMoves.empty());
    EXPECT_TRUE(engine.playMove(ChessMove::make(E1, D1, KING)));
}

TEST_F(Game, KeyHistoryAndRepetition) {
    engine.setMoveSquareList("e2e4");
    EXPECT_EQ(engine.positionCount, 0);  // a pawn move clears the history
    engine.setStartPosition();
    const uint64_t startKey = engine.board.hashKey;
    engine.setMoveSquareList("g1f3 g8f6 f3g1 f6g8");
    ASSERT_EQ(engine.positionCount, 4);
    EXPECT_EQ(engine.positionKeys[0], startKey);
    EXPECT_EQ(engine.board.hashKey, startKey);  // the start position again: a repetition

    // Take-back after a capture restores the history as it was.
    engine.setStartPosition();
    engine.setMoveSquareList("g1f3 d7d5 b1c3 d5d4 f3e5 d4c3");
    const int countBefore = engine.positionCount;
    engine.setStartPosition();
    engine.setMoveSquareList("g1f3 d7d5 b1c3 d5d4 f3e5 d4c3 e5f7");
    EXPECT_TRUE(engine.takeBack());
    EXPECT_EQ(engine.positionCount, countBefore);
    engine.setStartPosition();
    engine.setMoveSquareList("g1f3 g8f6 f3g1 f6g8 g1f3");
    EXPECT_TRUE(engine.takeBack());
    EXPECT_EQ(engine.positionCount, 4);
    EXPECT_EQ(engine.board.hashKey, startKey);
    EXPECT_EQ(engine.positionKeys[0], startKey);
    while (engine.takeBack()) {
    }
    EXPECT_EQ(engine.positionCount, 0);
    EXPECT_EQ(engine.board.hashKey, startKey);
}

TEST_F(Game, LongGamesKeepOnlyTheNewestKeys) {
    // Knights shuffle for 400 plies without an irreversible move.
    ASSERT_TRUE(engine.setFENPosition("n6k/8/8/8/8/8/8/N6K w - - 0 1"));
    for (int i = 0; i < 100; i++) ASSERT_TRUE(engine.setMoveSquareList("a1b3 a8b6 b3a1 b6a8"));
    EXPECT_EQ(engine.positionCount, GAME_KEYS);
    // The newest key is the position before the last move.
    EXPECT_EQ(engine.positionKeys[engine.positionCount - 1], engine.undoRecords.back().hashKey);
    ASSERT_TRUE(engine.takeBack());
    EXPECT_EQ(engine.positionCount, GAME_KEYS);
    EXPECT_EQ(engine.positionKeys[engine.positionCount - 1], engine.undoRecords.back().hashKey);
}

TEST_F(Game, RejectedFenKeepsThePosition) {
    engine.setMoveSquareList("e2e4");
    const ChessBoard before = engine.board;
    EXPECT_FALSE(engine.setFENPosition("not a fen"));
    EXPECT_EQ(0, std::memcmp(&engine.board, &before, sizeof before));
    EXPECT_EQ(engine.gameMoves.size(), 1u);
}

TEST_F(Game, MoveTexts) {
    ChessMove pv[3] = {ChessMove::make(E2, E4, PAWN), ChessMove::make(E7, E5, PAWN),
                       ChessMove::make(A7, A8, PAWN, 0, QUEEN)};
    EXPECT_EQ(engine.getTextPV(pv, 3), "e2e4 e7e5 a7a8q");
    EXPECT_EQ(engine.getTextMove(ChessMove()), "0000");
    EXPECT_EQ(engine.getTextMove(ChessMove::make(E8, A8, KING, 0, 0, ChessMove::CASTLING_FLAG)), "e8c8");
}

TEST_F(Game, RandomMoveListsNeverBreakTheGame) {
    std::mt19937 rng(17);
    const std::string alphabet = "abcdefgh12345678qrbnxO- ";
    for (int i = 0; i < 3000; i++) {
        engine.setStartPosition();
        std::string list;
        const int n = int(rng() % 40);
        for (int k = 0; k < n; k++) list += alphabet[rng() % alphabet.size()];
        // Mix in real moves so that some lists get somewhere.
        if (i % 3 == 0) list = "e2e4 d7d5 e4d5 " + list;
        engine.setMoveSquareList(list);
        ASSERT_EQ(checkConsistency(engine.board), "") << list;
        while (engine.takeBack()) {
        }
        ASSERT_EQ(engine.board.hashKey, boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1").hashKey);
    }
}

}  // namespace
