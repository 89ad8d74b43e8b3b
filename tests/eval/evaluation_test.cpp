#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/logger.h"
#include "base/score.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::boardFromFen;

namespace {

const char* START_WHITE = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* START_BLACK = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";

class Evaluation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::ensureTables(); }

    int full(const ChessBoard& board, ChessEvalTrace* trace = nullptr) const {
        return eval.evaluateFull(board, *table, trace);
    }

    ChessEval eval;
    std::unique_ptr<ChessPawnHashTable> table = std::make_unique<ChessPawnHashTable>();
};

// White's sums minus Black's over the parts a personality does not weigh
// (all but mobility and king safety, the last two).
EvalPair unweighted(const ChessEvalTrace& trace) {
    EvalPair sum{0, 0};
    for (int part = 0; part < EvalPart::Mobility; part++) sum += trace.balance(part);
    return sum;
}

// Middle-game material of a side, counted on the board.
int materialOf(const ChessEval& eval, const ChessBoard& board, Side side) {
    int sum = 0;
    for (int type = PAWN; type <= QUEEN; type++)
        sum += std::popcount(board.bitboardPiece[side][type]) * eval.piecesValue[type];
    return sum;
}

// Everything cancels in the start position but the tempo (at phase 24:
// its middle-game value); the side to move gets it either way.
TEST_F(Evaluation, StartPositionScoresTheTempo) {
    for (const char* fen : {START_WHITE, START_BLACK}) {
        const ChessBoard board = boardFromFen(fen);
        ChessEvalTrace trace;
        const int tempo = eval.term(EvalTerm::Tempo).mid;
        EXPECT_EQ(full(board), tempo) << fen;
        EXPECT_EQ(full(board, &trace), tempo) << fen;
        EXPECT_EQ(trace.phase, 24);
        EXPECT_EQ(trace.parts[EvalPart::Tempo][board.side], eval.term(EvalTerm::Tempo));
        EXPECT_EQ(trace.parts[EvalPart::Tempo][~board.side], (EvalPair{0, 0}));
        // Shield of three pawns on the second rank, no attackers, full enemy
        // material.
        const int shield = 3 * eval.term(EvalTerm::KingShield + 1).mid;
        EXPECT_EQ(trace.parts[EvalPart::KingSafety][WHITE].mid, shield);
        EXPECT_EQ(trace.parts[EvalPart::KingSafety][BLACK].mid, shield);
    }
}

// The bishop-pair bonus is the only difference when it is switched off.
TEST_F(Evaluation, BishopPair) {
    struct Case {
        const char* what;
        const char* fen;
        int times;  // White's pairs minus Black's
    };
    const Case cases[] = {
        {"White has the pair", "r2qk2r/ppp1bppp/2n2n2/3p4/3P4/2NB1N2/PPPB1PPP/R2QK2R w KQkq - 0 1", 1},
        {"Black has the pair", "r2qk2r/ppp1bppp/2nb1n2/3p4/3P4/2N2N2/PPPB1PPP/R2QK2R b KQkq - 0 1", -1},
        {"both have it", "r2qk2r/ppp1bppp/2nb1n2/3p4/3P4/2NB1N2/PPPB1PPP/R2QK2R w KQkq - 0 1", 0},
        {"bishop and knight each", "r2qk2r/ppp1bppp/2n2n2/3p4/3P4/2NB1N2/PPP2PPP/R2QK2R w KQkq - 0 1", 0},
        // Two bishops on squares of one colour count as a pair as well.
        {"same-coloured bishops", "4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", 1},
    };
    ChessEval noPair;
    noPair.params[EvalTerm::BishopPair] = {0, 0};
    noPair.deriveTables();
    const EvalPair pair = eval.term(EvalTerm::BishopPair);
    for (const Case& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        ChessEvalTrace with, without;
        eval.evaluateFull(board, *table, &with);
        noPair.evaluateFull(board, *table, &without);
        EXPECT_EQ(unweighted(with) - unweighted(without), pair * c.times) << c.what;
        EXPECT_EQ(with.balance(EvalPart::Material) - without.balance(EvalPart::Material), pair * c.times) << c.what;
    }
}

