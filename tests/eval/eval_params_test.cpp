#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/logger.h"
#include "base/score.h"
#include "eval/eval.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::TempDir;

namespace {

// The built-in piece values by type (none, pawn .. queen, king, -).
int defaultValue(int type, bool endgame) {
    if (type < PAWN || type > QUEEN) return 0;
    const EvalPair& v = evalDefaults()[EvalTerm::PieceValue + type - PAWN];
    return endgame ? v.end : v.mid;
}

int defaultStartMaterial() {
    return 8 * defaultValue(PAWN, false) + 2 * defaultValue(KNIGHT, false) + 2 * defaultValue(BISHOP, false) +
           2 * defaultValue(ROOK, false) + defaultValue(QUEEN, false);
}

// Personality files change the evaluation's values: every test starts and
// ends with the defaults, and captures the global log in a file of its own.
class Personality : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ensureTables();
        eval.initEvalData(false);
        ASSERT_TRUE(Logger::gLog.openFile(dir.file("log.txt")));
    }
    void TearDown() override {
        Logger::gLog.closeFile();
        eval.initEvalData(false);
    }

    std::string write(const std::string& name, const std::string& content) {
        dir.write(name, content);
        return dir.file(name);
    }

    std::vector<std::string> logLines() {
        Logger::gLog.closeFile();
        std::vector<std::string> lines;
        std::istringstream in(dir.read("log.txt"));
        // Drop the time stamp "yyyy/mm/dd hh:mm:ss.mmm ".
        for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 24 ? line.substr(24) : line);
        return lines;
    }

    void expectDefaults() {
        for (int t = 0; t < 8; t++) {
            EXPECT_EQ(eval.piecesValue[t], defaultValue(t, false)) << t;
            EXPECT_EQ(eval.piecesValueEnd[t], defaultValue(t, true)) << t;
        }
        EXPECT_EQ(eval.StartMaterial, defaultStartMaterial());
        EXPECT_TRUE(eval.params == evalDefaults());
        EXPECT_FALSE(eval.personalityLoaded);
    }

    TempDir dir;
    ChessEval eval;
};

TEST_F(Personality, DefaultsWithoutPersonality) {
    expectDefaults();
    EXPECT_EQ(eval.DrawScore, 0);
    // A white piece on sq and a black piece on sq ^ 56 read the same table
    // cell, entry sq ^ 56 (the tables are printed with a8 first).
    for (const auto& [type, term] : {std::pair{PAWN, EvalTerm::PawnPsqt}, std::pair{KING, EvalTerm::KingPsqt}})
        for (const Square sq : {Square(E2), Square(D1), Square(A7), Square(H3)}) {
            EXPECT_EQ(eval.psqt[WHITE][type][sq], evalDefaults()[term + (sq ^ 56)]) << type << " " << sq;
            EXPECT_EQ(eval.psqt[BLACK][type][sq ^ 56], evalDefaults()[term + (sq ^ 56)]) << type << " " << sq;
        }
    for (const auto& [side, sq] : {std::pair{WHITE, Square(D5)}, std::pair{BLACK, Square(D4)}})
        EXPECT_EQ(eval.outpostKnight[side][sq], evalDefaults()[EvalTerm::KnightOutpost + (D5 ^ 56)]);
}

