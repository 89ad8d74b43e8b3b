#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "movegen/movegen.h"
#include "support/board_helpers.h"

using namespace TestSupport;

namespace {

const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Positions that exercise castling (standard and Chess960), promotions,
// under-promotions and en passant in random games.
const char* VARIED[] = {
    START,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1",
    "1rk3r1/8/8/8/8/8/8/1RK3R1 w GBgb - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    // Two rooks on a wing: the outer one castles (KQkq), or the inner one (FQkc).
    "r1r1k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3KR1R w KQkq - 0 1",
    "r1r1k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3KR1R w FQkc - 0 1",
};

bool sameBoard(const ChessBoard& a, const ChessBoard& b) {
    return std::memcmp(&a, &b, sizeof(ChessBoard)) == 0;
}

// King steps between two squares: the larger of the file and rank distances.
TEST(Squares, DistanceIsTheKingsSteps) {
    struct Case {
        Square a, b;
        int steps;
    };
    const Case cases[] = {
        {E4, E4, 0}, {E4, F5, 1}, {A1, H8, 7}, {H1, A8, 7}, {A1, B3, 2}, {G2, B4, 5}, {D8, D1, 7}, {C6, H6, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(squareDistance(c.a, c.b), c.steps) << c.a << " " << c.b;
        EXPECT_EQ(squareDistance(c.b, c.a), c.steps) << c.b << " " << c.a;
    }
}

TEST(Board, MakeUnmakeRestoresEveryFieldInRandomGames) {
    ensureTables();
    std::mt19937 rng(2026);
    long checkedMoves = 0, keyedMoves = 0;
    for (const char* fen : VARIED) {
        for (int game = 0; game < 12; game++) {
            ChessBoard board = boardFromFen(fen);
            for (int ply = 0; ply < 120; ply++) {
                ChessMoveSortList list;
                MoveGen::generateAllMoves(board, list, board.inCheck());
                // Every pseudo-legal move, legal or not, is made and taken back.
                for (int i = 0; i < list.end; i++) {
                    ChessBoard copy = board;
                    ChessMoveRec rec;
                    const ChessMove move = list.entries[i].move;
                    copy.makeMove(move, rec);
                    ASSERT_EQ(checkConsistency(copy), "") << fen << " move " << move.text();
                    // The early key of an ordinary move or capture is the key the move makes.
                    if (!(move.data & ChessMove::SPECIAL_MASK)) {
                        ASSERT_EQ(board.keyAfter(move), copy.hashKey) << fen << " move " << move.text();
                        keyedMoves++;
                    }
                    copy.unMakeMove(list.entries[i].move, rec);
                    ASSERT_TRUE(sameBoard(copy, board)) << fen << " move " << list.entries[i].move.text();
                    checkedMoves++;
                }
                // The attack map of each side holds the squares it attacks.
                for (const Side by : {WHITE, BLACK}) {
                    const uint64_t attacks = board.attacksBy(by);
                    for (Square sq = 0; sq < 64; sq++)
                        ASSERT_EQ((attacks >> sq) & 1, uint64_t(board.isAttacked(sq, by))) << fen << " square " << sq;
                }
                auto legal = legalMoves(board);
                if (legal.empty() || board.fiftyMoveCounter >= 100) break;
                ChessMoveRec rec;
                board.makeMove(legal[rng() % legal.size()], rec);
            }
        }
    }
    EXPECT_GT(checkedMoves, 100000);
    EXPECT_GT(keyedMoves, checkedMoves / 2);
}

TEST(Board, IncrementalKeysAndEnPassantFile) {
    ChessBoard b = boardFromFen(START);
    ChessMoveRec rec;
    b.makeMove(findMove(b, "e2e4"), rec);
    EXPECT_EQ(b.enPassant, 5);  // set although no black pawn can capture
    ChessBoard noEp = b;
    noEp.enPassant = 0;
    EXPECT_NE(b.hashKey, noEp.createHashKey());
    EXPECT_EQ(b.hashKey, b.createHashKey());
    EXPECT_EQ(Zobrist::hashKeyToString(255), "00000000000000ff");
    EXPECT_EQ(Zobrist::castling[15], Zobrist::castling[1] ^ Zobrist::castling[2] ^ Zobrist::castling[4] ^
                                         Zobrist::castling[8]);
    EXPECT_EQ(Zobrist::enpassant[0], 0u);
    EXPECT_EQ(Zobrist::piece[0][10] | Zobrist::piece[7][10] | Zobrist::piece[8][10] | Zobrist::piece[15][10], 0u);
}

TEST(Board, CastlingRightsFollowKingsAndRooks) {
    struct {
        const char* fen;
        const char* move;
        int rightsAfter;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", WHITE_KING_SIDE | BLACK_KING_SIDE},  // rook takes rook
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", WHITE_QUEEN_SIDE | BLACK_QUEEN_SIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", WHITE_KING_SIDE | 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1d1", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8f8", 3},
        // Two rooks on one wing: only the castling rook's move or capture
        // drops the right (K/Q name the outer rook, a file letter its rook).
        {"4k3/8/8/8/8/8/8/4KR1R w K - 0 1", "h1h2", 0},
        {"4k3/8/8/8/8/8/8/4KR1R w K - 0 1", "f1f2", WHITE_KING_SIDE},
        {"4k3/8/8/8/8/8/8/4KR1R w F - 0 1", "f1f2", 0},
        {"4k3/8/8/8/8/8/8/4KR1R w F - 0 1", "h1h2", WHITE_KING_SIDE},
        {"r1r1k3/8/8/8/8/8/8/R3K3 w Qq - 0 1", "a1a8", 0},  // takes the castling rook a8
        {"r1r1k3/8/8/8/8/8/8/R3K3 b Qq - 0 1", "c8c1", WHITE_QUEEN_SIDE | BLACK_QUEEN_SIDE},
        {"r1r1k3/8/8/8/8/8/8/R3K3 b Qc - 0 1", "c8c1", WHITE_QUEEN_SIDE},
        {"r1r1k3/8/8/8/8/8/8/R3K3 b Qc - 0 1", "a8a1", BLACK_QUEEN_SIDE},
    };
    for (const auto& c : cases) {
        ChessBoard b = boardFromFen(c.fen);
        ChessMoveRec rec;
        b.makeMove(findMove(b, c.move), rec);
        EXPECT_EQ(b.castlingRights, c.rightsAfter) << c.fen << " " << c.move;
        EXPECT_EQ(b.hashKey, b.createHashKey());
    }
}

TEST(Board, Chess960CastlingMakeAndUnmake) {
    // King g1, rook f1 on the queen side: king to c1, rook to d1.
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/8/5RK1 w F - 0 1");
    EXPECT_EQ(b.castleRookSquare[1][WHITE], F1);
    const ChessMove castle = ChessMove::make(G1, F1, KING, 0, 0, ChessMove::CASTLING_FLAG);
    EXPECT_TRUE(b.validMove(castle));
    EXPECT_EQ(castle.text(), "O-O-O");
    const ChessBoard before = b;
    ChessMoveRec rec;
    b.makeMove(castle, rec);
    EXPECT_EQ(b.pieces[C1], KING);
    EXPECT_EQ(b.pieces[D1], ROOK);
    EXPECT_EQ(b.pieces[F1] | b.pieces[G1], 0);
    EXPECT_EQ(b.kingSquare[WHITE], C1);
    EXPECT_EQ(checkConsistency(b), "");
    b.unMakeMove(castle, rec);
    EXPECT_TRUE(sameBoard(b, before));

    // King b1 and rook a1: a queen-side castling written O-O-O.
    EXPECT_EQ(ChessMove::make(B1, A1, KING, 0, 0, ChessMove::CASTLING_FLAG).text(), "O-O-O");
    ChessBoard k = boardFromFen("1k6/8/8/8/8/8/8/RK6 w A - 0 1");
    EXPECT_TRUE(k.validMove(ChessMove::make(B1, A1, KING, 0, 0, ChessMove::CASTLING_FLAG)));
}

TEST(Board, RightsWithoutRookAreDropped) {
    ChessBoard b = boardFromFen("r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1");
    b.castlingRights = 15;
    b.initCastlingRights();
    EXPECT_EQ(b.castlingRights, WHITE_KING_SIDE | BLACK_QUEEN_SIDE);
    // A file letter names the castling rook even with two rooks on one wing;
    // K names the outer one.
    ChessBoard two = boardFromFen("4k3/8/8/8/8/8/8/4KRR1 w G - 0 1");
    EXPECT_EQ(two.castleRookSquare[0][WHITE], G1);
    ChessBoard inner = boardFromFen("4k3/8/8/8/8/8/8/4KRR1 w F - 0 1");
    EXPECT_EQ(inner.castleRookSquare[0][WHITE], F1);
    ChessBoard outer = boardFromFen("4k3/8/8/8/8/8/8/4KRR1 w K - 0 1");
    EXPECT_EQ(outer.castleRookSquare[0][WHITE], G1);
    // Without a rookFile the rights take the outermost rooks too.
    ChessBoard rights = boardFromFen("r1r1k3/8/8/8/8/8/8/4KRR1 w - - 0 1");
    rights.castlingRights = 15;
    rights.initCastlingRights();
    EXPECT_EQ(rights.castlingRights, WHITE_KING_SIDE | BLACK_QUEEN_SIDE);
    EXPECT_EQ(rights.castleRookSquare[0][WHITE], G1);
    EXPECT_EQ(rights.castleRookSquare[1][BLACK], A8);
}

// givesCheck, alone and with the position's check info, asked before a move
// is made, agrees with the position after it; the compact move of the table
// expands back to the same move.
TEST(Board, GivesCheckAndCompactMovesInRandomGames) {
    ensureTables();
    std::mt19937 rng(7);
    const char* extra[] = {
        "4k3/8/8/2Pp4/8/8/8/R3K2R w KQ d6 0 1",   // en passant, castling
        "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",          // the castled rook checks
        "8/8/8/K1pP3r/8/8/8/7k w - c6 0 1",        // en passant uncovering a rook
        "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",         // promotions checking
        "4k3/8/8/8/8/8/3B4/R3K3 w - - 0 1",        // bishop and rook behind
        "7k/8/8/4N3/8/2B5/8/K5R1 w - - 0 1",       // a knight uncovering a bishop
        "4k3/8/8/8/4K3/8/8/4R3 w - - 0 1",         // the own king uncovering a rook
        "3k4/8/3P4/8/8/8/8/3QK3 w - - 0 1",        // a pawn staying on the queen's file
    };
    long checks = 0, moves = 0;
    std::vector<const char*> fens(std::begin(VARIED), std::end(VARIED));
    fens.insert(fens.end(), std::begin(extra), std::end(extra));
    for (const char* fen : fens) {
        for (int game = 0; game < 8; game++) {
            ChessBoard board = boardFromFen(fen);
            for (int ply = 0; ply < 100; ply++) {
                const auto legal = legalMoves(board);
                if (legal.empty()) break;
                const ChessCheckInfo info = board.checkInfo();
                for (ChessMove m : legal) {
                    ChessBoard after = board;
                    ChessMoveRec rec;
                    after.makeMove(m, rec);
                    const bool check = after.inCheck();
                    ASSERT_EQ(board.givesCheck(m), check) << fen << " " << m.text();
                    ASSERT_EQ(board.givesCheck(m, info), check) << fen << " " << m.text();
                    ASSERT_EQ(board.expandMove(m.compact()), m) << fen << " " << m.text();
                    checks += check;
                    moves++;
                }
                ChessMoveRec rec;
                board.makeMove(legal[rng() % legal.size()], rec);
            }
        }
    }
    EXPECT_GT(moves, 50000);
    EXPECT_GT(checks, 1000);
    // Nothing of the side to move on the origin: no move.
    ChessBoard b = boardFromFen(START);
    EXPECT_TRUE(b.expandMove(ChessMove::make(E7, E5, PAWN).compact()).isNull());
    EXPECT_TRUE(b.expandMove(0).isNull());
}

TEST(Board, ValidMoveAgreesWithTheGenerator) {
    // Every move word a position could meet is valid exactly when the
    // generator produces it (outside check, castling aside).
    std::mt19937 rng(99);
    for (const char* fen : VARIED) {
        ChessBoard board = boardFromFen(fen);
        for (int ply = 0; ply < 40; ply++) {
            if (!board.inCheck()) {
                ChessMoveSortList list;
                MoveGen::generateAllMoves(board, list, false);
                std::set<uint32_t> generated;
                for (int i = 0; i < list.end; i++) {
                    ASSERT_TRUE(board.validMove(list.entries[i].move)) << fen << " " << list.entries[i].move.text();
                    generated.insert(list.entries[i].move.data);
                }
                for (uint64_t own = board.bitboardSide[board.side]; own; own &= own - 1) {
                    const Square from = BitBoards::lsb(own);
                    for (Square to = 0; to < 64; to++) {
                        for (int promo : {0, 2, 3, 4, 5}) {
                            for (uint32_t flags : {0u, ChessMove::ENPASSANT_FLAG}) {
                                const int captured = flags ? int(PAWN) : int(board.pieces[to]);
                                ChessMove m = ChessMove::make(from, to, board.pieces[from], captured, promo, flags);
                                if (m.isCastling()) continue;
                                ASSERT_EQ(board.validMove(m), generated.count(m.data) == 1) << fen << " " << m.text();
                            }
                        }
                    }
                }
            }
            auto legal = legalMoves(board);
            if (legal.empty()) break;
            ChessMoveRec rec;
            board.makeMove(legal[rng() % legal.size()], rec);
        }
    }
    // Malformed words are refused without touching the board.
    ChessBoard b = boardFromFen(START);
    for (uint32_t word : {0u, 0x7FFFFFFFu, 0x0070C0u, uint32_t(ChessMove::make(E2, E4, PAWN).data | 0x800000u),
                          ChessMove::make(G1, F3, KNIGHT, 0, QUEEN).data, ChessMove::make(E2, E4, PAWN, 7).data,
                          ChessMove::make(E1, H1, KING, 0, 0, ChessMove::CASTLING_FLAG).data})
        EXPECT_FALSE(b.validMove(ChessMove(word))) << std::hex << word;
}

TEST(Board, StaticExchangeEvaluation) {
    struct {
        const char* fen;
        const char* move;
        int value;
    } cases[] = {
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},           // pawn takes undefended knight
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -875},         // queen takes pawn defended by pawn
        {"3r3k/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 500},         // rook x rook, x-ray rook behind
        {"3rk3/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 0},           // ...and the king recaptures last
        {"4k3/8/4p3/8/8/5N2/8/4K3 w - - 0 1", "f3d4", 0},             // quiet move, not attacked
        {"4k3/8/8/2p5/8/5N2/8/4K3 w - - 0 1", "f3d4", -325},          // quiet move onto a pawn-guarded square
        {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7e8q", 875},             // promotion by push
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},           // en passant
        {"4k3/8/8/8/8/8/1q6/K7 w - - 0 1", "a1b2", 975},              // king takes undefended queen
        {"4k3/8/8/8/8/8/1r6/K7 w - - 0 1", "a1b2", 500},              // king takes an undefended rook
        {"4k3/8/8/8/8/1n6/1r6/K7 w - - 0 1", "a1b2", 500},            // knight b3 does not defend b2
    };
    for (const auto& c : cases) {
        ChessBoard b = boardFromFen(c.fen);
        ChessMove m = findMove(b, c.move);
        EXPECT_EQ(b.staticExchangeEvaluation(m), c.value) << c.fen << " " << c.move;
    }
}

// exchangeAtLeast answers "staticExchangeEvaluation >= threshold" exactly:
// every pseudo-legal move of random games (a king stepping into an attack
// included) against thresholds at, around and far from its value.
TEST(Board, ExchangeAtLeastAgreesWithTheExchangeValue) {
    ensureTables();
    std::mt19937 rng(11);
    std::vector<const char*> fens(std::begin(VARIED), std::end(VARIED));
    fens.push_back("3r3k/3r4/8/8/8/8/3R4/3RK3 w - - 0 1");
    fens.push_back("4k3/8/8/8/8/1n6/1r6/K7 w - - 0 1");
    fens.push_back("1k6/8/8/3q4/2b1r3/3P4/4N3/1K1R4 w - - 0 1");
    long asked = 0;
    for (const char* fen : fens) {
        for (int game = 0; game < 6; game++) {
            ChessBoard board = boardFromFen(fen);
            for (int ply = 0; ply < 80; ply++) {
                ChessMoveSortList list;
                MoveGen::generateAllMoves(board, list, board.inCheck());
                for (int i = 0; i < list.end; i++) {
                    const ChessMove m = list.entries[i].move;
                    const int value = m.isCastling() ? 0 : board.staticExchangeEvaluation(m);
                    for (int t : {value - 1, value, value + 1, -4000, -1600, -325, -100, 0, 100, 325, 1600, 4000,
                                  int(rng() % 2000) - 1000}) {
                        ASSERT_EQ(board.exchangeAtLeast(m, t), value >= t)
                            << fen << " after " << ply << " plies: " << m.text() << " threshold " << t;
                        asked++;
                    }
                }
                const auto legal = legalMoves(board);
                if (legal.empty()) break;
                ChessMoveRec rec;
                board.makeMove(legal[rng() % legal.size()], rec);
            }
        }
    }
    EXPECT_GT(asked, 500000);
}

TEST(Board, PrintDrawsTheBoard) {
    ChessBoard b = boardFromFen("4k3/8/8/8/8/8/8/4K2R b K - 0 1");
    std::ostringstream out;
    b.print(out);
    const std::string sep = "|---|---|---|---|---|---|---|---|\n";
    std::string expected = "\n" + sep + "|   |   |   |   | k |   |   |   |\n" + sep;
    for (int i = 0; i < 6; i++) expected += "|   |   |   |   |   |   |   |   |\n" + sep;
    expected += "|   |   |   |   | K |   |   | R |\n" + sep + "Black to play\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(Moves, TextAndSorting) {
    EXPECT_EQ(ChessMove::make(E2, E4, PAWN).data, 0x170Cu);
    EXPECT_EQ(ChessMove::make(E1, H1, KING, 0, 0, ChessMove::CASTLING_FLAG).data, 0x2061C4u);
    EXPECT_EQ(ChessMove().text(), "");
    EXPECT_EQ(ChessMove::make(E2, E4, PAWN).text(), "e2-e4");
    EXPECT_EQ(ChessMove::make(G1, F3, KNIGHT).text(), "Ng1-f3");
    EXPECT_EQ(ChessMove::make(E5, D6, PAWN, PAWN, 0, ChessMove::ENPASSANT_FLAG).text(), "e5xd6");
    EXPECT_EQ(ChessMove::make(B7, A8, PAWN, ROOK, QUEEN).text(), "b7xa8=Q");
    EXPECT_EQ(ChessMove::make(E1, E2, KING).text(), "Ke1-e2");
    EXPECT_EQ(ChessMove::make(E8, A8, KING, 0, 0, ChessMove::CASTLING_FLAG).text(), "O-O-O");
    EXPECT_EQ(ChessMove::make(E1, H1, KING, 0, 0, ChessMove::CASTLING_FLAG).text(), "O-O");

    ChessMoveSortList list;
    const int values[] = {5, 9, 5, 1};
    for (int i = 0; i < 4; i++) {
        list.add(ChessMove(uint32_t(i + 1)));
        list.entries[i].value = values[i];
    }
    list.sort(0, 4);
    EXPECT_EQ(list.entries[0].value, 9);
    EXPECT_EQ(list.entries[1].move.data, 1u);  // the first 5 stays first
    EXPECT_EQ(list.entries[2].move.data, 3u);
    EXPECT_EQ(list.entries[3].value, 1);
}

}  // namespace
