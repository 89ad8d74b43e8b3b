#include "app/pgn_training.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "board/fen.h"
#include "eval/wdl_model.h"
#include "support/board_helpers.h"

namespace {

TEST(PgnTraining, ReadsTheMoversScoreOfAComment) {
    // The number before the slash is in pawns and comes back times 100, also without decimals:
    // +12/8 gives 1200. Mate scores such as +M5 count as unscored.
    const struct {
        const char* comment;
        bool scored;
        double centipawns;
    } cases[] = {
        {"+0.31/12 0.045s, n=5021, sd=15", true, 31},
        {"-1.05/9", true, -105},
        {"0.00/1 0.001s", true, 0},
        {"+12/8", true, 1200},
        {"+0.31/12, line=e2e4 e7e5", true, 31},
        {"+M5/30 0.100s", false, 0},
        {"-M2/7", false, 0},
        {"book", false, 0},
        {"", false, 0},
        {"n=5021, sd=15", false, 0},
        {"unknown", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        // No row expects -7, so a reader that reports a score without storing it is caught.
        double cp = -7;
        EXPECT_EQ(readMoveCommentScore(c.comment, cp), c.scored);
        if (c.scored) {
            EXPECT_EQ(cp, c.centipawns);
        }
    }
}

// Games as OpenBench's workers upload them (verbose and compact comments):
// the positions kept, their scores from White's point of view, the result
// and the move number; what is passed over and why.
TEST(PgnTraining, KeepsTheScoredQuietPositionsOfFinishedGames) {
    TestSupport::ensureTables();
    const std::string pgn =
        "[Event \"?\"]\n[Round \"1\"]\n[White \"dev\"]\n[Black \"dev\"]\n[Result \"1-0\"]\n"
        "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n[SetUp \"1\"]\n\n"
        "1. e4 {+0.31/12 0.045s, n=5021, sd=15} e5 {-0.25/11 0.040s, n=5003, sd=14} 2. Nf3 {+0.40/12 0.05s, "
        "n=5100, sd=16}\nNc6 {-0.30/12 0.05s, n=4999, sd=13} 3. Bb5 {book} a6 {-M3/20 0.01s, n=10, sd=3} 4. Bxc6\n"
        "{+1.50/12 0.05s, n=5000, sd=12} 1-0\n\n"
        // No result: nothing.
        "[Result \"*\"]\n\n1. d4 {+0.20/10} *\n\n"
        // A move the position does not allow: the game is named and skipped.
        "[Result \"0-1\"]\n\n1. e4 {+0.31/12} e5 {-0.5/3} 2. Ke3 {+0.1/3} 0-1\n\n"
        // Compact comments from a set-up position; checks are passed over.
        "[Result \"1/2-1/2\"]\n[FEN \"4k3/8/8/8/8/8/8/R3K3 w - - 0 12\"]\n\n"
        "12. Ra8+ {+5.00/10} Kd7 {-5.10/10} 13. Ra7+ {+5.20/10} Kc6 {-5.30/10} 14. Ra1 {+199.75/20} 1/2-1/2\n";
    std::istringstream in(pgn);
    std::vector<ChessTrainingRecord> kept;
    ChessPgnCounts counts;
    ChessBadLines bad("game");
    ASSERT_TRUE(readPgnPositions(
        in,
        [&](const ChessTrainingRecord& r) {
            kept.push_back(r);
            return true;
        },
        counts, bad));
    EXPECT_EQ(counts.games, 4u);
    EXPECT_EQ(counts.used, 2u);
    EXPECT_EQ(counts.positions, 6u);
    ASSERT_EQ(bad.count(), 1u);
    std::ostringstream report;
    bad.report(report, "pgn", "f.pgn");
    EXPECT_NE(report.str().find("f.pgn game 3: 'Ke3' is no legal move"), std::string::npos) << report.str();

    // The comments hold the scores as the engine reported them: the records
    // the evaluation's own (100 reported is the win-rate model's pawn
    // score); a tablebase result (Ra1, 199.75) is passed over as a mate is.
    const struct {
        const char* fen;
        double reported;
        double result;
    } expected[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 31, 1},
        // No pawn can take en passant: no en-passant square is written.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 25, 1},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 40, 1},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", 30, 1},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 12", 500, 0.5},
        {"R7/3k4/8/8/8/8/8/4K3 w - - 2 13", 520, 0.5},
    };
    ASSERT_EQ(kept.size(), std::size(expected));
    for (size_t i = 0; i < kept.size(); i++) {
        SCOPED_TRACE(i);
        ChessBoard board = kept[i].board;
        EXPECT_EQ(ChessFENParser(board).get(kept[i].moveNumber), expected[i].fen);
        EXPECT_EQ(kept[i].score, std::round(expected[i].reported * WdlModel::pawnScore() / 100));
        EXPECT_EQ(kept[i].result, expected[i].result);
    }
}

}  // namespace