TEST_F(Personality, OnlyPawnValueChangesStartMaterial) {
    EXPECT_TRUE(eval.loadPersonality(write("pawn.txt", "PawnValue=100\n")));
    EXPECT_TRUE(eval.personalityLoaded);
    EXPECT_EQ(eval.StartMaterial, defaultStartMaterial() + 8 * (100 - defaultValue(PAWN, false)));
    EXPECT_EQ(eval.piecesValue[PAWN], 100);
    for (int t = KNIGHT; t < 8; t++) EXPECT_EQ(eval.piecesValue[t], defaultValue(t, false)) << t;
    for (int t = 0; t < 8; t++) EXPECT_EQ(eval.piecesValueEnd[t], defaultValue(t, true)) << t;
    const ChessPersonality& p = eval.personality();
    EXPECT_EQ(p.KingSafetyOwn, 100);
    EXPECT_EQ(p.KingSafetyOpp, 100);
    EXPECT_EQ(p.MobilityOwn, 100);
    EXPECT_EQ(p.MobilityOpp, 100);
    EXPECT_EQ(p.Randomness, 0);
    // Terms without a key in the file keep their built-in values.
    EXPECT_EQ(eval.term(EvalTerm::PawnDoubled), evalDefaults()[EvalTerm::PawnDoubled]);
    EXPECT_EQ(eval.term(EvalTerm::Rook7thRank), evalDefaults()[EvalTerm::Rook7thRank]);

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
    // Penalties are written positive in the file and held negative.
    const std::pair<int, EvalPair> terms[] = {
        {EvalTerm::BishopPair, {31, 32}},     {EvalTerm::PawnDoubled, {-33, -34}},
        {EvalTerm::PawnIsolated, {-35, -36}}, {EvalTerm::PawnBackward, {-37, -38}},
        {EvalTerm::RookOpenFile, {39, 40}},   {EvalTerm::RookSemiOpenFile, {41, 42}},
        {EvalTerm::Rook7thRank, {-43, 44}},
    };
    for (const auto& [index, expected] : terms) {
        EXPECT_EQ(eval.term(index).mid, expected.mid) << EvalTerm::list[0].name << index;
        EXPECT_EQ(eval.term(index).end, expected.end) << index;
    }
    const ChessPersonality& p = eval.personality();
    EXPECT_EQ(p.KingSafetyOwn, 45);
    EXPECT_EQ(p.KingSafetyOpp, 46);
    EXPECT_EQ(p.MobilityOwn, 47);
    EXPECT_EQ(p.MobilityOpp, 48);
    EXPECT_EQ(p.Randomness, 49);
    // Terms without a key keep their defaults.
    EXPECT_EQ(eval.term(EvalTerm::TrappedBishop), evalDefaults()[EvalTerm::TrappedBishop]);
    EXPECT_EQ(eval.term(EvalTerm::Tempo), evalDefaults()[EvalTerm::Tempo]);
}

TEST_F(Personality, MissingOrEmptyNameRestoresDefaults) {
    ASSERT_TRUE(eval.loadPersonality(write("good.txt", "PawnValue=100\nQueenValueEnd=1200\nPawnDoubledMid=20\n")));
    EXPECT_FALSE(eval.loadPersonality(dir.file("no-such-file.txt")));
    expectDefaults();
    // The values read before stay stored but are not in force.
    EXPECT_EQ(eval.personality().valueOf(EvalTerm::PieceValue, false, 0), 100);

    ASSERT_TRUE(eval.loadPersonality(dir.file("good.txt")));
    EXPECT_FALSE(eval.loadPersonality(""));
    expectDefaults();
}