TEST_F(Evaluation, MobilityCountsReachableSquares) {
    struct Case {
        const char* what;
        const char* fen;
        int entry;  // White's only mobility parameter used
    };
    using namespace EvalTerm;
    const Case cases[] = {
        // 14 rook and 13 bishop squares: the last entry of the queen table.
        {"queen on d4, open board", "7r/8/8/8/3Q4/8/8/1K5k w - - 0 1", QueenMobility + 27},
        // b3 is guarded by the a4 pawn, c2 is free: one square.
        {"knight on a1", "7k/8/8/8/p7/8/8/N6K w - - 0 1", KnightMobility + 1},
        // The own king's square does not count, an own pawn that can
        // advance does: one square.
        {"rook beside its king", "7k/8/8/8/8/8/P7/RK6 w - - 0 1", RookMobility + 1},
        // An own pawn that cannot advance does not count either.
        {"rook boxed in", "7k/8/8/8/8/p7/P7/RK6 w - - 0 1", RookMobility + 0},
        // The enemy piece that blocks a ray is counted, the squares behind it
        // not: b2, a3 and d2.
        {"bishop on c1 before d2", "7k/8/8/8/8/8/3n3P/2B4K w - - 0 1", BishopMobility + 3},
    };
    for (const Case& c : cases) {
        ChessEvalTrace trace;
        full(boardFromFen(c.fen), &trace);
        EXPECT_EQ(trace.parts[EvalPart::Mobility][WHITE], eval.term(c.entry)) << c.what;
        eval.trace(boardFromFen(c.fen), trace);
        EXPECT_EQ(trace.uses[c.entry][WHITE], 1.0f) << c.what;
    }
}

