#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "eval/eval.h"
#include "support/board_helpers.h"
#include "support/process.h"

using testsupport::TempDir;

namespace {

const int default_mid[8] = {0, 84, 326, 335, 439, 1012, 0, 0};
const int default_end[8] = {0, 115, 322, 334, 596, 1115, 0, 0};

// Personality files change the evaluation's values: every test starts and
// ends with the defaults, and captures the global log in a file of its own.
class Personality : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureTables();
        eval.initEvalData(false);
        ASSERT_TRUE(Logger::g_log.openFile(dir.file("log.txt")));
    }
    void TearDown() override {
        Logger::g_log.closeFile();
        eval.initEvalData(false);
    }

    std::string write(const std::string& name, const std::string& content) {
        dir.write(name, content);
        return dir.file(name);
    }

    std::vector<std::string> logLines() {
        Logger::g_log.closeFile();
        std::vector<std::string> lines;
        std::istringstream in(dir.read("log.txt"));
        // Drop the time stamp "yyyy/mm/dd hh:mm:ss.mmm ".
        for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 24 ? line.substr(24) : line);
        return lines;
    }

    void expectDefaults() {
        for (int t = 0; t < 8; t++) {
            EXPECT_EQ(eval.piecesValue[t], default_mid[t]) << t;
            EXPECT_EQ(eval.piecesValueEnd[t], default_end[t]) << t;
        }
        EXPECT_EQ(eval.StartMaterial, 3884);
        EXPECT_EQ(eval.PawnDoubled.mid, 14);
        EXPECT_EQ(eval.BishopPair.end, 62);
        EXPECT_EQ(eval.Rook7thRank.mid, -5);
        EXPECT_FALSE(eval.personalityLoaded);
    }

    TempDir dir;
    ChessEval eval;
};

TEST_F(Personality, DefaultsWithoutPersonality) {
    expectDefaults();
    EXPECT_EQ(eval.DrawScore, 0);
    // A white pawn on e2 and a black pawn on e7 read the same table cell.
    EXPECT_EQ(eval.psqt[WHITE][PAWN][E2].mid, -21);
    EXPECT_EQ(eval.psqt[BLACK][PAWN][E7].mid, -21);
    // The king's endgame table is the one place where files d and e differ.
    EXPECT_EQ(eval.psqt[WHITE][KING][D1].end, -38);
    EXPECT_EQ(eval.psqt[WHITE][KING][E1].end, -39);
    EXPECT_EQ(eval.psqt[BLACK][KING][E8].end, -39);
    for (const auto& [side, sq] : {std::pair{WHITE, Square(D5)}, std::pair{BLACK, Square(D4)}}) {
        EXPECT_EQ(eval.outpostKnight[side][sq].mid, -3);
        EXPECT_EQ(eval.outpostKnight[side][sq].end, 23);
    }
    EXPECT_EQ(eval.QueenMobility[27].mid, 77);
    EXPECT_EQ(eval.QueenMobility[27].end, 130);
}

TEST_F(Personality, OnlyPawnValueChangesStartMaterial) {
    EXPECT_TRUE(eval.loadPersonality(write("pawn.txt", "PawnValue=100\n")));
    EXPECT_TRUE(eval.personalityLoaded);
    EXPECT_EQ(eval.StartMaterial, 4012);
    EXPECT_EQ(eval.piecesValue[PAWN], 100);
    for (int t = KNIGHT; t < 8; t++) EXPECT_EQ(eval.piecesValue[t], default_mid[t]) << t;
    for (int t = 0; t < 8; t++) EXPECT_EQ(eval.piecesValueEnd[t], default_end[t]) << t;
    const ChessPersonality& p = eval.personality();
    EXPECT_EQ(p.KingSafetyOwn, 100);
    EXPECT_EQ(p.KingSafetyOpp, 100);
    EXPECT_EQ(p.MobilityOwn, 100);
    EXPECT_EQ(p.MobilityOpp, 100);
    EXPECT_EQ(p.Randomness, 0);
    EXPECT_EQ(eval.PawnDoubled.mid, 14);
    EXPECT_EQ(eval.Rook7thRank.mid, -5);

    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO load personality " + dir.file("pawn.txt"));
    EXPECT_EQ(lines[1], "INFO init personality");
}