TEST_F(Personality, ValueWithoutNumberKeepsDefaultAndWarns) {
    const std::string file = write("bad.txt", "KnightValue=abc\nBishopValue=340\n");
    ASSERT_TRUE(eval.loadPersonality(file));
    EXPECT_EQ(eval.piecesValue[KNIGHT], defaultValue(KNIGHT, false));
    EXPECT_EQ(eval.piecesValue[BISHOP], 340);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("WARNING ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(file), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("KnightValue"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "INFO init personality");
}

// The king-safety term divides by the start material, so a personality
// that makes it zero is refused as a whole (piece values below 0 count as 0).
TEST_F(Personality, NonPositiveStartMaterialIsRefused) {
    const char* cases[] = {
        "PawnValue=0\nKnightValue=0\nBishopValue=0\nRookValue=0\nQueenValue=0\nMobilityOwn=300\n",
        "PawnValue=-1000\nKnightValue=-5\nBishopValue=0\nRookValue=0\nQueenValue=-2872\n",
    };
    for (const char* content : cases) {
        ASSERT_TRUE(eval.loadPersonality(write("good.txt", "PawnValue=90\nRandomness=10\n")));
        const std::string file = write("refused.txt", content);
        EXPECT_FALSE(eval.loadPersonality(file)) << content;
        expectDefaults();
        // The last good values stay stored, the refused ones are not kept.
        EXPECT_EQ(eval.personality().valueOf(EvalTerm::PieceValue, false, 0), 90);
        EXPECT_EQ(eval.personality().MobilityOwn, 100);

        bool warned = false;
        for (const std::string& line : logLines())
            warned |= line.rfind("WARNING ", 0) == 0 && line.find(file) != std::string::npos;
        EXPECT_TRUE(warned) << content;
        ASSERT_TRUE(Logger::gLog.openFile(dir.file("log.txt")));
    }
}

// Boards keep piece counts, not values: a board set up before a personality
// change is weighed with the new values, and a lone minor piece stays a dead
// draw whatever the values say.
TEST_F(Personality, BoardsFollowTheValuesInForce) {
    const ChessBoard extraPawn = TestSupport::boardFromFen("4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1");
    ChessPawnHashTable pawns;
    ChessEvalTrace trace;
    eval.evaluateFull(extraPawn, pawns, &trace);
    ASSERT_FALSE(trace.recognized);
    const EvalPair pawn{defaultValue(PAWN, false), defaultValue(PAWN, true)};
    EXPECT_EQ(trace.parts[EvalPart::Material][WHITE], pawn * 2);
    EXPECT_EQ(trace.parts[EvalPart::Material][BLACK], pawn);
    ASSERT_TRUE(eval.loadPersonality(write("pawn.txt", "PawnValue=100\nPawnValueEnd=150\n")));
    eval.evaluateFull(extraPawn, pawns, &trace);
    EXPECT_EQ(trace.parts[EvalPart::Material][WHITE], (EvalPair{200, 300}));
    EXPECT_EQ(trace.parts[EvalPart::Material][BLACK], (EvalPair{100, 150}));

    ASSERT_TRUE(eval.loadPersonality(write("knight.txt", "KnightValue=400\nKnightValueEnd=400\n")));
    const ChessBoard lonelyKnight = TestSupport::boardFromFen("4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
    EXPECT_EQ(eval.evaluateFull(lonelyKnight, pawns, &trace), 0);
    EXPECT_TRUE(trace.recognized);
}

// Values outside a key's range are brought into it, with a warning naming
// the key; no sum of the evaluation can then overflow, and the score stays
// within the evaluation's limit.
TEST_F(Personality, ExtremeValuesAreBroughtIntoRange) {
    // huge: every key at the top of its range; small: piece values of 1,
    // every other key at the bottom; doubling: the largest piece values and
    // percentages with the most negative randomness, which doubles the
    // score before it is brought back into range.
    std::string huge, small, doubling;
    const char* keys[] = {
        "PawnValue",           "KnightValue",         "BishopValue",     "RookValue",       "QueenValue",
        "PawnValueEnd",        "KnightValueEnd",      "BishopValueEnd",  "RookValueEnd",    "QueenValueEnd",
        "BishopPairMid",       "BishopPairEnd",       "PawnDoubledMid",  "PawnDoubledEnd",  "PawnIsolatedMid",
        "PawnIsolatedEnd",     "PawnBackwardMid",     "PawnBackwardEnd", "RookOpenFileMid", "RookOpenFileEnd",
        "RookSemiOpenFileMid", "RookSemiOpenFileEnd", "Rook7thRankMid",  "Rook7thRankEnd",  "KingSafetyOwn",
        "KingSafetyOpp",       "MobilityOwn",         "MobilityOpp",     "Randomness"};
    for (const char* key : keys) {
        huge += std::string(key) + "=2000000000\n";
        small += std::string(key) + (std::string(key).find("Value") != std::string::npos ? "=1\n" : "=-2000000000\n");
        doubling += std::string(key) + (std::string(key) == "Randomness" ? "=-100\n" : "=2000000000\n");
    }
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "k7/pp6/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1",  // fifteen queens
        "qqqqqqqk/qqqqqqqq/8/8/8/8/PP6/K7 b - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
        "8/5k2/8/8/8/8/2K5/8 w - - 0 1",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    };
    ChessPawnHashTable pawns;
    for (const std::string& content : {huge, small, doubling}) {
        ASSERT_TRUE(eval.loadPersonality(write("extreme.txt", content)));
        for (const char* fen : fens) {
            const ChessBoard board = TestSupport::boardFromFen(fen);
            EXPECT_LE(std::abs(eval.evaluateFull(board, pawns)), Score::EVAL_LIMIT) << fen;
        }
    }
    // The large file: every key at the top of its range, each named once.
    ASSERT_TRUE(Logger::gLog.openFile(dir.file("log.txt")));
    ASSERT_TRUE(eval.loadPersonality(write("extreme.txt", huge)));
    EXPECT_EQ(eval.piecesValue[QUEEN], 5000);
    EXPECT_EQ(eval.piecesValueEnd[PAWN], 5000);
    EXPECT_EQ(eval.term(EvalTerm::BishopPair).mid, 1000);
    EXPECT_EQ(eval.personality().KingSafetyOwn, 1000);
    EXPECT_EQ(eval.personality().Randomness, 99);
    int warnings = 0;
    for (const std::string& line : logLines())
        warnings += line.rfind("WARNING ", 0) == 0 && line.find(" outside ") != std::string::npos &&
                    line.find("2000000000") != std::string::npos;
    EXPECT_EQ(warnings, 29);
    ASSERT_TRUE(Logger::gLog.openFile(dir.file("log.txt")));
}

TEST_F(Personality, ReinitialisingWithoutPersonalitySwitchesItOff) {
    ASSERT_TRUE(eval.loadPersonality(write("good.txt", "PawnValue=100\nMobilityOwn=150\n")));
    eval.DrawScore = 25;
    eval.initEvalData(false);
    expectDefaults();
    EXPECT_EQ(eval.DrawScore, 25);  // not a parameter: left alone
}

}  // namespace
