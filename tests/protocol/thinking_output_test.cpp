// The score in the thinking output of each protocol: mates as the front ends
// show them, tablebase wins and centipawns as numbers.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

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

TEST(ThinkingOutput, ScoresAsTheFrontEndsShowThem) {
    const struct {
        int score;
        const char* xboard;  // the score column of xboard's thinking line
        const char* uci;     // the score of UCI's info line
    } cases[] = {
        {31999, "100001", "mate 1"},     // mate in 1
        {31995, "100003", "mate 3"},     // mate in 3 (five plies)
        {-31998, "-100001", "mate -1"},  // mated in 1
        {-32000, "-100000", "mate 0"},   // mated on the board
        {31742, "31742", "cp 31742"},    // a tablebase win: below the mate range
        {-35, "-35", "cp -35"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineFor<ChessProtocolCECP>(c.score), std::string("5 ") + c.xboard + " 2 1000 a1a8") << c.score;
        EXPECT_NE(lineFor<ChessProtocolUCI>(c.score).find(std::string("score ") + c.uci + " time"), std::string::npos)
            << c.score;
    }
}

}  // namespace
