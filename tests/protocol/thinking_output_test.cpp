// The score in the thinking output of each protocol: mates as the front ends
// show them, tablebase wins and centipawns as numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "eval/wdl_model.h"
#include "protocol/cecp.h"
#include "protocol/module.h"
#include "protocol/uci.h"

namespace {

// The line a protocol writes for one reported line with the given score.
template <typename Protocol>
std::string lineFor(int score) {
    ChessModule module;
    Protocol protocol(module.engine, module);
    ChessMove pv[MAX_PLY] = {ChessMove::make(A1, A8, ROOK)};
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    protocol.onSendMultiPV(0, 5, score, pv, 1, 1000, 20, 7, 0, 0);
    std::cout.rdbuf(old);
    std::string line = captured.str();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Mates as moves to mate; tablebase results as 20000 less the plies to
// them (a nearer one higher); evaluations on the win-rate model's scale
// (100: a 50 % chance to win at the reference material), the same in
// both protocols, always below the tablebase results.
TEST(ThinkingOutput, ScoresAsTheFrontEndsShowThem) {
    const std::string pawn = std::to_string(int(std::lround(WdlModel::pawnScore())));
    const std::string minus35 = std::to_string(int(std::lround(-35 * 100 / WdlModel::pawnScore())));
    const struct {
        int score;
        std::string xboard;  // the score column of xboard's thinking line
        std::string uci;     // the score of UCI's info line
    } cases[] = {
        {31999, "100001", "mate 1"},                    // mate in 1
        {31995, "100003", "mate 3"},                    // mate in 3 (five plies)
        {-31998, "-100001", "mate -1"},                 // mated in 1
        {-32000, "-100000", "mate 0"},                  // mated on the board
        {Score::TB_WIN - 1, "19999", "cp 19999"},       // a tablebase win a ply away
        {Score::TB_WIN - 9, "19991", "cp 19991"},       // further away, lower
        {9 - Score::TB_WIN, "-19991", "cp -19991"},     // a tablebase loss
        {int(std::lround(WdlModel::pawnScore())), "100", "cp 100"},  // a 50 % chance to win
        {-35, minus35, "cp " + minus35},
        {0, "0", "cp 0"},
        {Score::EVAL_LIMIT, "19871", "cp 19871"},       // the largest evaluation, below every tablebase result
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineFor<ChessProtocolCECP>(c.score), "5 " + c.xboard + " 2 1000 a1a8") << c.score;
        EXPECT_NE(lineFor<ChessProtocolUCI>(c.score).find("score " + c.uci + " time"), std::string::npos)
            << c.score << " (pawn score " << pawn << ")";
    }
}

}  // namespace
