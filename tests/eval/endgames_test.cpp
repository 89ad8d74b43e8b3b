#include "eval/endgames.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <memory>

#include "eval/eval.h"
#include "support/board_helpers.h"
#include "tablebases/tb_helpers.h"

using TestSupport::boardFromFen;

namespace {

class EndGames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::ensureTables(); }

    int evalFen(const std::string& fen) {
        const ChessBoard board = boardFromFen(fen);
        return eval.evaluateFull(board, *table);
    }

    ChessEval eval;
    std::unique_ptr<ChessPawnHashTable> table = std::make_unique<ChessPawnHashTable>();
};

// A final score: sign x (the endgame value of a piece type + extra), for
// the side to move; type 0 for a draw.
struct ScoreCase {
    const char* what;
    const char* fen;
    int sign, type, extra;
};

const ScoreCase finalScores[] = {
    // Lone king on a1, kings two squares apart: 80 + queen + 25.
    {"KQK queen side to move", "7Q/8/8/8/8/2K5/8/k7 w - - 0 1", 1, QUEEN, 80 + 25},
    {"KQK lone king to move", "7Q/8/8/8/8/2K5/8/k7 b - - 0 1", -1, QUEEN, 80 + 25},
    {"KQK for Black", "7q/8/8/8/8/2k5/8/K7 b - - 0 1", 1, QUEEN, 80 + 25},
    // Rook: 80 + rook + 25; lone king on e4 (0), kings four apart (15).
    {"KRK corner", "7R/8/8/8/8/2K5/8/k7 w - - 0 1", 1, ROOK, 80 + 25},
    {"KRK centre", "K7/8/8/8/4k3/8/8/R7 b - - 0 1", -1, ROOK, 0 + 15},
    {"KK", "8/8/4k3/8/8/4K3/8/8 w - - 0 1", 0, 0, 0},
    {"KBK", "8/8/4k3/8/8/4K3/8/5B2 w - - 0 1", 0, 0, 0},
    {"KNK", "8/8/4k3/8/8/4K3/8/1N6 w - - 0 1", 0, 0, 0},
    {"KNNK", "8/8/4k3/8/8/4K3/8/3NN3 b - - 0 1", 0, 0, 0},
    {"KNKN", "8/3n4/4k3/8/8/4K3/8/3N4 w - - 0 1", 0, 0, 0},
    {"KNKB", "8/3b4/4k3/8/8/4K3/8/3N4 w - - 0 1", 0, 0, 0},
    {"KBKB", "8/3b4/4k3/8/8/4K3/8/3B4 b - - 0 1", 0, 0, 0},
    // King and pawn against king, from the bitbase: the pawn's value and 8
    // per rank it has advanced.
    {"KPK e-pawn, attacker to move: opposition holds", "8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", 0, 0, 0},
    {"KPK e-pawn, defender to move: lost", "8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", -1, PAWN, 8 * 3},
    {"KPK king on the sixth, attacker to move", "3k4/8/3K4/3P4/8/8/8/8 w - - 0 1", 1, PAWN, 32},
    {"KPK king on the sixth, defender to move", "3k4/8/3K4/3P4/8/8/8/8 b - - 0 1", -1, PAWN, 32},
    {"KPK rook pawn, defender in the corner", "k7/8/1K6/P7/8/8/8/8 w - - 0 1", 0, 0, 0},
    {"KPK pawn outruns the king", "7k/8/P7/8/8/8/8/7K w - - 0 1", 1, PAWN, 8 * 5},
    {"KPK defender takes the pawn", "8/8/8/8/3kP3/8/8/K7 b - - 0 1", 0, 0, 0},
    // The same positions with Black's pawn: board turned upside down.
    {"KPK black pawn, defender to move", "8/8/8/4p3/4k3/8/4K3/8 w - - 0 1", -1, PAWN, 8 * 3},
    {"KPK black pawn on d4", "8/8/8/8/3p4/3k4/8/3K4 b - - 0 1", 1, PAWN, 32},
    {"KPK black h-pawn outruns the king", "7k/8/8/8/8/7p/8/K7 b - - 0 1", 1, PAWN, 8 * 5},
};

TEST_F(EndGames, FinalScores) {
    for (const ScoreCase& c : finalScores)
        EXPECT_EQ(evalFen(c.fen), c.sign * (eval.piecesValueEnd[c.type] + c.extra)) << c.what << ": " << c.fen;
}

struct ScaleCase {
    const char* what;
    const char* fen;
    int scale;
};

const ScaleCase scaleCases[] = {
    {"KBB v KN", "4k3/8/3n4/8/8/8/2BB4/4K3 w - - 0 1", 4},
    {"KBB v KB for Black", "4k3/2bb4/8/8/8/3B4/8/4K3 b - - 0 1", 4},
    {"KP v KN", "4k3/8/3n4/8/8/8/3P4/4K3 w - - 0 1", 8},
    {"KP v KB for Black", "4k3/3p4/8/8/8/8/8/2B1K3 w - - 0 1", 8},
    {"KR v KN", "4k3/8/3n4/8/8/8/8/R3K3 b - - 0 1", 8},
    {"KR v KB", "4k3/8/3b4/8/8/8/8/R3K3 w - - 0 1", 8},
    {"KNN v KN", "4k3/8/3n4/8/8/8/8/1N2K1N1 w - - 0 1", 2},
    {"KNN v KB", "4k3/8/3b4/8/8/8/8/1N2K1N1 w - - 0 1", 2},
    {"KNN v KNN", "1n2k1n1/8/8/8/8/2N5/8/4K1N1 w - - 0 1", 2},
    {"KBN v KN", "4k3/8/3n4/8/8/8/8/1N2KB2 b - - 0 1", 2},
    {"KBN v KB", "4k3/8/3b4/8/8/8/8/1N2KB2 w - - 0 1", 2},
    // Not drawish: evaluated in full.
    {"KQ v KR", "4k3/8/3r4/8/8/8/8/3QK3 w - - 0 1", 32},
    {"KRP v KR", "4k3/8/3r4/8/8/8/3P4/3RK3 w - - 0 1", 32},
    {"KBB v K", "4k3/8/8/8/8/8/2BB4/4K3 w - - 0 1", 32},
};

