#include <gtest/gtest.h>

#include <memory>

#include "eval/eval.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::boardFromFen;

namespace {

uint64_t bits(std::initializer_list<Square> squares) {
    uint64_t b = 0;
    for (Square sq : squares) b |= uint64_t(1) << sq;
    return b;
}

// A parameter and how often a case uses it (White's uses minus Black's).
struct Use {
    int term;
    int times;
};

// The sum of the parameters a case uses.
EvalPair sumOf(const ChessEval& eval, std::initializer_list<Use> uses) {
    EvalPair sum{0, 0};
    for (const Use& u : uses) {
        sum.mid += u.times * eval.term(u.term).mid;
        sum.end += u.times * eval.term(u.term).end;
    }
    return sum;
}

// A white pawn's square-table entry (black pawns read sq directly).
int whitePawn(Square sq) {
    return EvalTerm::PawnPsqt + (sq ^ 56);
}

int blackPawn(Square sq) {
    return EvalTerm::PawnPsqt + sq;
}

struct StructureCase {
    const char* what;
    const char* fen;
    std::initializer_list<Use> uses;
    uint64_t passedWhite, passedBlack;
};

TEST(PawnStructure, TermsOfSmallStructures) {
    using namespace EvalTerm;
    TestSupport::ensureTables();
    const ChessEval eval;
    const StructureCase cases[] = {
        // Both isolated, a2 doubled behind a3; only the front pawn is passed.
        {"doubled and isolated a2/a3",
         "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1",
         {{whitePawn(A2), 1}, {whitePawn(A3), 1}, {PawnDoubled, 1}, {PawnIsolated, 2}},
         bits({A3}),
         0},
        // e4 is backward: not free (d6), not isolated, no pawn beside or
        // behind it, stop square e5 attacked by d6. e4 guards d5 and f5
        // (passed). Black d6 is isolated, which counts against Black.
        {"backward e4",
         "4k3/8/3p4/3P1P2/4P3/8/8/4K3 w - - 0 1",
         {{whitePawn(E4), 1},
          {whitePawn(D5), 1},
          {whitePawn(F5), 1},
          {blackPawn(D6), -1},
          {PawnBackward, 1},
          {PawnIsolated, -1},
          {PawnConnected + (D5 ^ 56), 1},
          {PawnConnected + (F5 ^ 56), 1}},
         bits({F5}),
         0},
        // A pawn on d3 guards e4, which is then not backward; d3 itself is
        // doubled behind d5.
        {"supported e4",
         "4k3/8/3p4/3P1P2/4P3/3P4/8/4K3 w - - 0 1",
         {{whitePawn(E4), 1},
          {whitePawn(D5), 1},
          {whitePawn(F5), 1},
          {whitePawn(D3), 1},
          {blackPawn(D6), -1},
          {PawnDoubled, 1},
          {PawnIsolated, -1},
          {PawnConnected + (D5 ^ 56), 1},
          {PawnConnected + (F5 ^ 56), 1},
          {PawnConnected + (E4 ^ 56), 1}},
         bits({F5}),
         0},
        // The first case for Black against an isolated passed white pawn on h2.
        {"black doubled pawns",
         "4k3/p7/p7/8/8/8/7P/4K3 w - - 0 1",
         {{whitePawn(H2), 1},
          {PawnIsolated, 1},
          {blackPawn(A7), -1},
          {blackPawn(A6), -1},
          {PawnDoubled, -1},
          {PawnIsolated, -2}},
         bits({H2}),
         bits({A6})},
    };
    for (const StructureCase& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        const ChessPawnHashEntry e = eval.computePawnStructure(board);
        const EvalPair expected = sumOf(eval, c.uses);
        EXPECT_EQ(e.mid, expected.mid) << c.what;
        EXPECT_EQ(e.end, expected.end) << c.what;
        EXPECT_EQ(e.passedWhite, c.passedWhite) << c.what;
        EXPECT_EQ(e.passedBlack, c.passedBlack) << c.what;
        EXPECT_EQ(e.key, board.pawnHashKey) << c.what;
    }
}

TEST(PawnStructure, PassedPawnScores) {
    using namespace EvalTerm;
    const ChessEval eval;
    struct PassedCase {
        const char* what;
        const char* fen;
        std::initializer_list<Use> uses;
    };
    // By the pawn's rank (e6: 5): the rank's value, the free stop square,
    // per square of king distance beyond 1 (enemy, own), and a stop square
    // and a way ahead the enemy does not attack. The a-pawns, neither of
    // them passed, keep the positions out of the king-and-pawn rule.
    const PassedCase cases[] = {
        // The enemy king guards e7.
        {"white e6",
         "4k3/p7/4P3/8/8/8/P7/4K3 w - - 0 1",
         {{PassedPawn + 5, 1}, {PassedPawnFreeStop + 5, 1}, {PassedPawnEnemyKing + 5, 1}, {PassedPawnOwnKing + 5, 4}}},
        {"black e3, mirrored",
         "4k3/p7/8/8/8/4p3/P7/4K3 w - - 0 1",
         {{PassedPawn + 5, -1},
          {PassedPawnFreeStop + 5, -1},
          {PassedPawnEnemyKing + 5, -1},
          {PassedPawnOwnKing + 5, -4}}},
        // The stop square taken by the enemy king, which does not attack
        // its own square; it guards e8.
        {"white e6 blocked",
         "8/p3k3/4P3/8/8/8/P7/4K3 w - - 0 1",
         {{PassedPawn + 5, 1}, {PassedPawnEnemyKing + 5, 0}, {PassedPawnOwnKing + 5, 4}, {PassedPawnSafeStop + 5, 1}}},
        // e4 is safe, e7 guarded by the king.
        {"white e3",
         "4k3/p7/8/8/8/4P3/P7/4K3 w - - 0 1",
         {{PassedPawn + 2, 1},
          {PassedPawnFreeStop + 2, 1},
          {PassedPawnEnemyKing + 2, 4},
          {PassedPawnOwnKing + 2, 1},
          {PassedPawnSafeStop + 2, 1}}},
        // Nothing guards d5 or the way to d8.
        {"white d4, black king far",
         "7k/p7/8/8/3P4/8/P7/4K3 w - - 0 1",
         {{PassedPawn + 3, 1},
          {PassedPawnFreeStop + 3, 1},
          {PassedPawnEnemyKing + 3, 3},
          {PassedPawnOwnKing + 3, 2},
          {PassedPawnSafeStop + 3, 1},
          {PassedPawnSafePath + 3, 1}}},
    };
    // Every passed-pawn table's uses (White's minus Black's) are the listed
    // ones, and the part of the evaluation holding them sums their values.
    for (const PassedCase& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        ChessEvalTrace trace;
        eval.trace(board, trace);
        ASSERT_FALSE(trace.recognized) << c.what;
        for (const int table : {PassedPawn, PassedPawnFreeStop, PassedPawnEnemyKing, PassedPawnOwnKing,
                                PassedPawnSafeStop, PassedPawnSafePath})
            for (int term = table; term < table + 8; term++) {
                int expected = 0;
                for (const Use& u : c.uses) expected += u.term == term ? u.times : 0;
                EXPECT_EQ(trace.uses[term][WHITE] - trace.uses[term][BLACK], float(expected))
                    << c.what << ": term " << term << " of table " << table;
            }
        EXPECT_EQ(trace.balance(EvalPart::PassedPawns), sumOf(eval, c.uses)) << c.what;
    }
}

bool tableIsEmpty(const ChessPawnHashTable& table) {
    for (uint64_t i = 0; i < ChessPawnHashTable::ENTRY_COUNT; i++) {
        const ChessPawnHashEntry& e = table.entryFor(i);
        if (e.key || e.passedBlack || e.passedWhite || e.mid || e.end) return false;
    }
    return true;
}

TEST(PawnHashTable, StoresReusesAndReplaces) {
    const ChessEval eval;
    auto table = std::make_unique<ChessPawnHashTable>();
    EXPECT_TRUE(tableIsEmpty(*table));

    // No pawns: nothing added and the table is not touched.
    const ChessBoard noPawns = boardFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const ChessPawnHashEntry& none = eval.evalPawnStructure(noPawns, *table);
    EXPECT_EQ(none.mid, 0);
    EXPECT_EQ(none.end, 0);
    EXPECT_EQ(none.passedWhite | none.passedBlack, 0u);
    EXPECT_TRUE(tableIsEmpty(*table));

    ChessBoard board = boardFromFen("4k3/8/3p4/3P1P2/4P3/8/8/4K3 w - - 0 1");
    const ChessPawnHashEntry fresh = eval.computePawnStructure(board);
    const ChessPawnHashEntry& stored = eval.evalPawnStructure(board, *table);
    EXPECT_EQ(&stored, &table->entryFor(board.pawnHashKey));
    EXPECT_EQ(stored.key, board.pawnHashKey);
    EXPECT_EQ(stored.mid, fresh.mid);
    EXPECT_EQ(stored.passedWhite, fresh.passedWhite);

    // A second probe is answered from the entry, not recomputed.
    table->entryFor(board.pawnHashKey).mid += 1000;
    EXPECT_EQ(eval.evalPawnStructure(board, *table).mid, fresh.mid + 1000);

    // Another configuration with the same low 16 bits takes the slot over;
    // the first one is then computed again.
    ChessBoard other = boardFromFen("4k3/p7/p7/8/8/8/7P/4K3 w - - 0 1");
    other.pawnHashKey = (other.pawnHashKey & ~uint64_t(0xFFFF)) | (board.pawnHashKey & 0xFFFF);
    const ChessPawnHashEntry& replaced = eval.evalPawnStructure(other, *table);
    EXPECT_EQ(&replaced, &table->entryFor(board.pawnHashKey));
    EXPECT_EQ(replaced.key, other.pawnHashKey);
    EXPECT_EQ(replaced.mid, eval.computePawnStructure(other).mid);
    EXPECT_EQ(eval.evalPawnStructure(board, *table).mid, fresh.mid);

    table->clear();
    EXPECT_TRUE(tableIsEmpty(*table));
}

// Entries computed with other pawn parameters are not served after a
// personality changes them, and those of the defaults are found again.
TEST(PawnHashTable, ChangedPawnParametersAreNotServedFromOldEntries) {
    TestSupport::TempDir dir;
    ChessEval eval;
    auto table = std::make_unique<ChessPawnHashTable>();
    const ChessBoard board = boardFromFen("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    const ChessPawnHashEntry before = eval.evalPawnStructure(board, *table);
    const EvalPair doubled = eval.term(EvalTerm::PawnDoubled);

    dir.write("p.txt", "PawnDoubledMid=40\nPawnDoubledEnd=45\n");
    ASSERT_TRUE(eval.loadPersonality(dir.file("p.txt")));
    const ChessPawnHashEntry& changed = eval.evalPawnStructure(board, *table);
    // One doubled pawn: its penalty changes by the file's values.
    EXPECT_EQ(changed.mid, before.mid - (40 + doubled.mid));
    EXPECT_EQ(changed.end, before.end - (45 + doubled.end));
    EXPECT_EQ(changed.mid, eval.computePawnStructure(board).mid);

    eval.initEvalData(false);
    const ChessPawnHashEntry& again = eval.evalPawnStructure(board, *table);
    EXPECT_EQ(again.mid, before.mid);
    EXPECT_EQ(again.end, before.end);
    EXPECT_EQ(again.key, board.pawnHashKey);
}

}  // namespace
