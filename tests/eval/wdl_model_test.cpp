// The win/draw/loss model of the engine's scores as the reports use it.
#include "eval/wdl_model.h"

#include <gtest/gtest.h>

#include "support/board_helpers.h"

namespace {

// The chances add up to 1000 per mille, rise with the score, are
// symmetric, and give 50 % wins at the pawn score of the reference
// material; mates and tablebase results are certain; the reported scale
// puts 100 at that pawn score, keeps every evaluation below the tablebase
// results, shows those by their distance, and the way back finds the
// evaluation again.
TEST(WdlModel, ChancesAndTheReportedScale) {
    const int pawn = int(std::lround(WdlModel::pawnScore()));
    ASSERT_GT(pawn, 20);
    ASSERT_LT(pawn, 400);
    for (const int material : {1, 6, 17, 30, 58, 78}) {
        int lastWin = -1;
        for (int score = -1500; score <= 1500; score += 25) {
            const WdlModel::Wdl w = WdlModel::ofEvaluation(score, material);
            EXPECT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
            EXPECT_GE(w.draw, 0);
            EXPECT_GE(w.win, lastWin) << score << " " << material;
            lastWin = w.win;
            const WdlModel::Wdl mirror = WdlModel::ofEvaluation(-score, material);
            EXPECT_NEAR(mirror.win, w.loss, 1);
            EXPECT_NEAR(mirror.loss, w.win, 1);
        }
    }
    EXPECT_NEAR(WdlModel::ofEvaluation(pawn, 58).win, 500, 5);
    EXPECT_NEAR(WdlModel::ofEvaluation(-pawn, 58).loss, 500, 5);
    const struct {
        int score, win, draw, loss;
    } certain[] = {{Score::MATE - 3, 1000, 0, 0}, {3 - Score::MATE, 0, 0, 1000}, {Score::TB_WIN - 40, 1000, 0, 0},
                   {40 - Score::TB_WIN, 0, 0, 1000}};
    for (const auto& c : certain) {
        const WdlModel::Wdl w = WdlModel::ofScore(c.score, 40);
        EXPECT_EQ(w.win, c.win) << c.score;
        EXPECT_EQ(w.draw, c.draw) << c.score;
        EXPECT_EQ(w.loss, c.loss) << c.score;
    }

    EXPECT_EQ(WdlModel::reported(pawn), 100);
    EXPECT_EQ(WdlModel::reported(0), 0);
    EXPECT_EQ(WdlModel::reported(-pawn), -100);
    EXPECT_EQ(WdlModel::reported(Score::TB_WIN - 7), 19993);
    EXPECT_EQ(WdlModel::reported(7 - Score::TB_WIN), -19993);
    EXPECT_LT(WdlModel::reported(Score::EVAL_LIMIT), WdlModel::reported(Score::TB_WIN_IN_MAX_PLY));
    EXPECT_GT(WdlModel::reported(-Score::EVAL_LIMIT), WdlModel::reported(-Score::TB_WIN_IN_MAX_PLY));
    for (const int score : {-731, -64, 0, 5, 240, 1999}) {
        double back = 0;
        ASSERT_TRUE(WdlModel::internal(WdlModel::reported(score), back));
        EXPECT_NEAR(back, score, WdlModel::pawnScore() / 100) << score;
    }
    double back = 0;
    EXPECT_FALSE(WdlModel::internal(WdlModel::reported(Score::TB_WIN - 3), back));
}

TEST(WdlModel, MaterialCountsPiecesOfBothSides) {
    TestSupport::ensureTables();
    const std::pair<const char*, int> cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/3q4/8/8/8/R3K2N w - - 0 1", 17},
        {"4k3/pp6/8/8/8/8/6P1/4KB2 b - - 0 1", 6},
    };
    for (const auto& [fen, material] : cases)
        EXPECT_EQ(WdlModel::materialOf(TestSupport::boardFromFen(fen)), material) << fen;
}

}  // namespace