TEST_F(EndGames, DrawishMaterialScalesTheFullScore) {
    for (const ScaleCase& c : scaleCases) {
        const ChessBoard board = boardFromFen(c.fen);
        ChessEvalTrace trace;
        const int score = eval.evaluateFull(board, *table, &trace);
        EXPECT_FALSE(trace.recognized) << c.what;
        EXPECT_EQ(trace.scale, c.scale) << c.what;
        EXPECT_NE(trace.unscaled, 0) << c.what;
        const int white = trace.unscaled * c.scale / 32;
        EXPECT_EQ(score, board.side == WHITE ? white : -white) << c.what;
        EXPECT_EQ(eval.evaluateFull(board, *table), score) << c.what;
    }
}

// The same rules decide the score when the network evaluates: every final
// score above is what the network's evaluation in play gives, and drawish
// material scales the network's output as it scales the full score.
TEST_F(EndGames, RulesDecideTheNetworkEvaluation) {
    ASSERT_TRUE(eval.networkInUse());
    for (const ScoreCase& c : finalScores) {
        const ChessBoard board = boardFromFen(c.fen);
        EXPECT_EQ(eval.evaluateInPlay(board, *table), c.sign * (eval.piecesValueEnd[c.type] + c.extra))
            << c.what << ": " << c.fen;
    }
    for (const ScaleCase& c : scaleCases) {
        const ChessBoard board = boardFromFen(c.fen);
        EXPECT_EQ(eval.evaluateInPlay(board, *table), eval.network->evaluate(board) * c.scale / 32) << c.what;
    }
}

// King and pawn against king with the network in play, against the KPvK
// table: every draw scores 0, every win has the sign of the side that wins.
// The positions: the KPvK rows of the shared tablebase oracle (when
// present) and random ones probed in the table kept with the tests.
TEST_F(EndGames, KPKWithTheNetworkAgreesWithTheTablebase) {
    ASSERT_TRUE(eval.networkInUse());
    std::vector<std::string> fens = TbTest::randomPositions("KPvK", 3000, 7);
    if (const std::string shared = TbTest::sharedTables(); !shared.empty()) {
        for (const TbTest::OracleRow& row : TbTest::readOracle(shared + "/oracle.tsv")) {
            const ChessBoard board = boardFromFen(row.fen);
            const uint64_t pawns = board.bitboardPiece[WHITE][PAWN] | board.bitboardPiece[BLACK][PAWN];
            if (std::popcount(board.bitboardAll) == 3 && std::popcount(pawns) == 1) fens.push_back(row.fen);
        }
    }
    TbTest::ScopedTables tables(TbTest::localTables());
    int draws = 0, wins = 0;
    for (const std::string& fen : fens) {
        const TbTest::ProbeResult wdl = TbTest::wdl(fen);
        ASSERT_NE(wdl.success, 0) << fen;
        const int score = eval.evaluateInPlay(boardFromFen(fen), *table);
        if (wdl.value == 0) {
            draws++;
            EXPECT_EQ(score, 0) << fen;
        } else {
            wins++;
            EXPECT_NE(score, 0) << fen;
            EXPECT_EQ(score > 0, wdl.value > 0) << fen << " scores " << score;
        }
    }
    EXPECT_GT(draws, 300);
    EXPECT_GT(wins, 300);
}

// Every king-and-pawn position turned left to right gives the same score:
// the probe mirrors pawns on files e..h onto a..d.
TEST_F(EndGames, KPKIsSymmetricBetweenTheWings) {
    int wins = 0;
    for (Square pawn = A2; pawn <= H7; pawn += 3) {
        for (Square wk = 0; wk < 64; wk += 5) {
            for (Square bk = 0; bk < 64; bk += 3) {
                if (wk == bk || wk == pawn || bk == pawn) continue;
                if (std::abs(fileOf(wk) - fileOf(bk)) <= 1 && std::abs(rankOf(wk) - rankOf(bk)) <= 1) continue;
                for (const Side stm : {WHITE, BLACK}) {
                    ChessBoard a, b;
                    a.clear();
                    b.clear();
                    a.addPiece(wk, KING, WHITE);
                    a.addPiece(bk, KING, BLACK);
                    a.addPiece(pawn, PAWN, WHITE);
                    b.addPiece(wk ^ 7, KING, WHITE);
                    b.addPiece(bk ^ 7, KING, BLACK);
                    b.addPiece(pawn ^ 7, PAWN, WHITE);
                    a.side = b.side = stm;
                    const int score = ::EndGames::evalKPK(a);
                    EXPECT_EQ(::EndGames::evalKPK(b), score) << wk << " " << bk << " " << pawn;
                    wins += score != 0;
                }
            }
        }
    }
    EXPECT_GT(wins, 0);
}

}  // namespace