TEST_F(Personality, EveryKeyReachesItsValue) {
    const std::string file = write("all.txt",
                                   "# a comment\n"
                                   "PawnValue=91\nKnightValue=301\nBishopValue=302\nRookValue=503\nQueenValue=904\n"
                                   "PawnValueEnd=111\nKnightValueEnd=311\nBishopValueEnd=312\nRookValueEnd=513\n"
                                   "QueenValueEnd=914\nBishopPairMid=31\nBishopPairEnd=32\nPawnDoubledMid=33\n"
                                   "PawnDoubledEnd=34\nPawnIsolatedMid=35\nPawnIsolatedEnd=36\nPawnBackwardMid=37\n"
                                   "PawnBackwardEnd=38\nRookOpenFileMid=39\nRookOpenFileEnd=40\n"
                                   "RookSemiOpenFileMid=41\nRookSemiOpenFileEnd=42\nRook7thRankMid=-43\n"
                                   "Rook7thRankEnd=44\nKingSafetyOwn=45\nKingSafetyOpp=46\nMobilityOwn=47\n"
                                   "MobilityOpp=48\nRandomness=49\nSomethingElse=7\n");
    ASSERT_TRUE(eval.loadPersonality(file));
    const int mid[8] = {0, 91, 301, 302, 503, 904, 0, 0};
    const int end[8] = {0, 111, 311, 312, 513, 914, 0, 0};
    for (int t = 0; t < 8; t++) {
        EXPECT_EQ(eval.piecesValue[t], mid[t]) << t;
        EXPECT_EQ(eval.piecesValueEnd[t], end[t]) << t;
    }
    EXPECT_EQ(eval.StartMaterial, 8 * 91 + 2 * (301 + 302 + 503) + 904);
    const std::pair<EvalPair, EvalPair> terms[] = {
        {eval.BishopPair, {31, 32}},   {eval.PawnDoubled, {33, 34}},  {eval.PawnIsolated, {35, 36}},
        {eval.PawnBackward, {37, 38}}, {eval.RookOpenFile, {39, 40}}, {eval.RookSemiOpenFile, {41, 42}},
        {eval.Rook7thRank, {-43, 44}},
    };
    for (const auto& [actual, expected] : terms) {
        EXPECT_EQ(actual.mid, expected.mid);
        EXPECT_EQ(actual.end, expected.end);
    }
    const ChessPersonality& p = eval.personality();
    EXPECT_EQ(p.KingSafetyOwn, 45);
    EXPECT_EQ(p.KingSafetyOpp, 46);
    EXPECT_EQ(p.MobilityOwn, 47);
    EXPECT_EQ(p.MobilityOpp, 48);
    EXPECT_EQ(p.Randomness, 49);
    // Terms without a key keep their defaults.
    EXPECT_EQ(eval.TrappedBishop.mid, 156);
    EXPECT_EQ(eval.Tempo.end, -2);
}

TEST_F(Personality, MissingOrEmptyNameRestoresDefaults) {
    ASSERT_TRUE(eval.loadPersonality(write("good.txt", "PawnValue=100\nQueenValueEnd=1200\nPawnDoubledMid=20\n")));
    EXPECT_FALSE(eval.loadPersonality(dir.file("no-such-file.txt")));
    expectDefaults();
    // The values read before stay stored but are not in force.
    EXPECT_EQ(eval.personality().PawnValue, 100);

    ASSERT_TRUE(eval.loadPersonality(dir.file("good.txt")));
    EXPECT_FALSE(eval.loadPersonality(""));
    expectDefaults();
}

TEST_F(Personality, ValueWithoutNumberKeepsDefaultAndWarns) {
    const std::string file = write("bad.txt", "KnightValue=abc\nBishopValue=340\n");
    ASSERT_TRUE(eval.loadPersonality(file));
    EXPECT_EQ(eval.piecesValue[KNIGHT], 326);
    EXPECT_EQ(eval.piecesValue[BISHOP], 340);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("WARNING ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(file), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("KnightValue"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "INFO init personality");
}

// The king-safety term divides by the start material, so a personality
// that makes it zero or negative is refused as a whole.
TEST_F(Personality, NonPositiveStartMaterialIsRefused) {
    const char* cases[] = {
        "PawnValue=-1000\n",                    // 8 * -1000 + 2200 + 1012 < 0
        "QueenValue=-2872\nMobilityOwn=300\n",  // exactly 0
    };
    for (const char* content : cases) {
        ASSERT_TRUE(eval.loadPersonality(write("good.txt", "PawnValue=90\nRandomness=10\n")));
        const std::string file = write("refused.txt", content);
        EXPECT_FALSE(eval.loadPersonality(file)) << content;
        expectDefaults();
        // The last good values stay stored, the refused ones are not kept.
        EXPECT_EQ(eval.personality().PawnValue, 90);
        EXPECT_EQ(eval.personality().MobilityOwn, 100);

        bool warned = false;
        for (const std::string& line : logLines())
            warned |= line.rfind("WARNING ", 0) == 0 && line.find(file) != std::string::npos;
        EXPECT_TRUE(warned) << content;
        ASSERT_TRUE(Logger::g_log.openFile(dir.file("log.txt")));
    }
}

// Boards keep piece counts, not values: a board set up before a personality
// change is weighed with the new values, and a lone minor piece stays a dead
// draw whatever the values say.
TEST_F(Personality, BoardsFollowTheValuesInForce) {
    const ChessBoard extraPawn = testsupport::boardFromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    ChessPawnHashTable pawns;
    EXPECT_EQ(eval.evaluate(extraPawn, pawns, 5000, 6000), 84);  // far outside the window: material alone
    ASSERT_TRUE(eval.loadPersonality(write("pawn.txt", "PawnValue=100\n")));
    EXPECT_EQ(eval.evaluate(extraPawn, pawns, 5000, 6000), 100);
    EXPECT_EQ(eval.material(extraPawn, WHITE), 100);

    ASSERT_TRUE(eval.loadPersonality(write("knight.txt", "KnightValue=400\nKnightValueEnd=400\n")));
    const ChessBoard lonelyKnight = testsupport::boardFromFen("4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
    ChessEvalDetail detail;
    EXPECT_EQ(eval.evaluateFull(lonelyKnight, pawns, &detail), 0);
    EXPECT_TRUE(detail.recognized);
}

TEST_F(Personality, ReinitialisingWithoutPersonalitySwitchesItOff) {
    ASSERT_TRUE(eval.loadPersonality(write("good.txt", "PawnValue=100\nMobilityOwn=150\n")));
    eval.DrawScore = 25;
    eval.initEvalData(false);
    expectDefaults();
    EXPECT_EQ(eval.DrawScore, 25);  // not a parameter: left alone
}

}  // namespace