// Piece and pawn terms: each case switches one parameter off and compares
// the middle-game and endgame sums (White minus Black) with the number of
// times the parameter counts for White minus for Black.
TEST_F(Evaluation, PieceTerms) {
    using namespace EvalTerm;
    struct Case {
        const char* what;
        const char* fen;
        int term;
        int times;
    };
    // The outpost cases use d5 (White) and d4 (Black): one table entry.
    const Case cases[] = {
        {"white knight a7 behind a6 b7", "4k3/Np6/p7/8/8/8/8/4K3 w - - 0 1", TrappedKnight, 1},
        {"white knight h7 behind h6 g7", "4k3/6pN/7p/8/8/8/8/4K3 w - - 0 1", TrappedKnight, 1},
        {"black knight a2 behind a3 b2", "4k3/8/8/8/8/P7/nP6/4K3 w - - 0 1", TrappedKnight, -1},
        {"knight a7 with b7 only", "4k3/Np6/8/8/8/8/8/4K3 w - - 0 1", TrappedKnight, 0},
        {"white bishop a7 behind b6", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", TrappedBishop, 1},
        {"black bishop h2 behind g3", "4k3/8/8/8/8/6P1/7b/4K3 w - - 0 1", TrappedBishop, -1},
        {"rook h1 with king f1", "4k3/p7/8/8/8/8/P7/5K1R w - - 0 1", TrappedRook, 1},
        {"rook a1 with king b1", "4k3/p7/8/8/8/8/P7/RK6 w - - 0 1", TrappedRook, 1},
        {"rook h1 with king e1", "4k3/p7/8/8/8/8/P7/4K2R w - - 0 1", TrappedRook, 0},
        {"black rook h8 with king g8", "6kr/p7/8/8/8/8/P7/4K3 w - - 0 1", TrappedRook, -1},
        {"d2 blocked", "4k3/8/8/8/8/3N4/3P4/4K3 w - - 0 1", BlockedCenterPawn, 1},
        {"d2 blocked by an enemy piece", "4k3/8/8/8/8/3n4/3P4/4K3 w - - 0 1", BlockedCenterPawn, 1},
        {"d2 and e2 blocked", "4k3/8/8/8/8/3NB3/3PP3/4K3 w - - 0 1", BlockedCenterPawn, 2},
        {"e7 blocked", "4k3/4p3/4n3/8/8/8/8/4K3 w - - 0 1", BlockedCenterPawn, -1},
        {"rook on an open file", "4k3/p7/8/8/8/8/P7/3RK3 w - - 0 1", RookOpenFile, 1},
        {"rook on a half-open file", "4k3/p2p4/8/8/8/8/P7/3RK3 w - - 0 1", RookSemiOpenFile, 1},
        {"rook behind its own pawn", "4k3/p7/8/8/8/8/P7/R3K3 w - - 0 1", RookOpenFile, 0},
        {"rook behind its own pawn", "4k3/p7/8/8/8/8/P7/R3K3 w - - 0 1", RookSemiOpenFile, 0},
        {"rook on the 7th, king on the 8th", "4k3/3R4/8/8/8/8/P7/4K3 b - - 0 1", Rook7thRank, 1},
        {"rook on the 7th, pawn on the 7th", "8/p2R4/4k3/8/8/8/P7/4K3 w - - 0 1", Rook7thRank, 1},
        {"rook on the 7th alone", "8/3R4/4k3/8/8/8/P7/4K3 w - - 0 1", Rook7thRank, 0},
        {"black rook on the 2nd", "4k3/p7/8/8/8/8/3r4/4K3 w - - 0 1", Rook7thRank, -1},
        {"white knight outpost d5", "4k3/p7/8/3N4/4P3/8/8/4K3 w - - 0 1", KnightOutpost + 27, 1},
        {"black knight outpost d4", "4k3/8/8/4p3/3n4/8/P7/4K3 w - - 0 1", KnightOutpost + 27, -1},
        {"knight d5 hit by a pawn", "4k3/8/2p5/3N4/4P3/8/8/4K3 w - - 0 1", KnightOutpost + 27, 0},
        {"knight d5 without a guard", "4k3/p7/8/3N4/8/4P3/8/4K3 w - - 0 1", KnightOutpost + 27, 0},
    };
    for (const Case& c : cases) {
        ChessEval without = eval;
        without.params[c.term] = {0, 0};
        without.deriveTables();
        const ChessBoard board = boardFromFen(c.fen);
        ChessEvalTrace a, b;
        eval.evaluateFull(board, *table, &a);
        without.evaluateFull(board, *table, &b);
        ASSERT_FALSE(a.recognized) << c.what;
        ASSERT_NE(eval.term(c.term), (EvalPair{0, 0})) << c.what;
        EXPECT_EQ(unweighted(a) - unweighted(b), eval.term(c.term) * c.times) << c.what;
    }
}

// Each threat counts for the attacking side the pieces it hits.
TEST_F(Evaluation, ThreatsCountTheirTargets) {
    using namespace EvalTerm;
    struct Case {
        const char* what;
        const char* fen;
        int term;
        Side side;
        int count;
    };
    const Case cases[] = {
        {"pawn takes aim at a knight", "4k3/p7/8/3n4/4P3/8/7P/4K3 w - - 0 1", ThreatMinorByPawn, WHITE, 1},
        {"rook hits an undefended pawn", "4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", ThreatWeakPawn, WHITE, 1},
        {"pawn defended by a pawn", "4k3/8/8/1p6/p7/8/8/R3K3 w - - 0 1", ThreatWeakPawn, WHITE, 0},
        {"knight hits a bishop", "4k3/p7/8/8/3b4/8/4N2P/4K3 w - - 0 1", ThreatMinorByMinor, WHITE, 1},
        {"rook hits a knight", "4k3/p7/8/8/8/8/7P/n2RK3 w - - 0 1", ThreatMinorByMajor, WHITE, 1},
        {"rook hits a knight its pawn guards", "4k3/p7/8/8/8/8/1p5P/n2RK3 w - - 0 1", ThreatMinorByMajor, WHITE, 0},
        {"pawn hits a rook", "4k3/p7/8/8/8/2r5/3P3P/4K3 w - - 0 1", ThreatRookByLesser, WHITE, 1},
        {"king hits the queen", "4k3/p7/8/8/8/8/3q3P/4K3 w - - 0 1", ThreatQueenByOne, WHITE, 1},
        {"king hits a loose knight", "4k3/p7/8/8/8/8/3n3P/4K3 w - - 0 1", ThreatByKing, WHITE, 1},
        {"king and a guarded knight", "4k3/p7/8/8/8/2p5/3n3P/4K3 w - - 0 1", ThreatByKing, WHITE, 0},
        {"loose knight hangs", "4k3/p7/8/8/8/8/3n3P/4K3 w - - 0 1", ThreatHanging, WHITE, 1},
        {"guarded knight does not hang", "4k3/p7/8/8/8/2p5/3n3P/4K3 w - - 0 1", ThreatHanging, WHITE, 0},
        {"black bishop hits a rook", "4k3/p7/8/8/8/8/1b5P/R3K3 b - - 0 1", ThreatRookByLesser, BLACK, 1},
        {"d3-d4 forks two knights", "4k3/8/8/2n1n3/8/3P4/8/4K3 w - - 0 1", ThreatByPawnPush, WHITE, 2},
        {"d2-d3 forks, d2-d4 hits nothing", "4k3/8/8/8/2n1n3/8/3P4/4K3 w - - 0 1", ThreatByPawnPush, WHITE, 2},
        {"push square hit by a pawn", "4k3/8/8/2n1p3/8/3P4/8/4K3 w - - 0 1", ThreatByPawnPush, WHITE, 0},
        {"black push g6-g5 hits a knight", "4k3/8/6p1/8/7N/8/P7/4K3 b - - 0 1", ThreatByPawnPush, BLACK, 1},
    };
    for (const Case& c : cases) {
        ChessEvalTrace trace;
        eval.trace(boardFromFen(c.fen), trace);
        ASSERT_FALSE(trace.recognized) << c.what;
        EXPECT_EQ(trace.uses[c.term][c.side], float(c.count)) << c.what;
    }
}

// Connected pawns (beside or guarded by an own pawn) and passed pawns whose
// stop square or whole way is free of enemy attacks: the uses of each
// table, summed over its entries, for one side.
TEST_F(Evaluation, ConnectedAndSafePassedPawns) {
    using namespace EvalTerm;
    struct Case {
        const char* what;
        const char* fen;
        int table, size;
        Side side;
        int count;
    };
    const Case cases[] = {
        {"d4 e4 side by side", "4k3/p7/8/8/3PP3/8/8/4K3 w - - 0 1", PawnConnected, 64, WHITE, 2},
        {"e4 guarded by d3", "4k3/p7/8/8/4P3/3P4/8/4K3 w - - 0 1", PawnConnected, 64, WHITE, 1},
        {"d4 and f4 apart", "4k3/p7/8/8/3P1P2/8/8/4K3 w - - 0 1", PawnConnected, 64, WHITE, 0},
        {"black d6 e6", "4k3/8/3pp3/8/8/8/P7/4K3 b - - 0 1", PawnConnected, 64, BLACK, 2},
        {"d5: d6 free, d7 d8 under the king (a4 a5 blocked)", "4k3/8/8/p2P4/P7/8/8/K7 w - - 0 1", PassedPawnSafeStop, 8,
         WHITE, 1},
        {"d5: way under the king", "4k3/8/8/p2P4/P7/8/8/K7 w - - 0 1", PassedPawnSafePath, 8, WHITE, 0},
        {"d5: way free", "7k/8/8/p2P4/P7/8/8/K7 w - - 0 1", PassedPawnSafePath, 8, WHITE, 1},
        {"d5: rook on d8 holds d6", "3r3k/8/8/p2P4/P7/8/8/K7 w - - 0 1", PassedPawnSafeStop, 8, WHITE, 0},
        {"black d4: way free", "k7/8/8/p7/P2p4/8/8/7K b - - 0 1", PassedPawnSafePath, 8, BLACK, 1},
    };
    for (const Case& c : cases) {
        ChessEvalTrace trace;
        eval.trace(boardFromFen(c.fen), trace);
        ASSERT_FALSE(trace.recognized) << c.what;
        float uses = 0;
        for (int i = 0; i < c.size; i++) uses += trace.uses[c.table + i][c.side];
        EXPECT_EQ(uses, float(c.count)) << c.what;
    }
}

// King danger: counted for the attacked king once two pieces (or one
// besides a queen) attack its area; the uses of each term for White.
TEST_F(Evaluation, KingDangerCountsAttackersWeakSquaresAndSafeChecks) {
    using namespace EvalTerm;
    struct Case {
        const char* what;
        const char* fen;
        // knight, bishop, rook, queen attackers; attacks; weak; no queen;
        // knight, bishop, rook, queen checks; offset
        std::vector<int> uses;
    };
    const Case cases[] = {
        // The knight on f3 alone (g1, h2) does not count.
        {"one attacker, no queen", "6k1/5ppp/8/8/8/5n2/5PPP/6K1 w - - 0 1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Knight f3 (g1, h2) and rook a2 (f2): three weak squares, guarded
        // by the king alone or not at all; the rook can check from a1.
        {"knight and rook", "6k1/5ppp/8/8/8/5n2/r4PPP/6K1 w - - 0 1", {1, 0, 1, 0, 3, 3, 1, 0, 0, 1, 0, 1}},
        // The rook on a2 (f2) beside a queen: the knight on g5 reaches f3 and
        // h3, the rook a1 and the queen d1, none of them guarded.
        {"safe checks", "3q2k1/5ppp/8/6n1/8/8/r4P1P/6K1 w - - 0 1", {0, 0, 1, 0, 1, 1, 0, 2, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        ChessEvalTrace trace;
        eval.trace(boardFromFen(c.fen), trace);
        ASSERT_EQ(int(c.uses.size()), COUNT - SAFETY_FIRST);
        for (int i = 0; i < COUNT - SAFETY_FIRST; i++)
            EXPECT_EQ(trace.uses[SAFETY_FIRST + i][WHITE], float(c.uses[size_t(i)]))
                << c.what << ": " << EvalTerm::list[std::size(EvalTerm::list) - size_t(COUNT - SAFETY_FIRST - i)].name;
    }
    // The penalty of the second case: the danger's square in the middle
    // game, the danger itself in the endgame (over the divisors).
    const ChessBoard board = boardFromFen("6k1/5ppp/8/8/8/5n2/r4PPP/6K1 w - - 0 1");
    ChessEvalTrace with;
    full(board, &with);
    ChessEval calm = eval;
    for (int i = SAFETY_FIRST; i < COUNT; i++) calm.params[i] = {0, 0};
    calm.deriveTables();
    ChessEvalTrace without;
    calm.evaluateFull(board, *table, &without);
    const int dangerMid = eval.term(SafetyKnight).mid + eval.term(SafetyRook).mid + 3 * eval.term(SafetyAttacks).mid +
                          3 * eval.term(SafetyWeakSquares).mid + eval.term(SafetyNoQueen).mid +
                          eval.term(SafetyRookCheck).mid + eval.term(SafetyOffset).mid;
    EXPECT_EQ(with.parts[EvalPart::KingSafety][WHITE].mid - without.parts[EvalPart::KingSafety][WHITE].mid,
              -std::max(dangerMid, 0) * std::max(dangerMid, 0) / SAFETY_MID_DIVISOR);
}

// The shield counts only for a king on its first two ranks: one entry per
// file around the king by the rank of the own pawn nearest to the back
// rank (0: none). Without attackers king safety is the shield x enemy
// material / start material.
TEST_F(Evaluation, KingShieldOnlyOnTheFirstTwoRanks) {
    struct Case {
        const char* what;
        const char* fen;
        Side side;
        std::vector<int> ranks;
    };
    // The enemy queen and rooks are boxed in their corner and attack nothing
    // near the king.
    const Case cases[] = {
        {"Kg1 behind f2 g2 h2", "qrr1k3/pp6/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, {1, 1, 1}},
        {"Kg2 with g3", "qrr1k3/pp6/8/8/8/6P1/5PKP/8 w - - 0 1", WHITE, {1, 2, 1}},
        {"Ka1 without pawns", "qrr1k3/pp6/8/8/8/8/8/K7 w - - 0 1", WHITE, {0, 0}},
        {"Kg3 on the third rank", "qrr1k3/pp6/8/8/8/6K1/5PPP/8 w - - 0 1", WHITE, {}},
        {"Kg8 behind f7 g6 h7", "6k1/5p1p/6p1/8/8/8/PP6/QRR1K3 w - - 0 1", BLACK, {1, 2, 1}},
        {"Kf7 on the second rank", "8/5k2/5pp1/8/8/8/PP6/QRR1K3 w - - 0 1", BLACK, {0, 2, 2}},
        {"Kg6 on the third rank", "8/5ppp/6k1/8/8/8/PP6/QRR1K3 w - - 0 1", BLACK, {}},
    };
    for (const Case& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        ChessEvalTrace trace;
        full(board, &trace);
        int safety = 0;
        for (const int rank : c.ranks) safety += eval.term(EvalTerm::KingShield + rank).mid;
        const int enemyMaterial = materialOf(eval, board, ~c.side);
        EXPECT_EQ(trace.parts[EvalPart::KingSafety][c.side].mid, safety * enemyMaterial / eval.StartMaterial) << c.what;
    }
}

// ---- Personality blend ----------------------------------------------------

class PersonalityBlend : public Evaluation {
protected:
    void TearDown() override { eval.initEvalData(false); }

    void load(const std::string& content) {
        dir.write("p.txt", content);
        ASSERT_TRUE(eval.loadPersonality(dir.file("p.txt")));
    }

    TestSupport::TempDir dir;
};

const char* MIDDLE_GAMES[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
    "2r2rk1/1b2qppp/p3pn2/1pn5/3N4/P1N1P3/1PQ1BPPP/3R1RK1 b - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    START_BLACK,
};

TEST_F(PersonalityBlend, DefaultValuesChangeNothing) {
    std::vector<int> before;
    for (const char* fen : MIDDLE_GAMES) before.push_back(full(boardFromFen(fen)));
    load("Randomness=0\n");
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(full(boardFromFen(MIDDLE_GAMES[i])), before[i]) << i;
}

// ---- Colour symmetry over many positions ----------------------------------

// The piece codes of a board by square.
std::vector<int> codesOf(const ChessBoard& board) {
    std::vector<int> codes(64);
    for (Square sq = 0; sq < 64; sq++) codes[sq] = board.pieceCodeAt(sq);
    return codes;
}

std::string fenOf(const std::vector<int>& codes, Side side) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int code = codes[rank * 8 + file];
            if (!code) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += Velmor::piecesName[code];
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (side == WHITE ? " w - - 0 1" : " b - - 0 1");
}

// Colours swapped and the board turned top to bottom.
std::string mirroredFen(const ChessBoard& board) {
    const std::vector<int> codes = codesOf(board);
    std::vector<int> mirrored(64);
    for (Square sq = 0; sq < 64; sq++) mirrored[sq ^ 56] = codes[sq] ? codes[sq] ^ 8 : 0;
    return fenOf(mirrored, ~board.side);
}

// Positions from random games, and random sparse positions that reach the
// endgame rules.
std::vector<std::string> variedPositions() {
    std::vector<std::string> fens;
    std::mt19937 rng(1234);
    const char* starts[] = {START_WHITE, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};
    for (const char* start : starts) {
        for (int game = 0; game < 8; game++) {
            ChessBoard board = boardFromFen(start);
            for (int ply = 0; ply < 100; ply++) {
                const auto moves = TestSupport::legalMoves(board);
                if (moves.empty()) break;
                ChessMoveRec rec;
                board.makeMove(moves[rng() % moves.size()], rec);
                if (ply % 9 == 4) fens.push_back(ChessFENParser(board).get());
            }
        }
    }
    const char pieceLetters[] = "PNBRQpnbrq";
    while (fens.size() < 400) {
        std::vector<int> codes(64, 0);
        const Square wk = Square(rng() % 64), bk = Square(rng() % 64);
        if (std::abs(fileOf(wk) - fileOf(bk)) <= 1 && std::abs(rankOf(wk) - rankOf(bk)) <= 1) continue;
        codes[wk] = KING + 8 * WHITE;
        codes[bk] = KING;
        const int count = 1 + int(rng() % 4);
        for (int i = 0; i < count; i++) {
            const char letter = pieceLetters[rng() % 10];
            const Square sq = Square(rng() % 64);
            if (codes[sq] || (std::tolower(letter) == 'p' && (rankOf(sq) == 0 || rankOf(sq) == 7))) continue;
            codes[sq] = Velmor::pieceFromChar(letter);
        }
        ChessBoard board;
        board.clear();
        const std::string fen = fenOf(codes, rng() % 2 ? WHITE : BLACK);
        if (!ChessFENParser(board).set(fen)) continue;
        ChessBoard other = board;
        other.side = ~board.side;
        if (other.inCheck()) continue;  // the side not to move is in check
        fens.push_back(fen);
    }
    return fens;
}

// ---- Personality behaviour ------------------------------------------------

// White's view of a score for the side to move.
int whiteView(const ChessBoard& board, int score) {
    return board.side == WHITE ? score : -score;
}

// A personality that values a piece more favours the side with more of that
// piece, in the middle game and in the endgame.
TEST_F(PersonalityBlend, AHigherPieceValueFavoursTheSideWithMoreOfThePiece) {
    struct Case {
        const char* content;
        const char* fen;
        Side richer;
    };
    const Case cases[] = {
        {"KnightValue=600\nKnightValueEnd=600\n", "r1bqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE},
        {"KnightValue=600\nKnightValueEnd=600\n", "4k3/pppp4/8/8/8/8/PPPP4/1N2K3 b - - 0 1", WHITE},
        {"BishopValue=600\nBishopValueEnd=600\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN1QKBNR w KQkq - 0 1", BLACK},
        {"RookValue=800\nRookValueEnd=900\n", "1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQk - 0 1", WHITE},
        {"RookValue=800\nRookValueEnd=900\n", "3rk3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", BLACK},
        {"QueenValue=1500\nQueenValueEnd=1600\n", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", BLACK},
        {"PawnValue=200\nPawnValueEnd=250\n", "rnbqkbnr/ppp1pppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", WHITE},
        {"PawnValue=200\nPawnValueEnd=250\n", "4k3/ppp5/8/8/8/8/PPPP4/4K3 w - - 0 1", WHITE},
    };
    for (const Case& c : cases) {
        eval.initEvalData(false);
        const ChessBoard board = boardFromFen(c.fen);
        ChessEvalTrace trace;
        const int plain = whiteView(board, full(board, &trace));
        ASSERT_FALSE(trace.recognized) << c.fen;
        load(c.content);
        const int valued = whiteView(board, full(board));
        if (c.richer == WHITE)
            EXPECT_GT(valued, plain) << c.content << c.fen;
        else
            EXPECT_LT(valued, plain) << c.content << c.fen;
    }
}

// Mobility or king safety at 0 percent for both sides is the evaluation
// whose terms of that kind are all 0, whatever colour the engine plays.
TEST_F(PersonalityBlend, ZeroPercentagesLeaveTheTermsOut) {
    using namespace EvalTerm;
    struct Case {
        const char* content;
        std::vector<std::pair<int, int>> zeroed;  // first and last parameter of each table
    };
    const Case cases[] = {
        {"MobilityOwn=0\nMobilityOpp=0\n",
         {{KnightMobility, KnightMobility_last_},
          {BishopMobility, BishopMobility_last_},
          {RookMobility, RookMobility_last_},
          {QueenMobility, QueenMobility_last_}}},
        {"KingSafetyOwn=0\nKingSafetyOpp=0\n", {{KingShield, KingShield_last_}, {SAFETY_FIRST, COUNT - 1}}},
    };
    auto other = std::make_unique<ChessPawnHashTable>();
    for (const Case& c : cases) {
        eval.initEvalData(false);
        ChessEval without = eval;
        for (const auto& [first, last] : c.zeroed)
            for (int i = first; i <= last; i++) without.params[size_t(i)] = {0, 0};
        without.deriveTables();
        load(c.content);
        int changed = 0;
        for (const Side own : {WHITE, BLACK}) {
            eval.ownSide = own;
            for (const char* fen : MIDDLE_GAMES) {
                const ChessBoard board = boardFromFen(fen);
                const int score = full(board);
                EXPECT_EQ(score, without.evaluateFull(board, *other)) << c.content << fen;
                changed += score != ChessEval().evaluateFull(board, *other);
            }
        }
        EXPECT_GT(changed, 0) << c.content;
    }
}

// The engine's own side and its opponent change places with the colour it
// plays: weights for (own, opponent) playing White are those for
// (opponent, own) playing Black.
TEST_F(PersonalityBlend, OwnAndOpponentFollowTheEnginesColour) {
    const std::string asWhite = "MobilityOwn=250\nMobilityOpp=40\nKingSafetyOwn=0\nKingSafetyOpp=300\n";
    const std::string asBlack = "MobilityOwn=40\nMobilityOpp=250\nKingSafetyOwn=300\nKingSafetyOpp=0\n";
    int changed = 0;
    for (const char* fen : MIDDLE_GAMES) {
        const ChessBoard board = boardFromFen(fen);
        eval.initEvalData(false);
        const int plain = full(board);
        load(asWhite);
        eval.ownSide = WHITE;
        const int white = full(board);
        load(asBlack);
        eval.ownSide = BLACK;
        EXPECT_EQ(full(board), white) << fen;
        changed += white != plain;
    }
    EXPECT_GT(changed, 0);
}

// A percentage above 100 moves the score towards the side whose weighed
// sum (tapered) is positive: White's view rises with White's mobility or
// king safety, falls with Black's.
TEST_F(PersonalityBlend, RaisedPercentageMovesTheScoreWithTheWeighedSum) {
    struct Case {
        const char* content;
        Side own;
        int part;
        Side weighed;  // whose sum the percentage weighs
    };
    const Case cases[] = {
        {"MobilityOwn=300\n", WHITE, EvalPart::Mobility, WHITE},
        {"MobilityOpp=300\n", WHITE, EvalPart::Mobility, BLACK},
        {"MobilityOwn=300\n", BLACK, EvalPart::Mobility, BLACK},
        {"KingSafetyOwn=300\n", BLACK, EvalPart::KingSafety, BLACK},
        {"KingSafetyOpp=300\n", BLACK, EvalPart::KingSafety, WHITE},
        {"KingSafetyOwn=300\n", WHITE, EvalPart::KingSafety, WHITE},
    };
    int checked = 0;
    for (const Case& c : cases) {
        for (const char* fen : MIDDLE_GAMES) {
            const ChessBoard board = boardFromFen(fen);
            eval.initEvalData(false);
            ChessEvalTrace trace;
            const int plain = whiteView(board, full(board, &trace));
            const EvalPair sum = trace.parts[c.part][c.weighed];
            const int tapered = (sum.mid * trace.phase + sum.end * (24 - trace.phase)) / 24;
            if (std::abs(tapered) < 4) continue;  // within the rounding
            load(c.content);
            eval.ownSide = c.own;
            const int weighed = whiteView(board, full(board));
            const int towardsWhite = (tapered > 0) == (c.weighed == WHITE) ? 1 : -1;
            EXPECT_EQ(weighed > plain ? 1 : -1, towardsWhite) << c.content << " own " << c.own << " " << fen;
            EXPECT_NE(weighed, plain) << c.content << fen;
            checked++;
        }
    }
    EXPECT_GE(checked, 12);
}

// Randomness mixes its share (percent) of a noise in -100..99, fixed for
// each position, into the score: a position always scores the same, most
// evaluated positions change (at 0 none), none by more than the share of
// its distance to the noise's range, and none leaves the evaluation's range.
TEST_F(PersonalityBlend, RandomnessMixesAFixedNoiseWithinItsShare) {
    std::vector<std::string> fens = variedPositions();
    fens.insert(fens.end(), std::begin(MIDDLE_GAMES), std::end(MIDDLE_GAMES));
    std::vector<int> plain;
    std::vector<bool> recognized;
    for (const std::string& fen : fens) {
        ChessEvalTrace trace;
        plain.push_back(full(boardFromFen(fen), &trace));
        recognized.push_back(trace.recognized);
    }
    for (const int share : {0, -100, -40, 25, 99}) {
        load("Randomness=" + std::to_string(share) + "\n");
        ASSERT_EQ(eval.personality().Randomness, share);
        auto fresh = std::make_unique<ChessPawnHashTable>();
        int evaluated = 0, changed = 0;
        for (size_t i = 0; i < fens.size(); i++) {
            const ChessBoard board = boardFromFen(fens[i]);
            const int score = full(board);
            EXPECT_EQ(eval.evaluateFull(board, *fresh), score) << fens[i];
            EXPECT_EQ(full(board), score) << fens[i];
            EXPECT_LE(std::abs(score), Score::EVAL_LIMIT) << fens[i];
            EXPECT_LE(std::abs(score - plain[i]), std::abs(share) * (std::abs(plain[i]) + 100) / 100 + 1)
                << share << " " << fens[i];
            if (recognized[i]) continue;
            evaluated++;
            changed += score != plain[i];
        }
        if (share == 0)
            EXPECT_EQ(changed, 0);
        else
            EXPECT_GT(changed, evaluated * 3 / 4) << share;
    }
}

TEST_F(Evaluation, MirroredPositionScoresTheSameForTheSideToMove) {
    const auto fens = variedPositions();
    ASSERT_GE(fens.size(), 400u);
    int recognized = 0, scaled = 0;
    auto other = std::make_unique<ChessPawnHashTable>();
    for (const std::string& fen : fens) {
        const ChessBoard board = boardFromFen(fen);
        const std::string mirror = mirroredFen(board);
        const ChessBoard flipped = boardFromFen(mirror);
        ChessEvalTrace trace;
        const int score = full(board, &trace);
        EXPECT_EQ(eval.evaluateFull(flipped, *other), score) << fen << "  vs  " << mirror;
        // The table's first answer (computed and stored) and its second (read
        // back) give the score of the trace, which computes the pawns afresh.
        EXPECT_EQ(full(board), score) << fen;
        EXPECT_EQ(full(board), score) << fen;
        recognized += trace.recognized;
        scaled += !trace.recognized && trace.scale != 32;
    }
    // The sample reaches the endgame rules too.
    EXPECT_GT(recognized, 10);
    EXPECT_GT(scaled, 3);
}

// The trace records every parameter's uses: the sum of values times uses
// (White's minus Black's) and each side's king-danger penalty, tapered and
// scaled, is the evaluation up to the rounding of the integer divisions
// (king safety, taper, scale). Changing any used linear parameter changes
// the score by its uses.
TEST_F(Evaluation, TraceRebuildsTheEvaluation) {
    int traced = 0, dangerous = 0;
    for (const std::string& fen : variedPositions()) {
        const ChessBoard board = boardFromFen(fen);
        ChessEvalTrace trace;
        const int score = eval.trace(board, trace);
        EXPECT_EQ(score, full(board)) << fen;
        EXPECT_EQ(trace.score, board.side == WHITE ? score : -score) << fen;
        if (trace.recognized) continue;
        traced++;
        double mid = 0, end = 0;
        for (int i = 0; i < EvalTerm::SAFETY_FIRST; i++) {
            const double uses = trace.uses[i][WHITE] - trace.uses[i][BLACK];
            mid += uses * eval.term(i).mid;
            end += uses * eval.term(i).end;
        }
        // Each side's king danger through its penalty.
        for (const Side side : {WHITE, BLACK}) {
            double dangerMid = 0, dangerEnd = 0;
            for (int i = EvalTerm::SAFETY_FIRST; i < EvalTerm::COUNT; i++) {
                dangerMid += trace.uses[i][side] * eval.term(i).mid;
                dangerEnd += trace.uses[i][side] * eval.term(i).end;
            }
            const double sign = side == WHITE ? -1 : 1;
            mid += sign * std::max(dangerMid, 0.0) * std::max(dangerMid, 0.0) / EvalTerm::SAFETY_MID_DIVISOR;
            end += sign * std::max(dangerEnd, 0.0) / EvalTerm::SAFETY_END_DIVISOR;
        }
        const double rebuilt = (mid * trace.phase + end * (24 - trace.phase)) / 24 * trace.scale / 32;
        EXPECT_NEAR(rebuilt, trace.score, 3.0) << fen;
        dangerous += trace.uses[EvalTerm::SafetyOffset][WHITE] + trace.uses[EvalTerm::SafetyOffset][BLACK] > 0;
    }
    EXPECT_GT(traced, 300);
    EXPECT_GT(dangerous, 10);

    // One parameter at a time (both components, so the taper keeps the
    // change whole) on a middle-game position.
    const ChessBoard board = boardFromFen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1");
    ChessEvalTrace trace;
    eval.trace(board, trace);
    ASSERT_EQ(trace.scale, 32);
    ASSERT_FALSE(trace.recognized);
    int checked = 0;
    // Piece values (and the bishop pair) also weigh king safety by the
    // material: only the other parameters are checked.
    for (int term = EvalTerm::PawnPsqt; term < EvalTerm::SAFETY_FIRST; term++) {
        if (term == EvalTerm::BishopPair) continue;
        const float uses = trace.uses[term][WHITE] - trace.uses[term][BLACK];
        // King safety's uses are fractional (weighted by material).
        if (uses == 0.0f || uses != float(int(uses))) continue;
        ChessEval changed = eval;
        changed.params[term].mid += 24;
        changed.params[term].end += 24;
        changed.deriveTables();
        ChessEvalTrace after;
        changed.trace(board, after);
        EXPECT_EQ(after.score - trace.score, int(uses) * 24) << term;
        checked++;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace
