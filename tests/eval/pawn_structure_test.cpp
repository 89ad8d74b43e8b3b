#include <gtest/gtest.h>

#include <memory>

#include "eval/eval.h"
#include "support/board_helpers.h"
#include "support/process.h"

using testsupport::boardFromFen;

namespace {

uint64_t bits(std::initializer_list<Square> squares) {
    uint64_t b = 0;
    for (Square sq : squares) b |= uint64_t(1) << sq;
    return b;
}

struct StructureCase {
    const char* what;
    const char* fen;
    int mid, end;
    uint64_t passedWhite, passedBlack;
};

// Expected sums worked out by hand from the square tables (mid/end), the
// endgame pawn material (115 - 84 = 31 per pawn) and the penalties.
const StructureCase structure_cases[] = {
    // a2: -25/-5, doubled 14/12, isolated 15/15; a3: -12/-10, isolated.
    // Only the front pawn is passed.
    {"doubled and isolated a2/a3", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -25 - 12 - 14 - 15 - 15,
     -5 - 10 + 2 * 31 - 12 - 15 - 15, bits({A3}), 0},
    // e4 6/-21 is backward (10/11): not free (d6), not isolated, no pawn
    // beside or behind it, stop square e5 attacked by d6. d5 15/-16, f5 3/-1
    // (passed). Black d6 -8/-7 is isolated, which counts for White.
    {"backward e4", "4k3/8/3p4/3P1P2/4P3/8/8/4K3 w - - 0 1", 6 + 15 + 3 + 8 - 10 + 15,
     -21 - 16 - 1 + 7 + 2 * 31 - 11 + 15, bits({F5}), 0},
    // A pawn on d3 supports e4, which is then not backward; d3 itself is
    // doubled behind d5 (-8/-7, 14/12).
    {"supported e4", "4k3/8/3p4/3P1P2/4P3/3P4/8/4K3 w - - 0 1", 37 + 10 - 8 - 14, 35 + 11 - 7 + 31 - 12, bits({F5}), 0},
    // The first case for Black (a7 and a6 read the cells of a2 and a3),
    // against an isolated passed white pawn on h2 (-25/-5, h reads as a).
    {"black doubled pawns", "4k3/p7/p7/8/8/8/7P/4K3 w - - 0 1", (-25 - 15) - (-25 - 12 - 14 - 15 - 15),
     (-5 + 31 - 15) - (-5 - 10 + 2 * 31 - 12 - 15 - 15), bits({H2}), bits({A6})},
};

TEST(PawnStructure, TermsOfSmallStructures) {
    testsupport::ensureTables();
    const ChessEval eval;
    for (const StructureCase& c : structure_cases) {
        const ChessBoard board = boardFromFen(c.fen);
        const ChessPawnHashEntry e = eval.computePawnStructure(board);
        EXPECT_EQ(e.mid, c.mid) << c.what;
        EXPECT_EQ(e.end, c.end) << c.what;
        EXPECT_EQ(e.passedWhite, c.passedWhite) << c.what;
        EXPECT_EQ(e.passedBlack, c.passedBlack) << c.what;
        EXPECT_EQ(e.key, board.pawnHashKey) << c.what;
    }
}

struct PassedCase {
    const char* what;
    const char* fen;
    int mid, end;
};

const PassedCase passed_cases[] = {
    // r = 5, e7 empty, enemy king 2 away, own king 5 away:
    // mid 4 * 0 + 9 * 6, end 4 * 9 + 9 * 6 + 5 * (6 * 1 - 3 * 4).
    {"white e6", "4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", 54, 60},
    {"black e3, mirrored", "4k3/8/8/8/8/4p3/8/4K3 w - - 0 1", -54, -60},
    // Stop square taken by the enemy king (distance 1): no free-path bonus.
    {"white e6 blocked", "8/4k3/4P3/8/8/8/8/4K3 w - - 0 1", 0, 36 + 5 * (6 * 0 - 3 * 4)},
    // Below the fourth rank only the rank term counts: (2 - 1) * 9.
    {"white e3", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", 0, 9},
};

TEST(PawnStructure, PassedPawnScores) {
    const ChessEval eval;
    for (const PassedCase& c : passed_cases) {
        const ChessBoard board = boardFromFen(c.fen);
        const ChessPawnHashEntry e = eval.computePawnStructure(board);
        int mid = 0, end = 0;
        eval.evalPassedPawns(board, e.passedWhite, e.passedBlack, mid, end);
        EXPECT_EQ(mid, c.mid) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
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
    testsupport::TempDir dir;
    ChessEval eval;
    auto table = std::make_unique<ChessPawnHashTable>();
    const ChessBoard board = boardFromFen("4k3/8/8/8/8/P7/P7/4K3 w - - 0 1");
    const ChessPawnHashEntry before = eval.evalPawnStructure(board, *table);

    dir.write("p.txt", "PawnDoubledMid=40\nPawnValue=90\n");
    ASSERT_TRUE(eval.loadPersonality(dir.file("p.txt")));
    const ChessPawnHashEntry& changed = eval.evalPawnStructure(board, *table);
    EXPECT_EQ(changed.mid, before.mid - (40 - 14));
    EXPECT_EQ(changed.end, before.end - 2 * (90 - 84));  // endgame pawn material is 115 - 90 per pawn
    EXPECT_EQ(changed.mid, eval.computePawnStructure(board).mid);

    eval.initEvalData(false);
    const ChessPawnHashEntry& again = eval.evalPawnStructure(board, *table);
    EXPECT_EQ(again.mid, before.mid);
    EXPECT_EQ(again.end, before.end);
    EXPECT_EQ(again.key, board.pawnHashKey);
}

}  // namespace
