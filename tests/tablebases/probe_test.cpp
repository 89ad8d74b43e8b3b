// WDL and DTZ probes on the tables kept with the tests: captures and en
// passant resolved by search, DTZ tables stored for the other side to move,
// colour-swapped and symmetric material.
#include <gtest/gtest.h>

#include "movegen/movegen.h"
#include "support/board_helpers.h"
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_helpers.h"

namespace {

class TablebaseProbe : public ::testing::Test {
protected:
    void SetUp() override { tables = std::make_unique<TbTest::ScopedTables>(TbTest::localTables()); }
    void TearDown() override { tables.reset(); }
    std::unique_ptr<TbTest::ScopedTables> tables;
};

// The value and success of a position after a move given in coordinates.
TbTest::ProbeResult wdlAfter(const std::string& fen, const std::string& move) {
    ChessBoard b = TestSupport::boardFromFen(fen);
    const ChessMove m = TestSupport::findMove(b, move);
    EXPECT_FALSE(m.isNull()) << move;
    ChessMoveRec rec;
    b.makeMove(m, rec);
    TbTest::ProbeResult r{};
    r.value = TableBases::probeWdl(b, &r.success);
    return r;
}

int tableValue(const std::string& fen) {
    ChessBoard b = TestSupport::boardFromFen(fen);
    int success = 1;
    const int v = TableBases::probeWdlTable(b, &success);
    EXPECT_EQ(success, 1) << fen;
    return v;
}

TEST(TablebaseProbeNoTables, KingAgainstKingNeedsNoTable) {
    TbTest::ScopedTables none("<empty>");
    const auto r = TbTest::wdl("8/8/3k4/8/8/3K4/8/8 w - - 0 1");
    EXPECT_EQ(r.success, 1);
    EXPECT_EQ(r.value, 0);
    const auto d = TbTest::dtz("8/8/3k4/8/8/3K4/8/8 b - - 0 1");
    EXPECT_EQ(d.success, 1);
    EXPECT_EQ(d.value, 0);
    // Any other material fails without tables.
    EXPECT_EQ(TbTest::wdl("8/8/3k4/8/8/3K4/8/7Q w - - 0 1").success, 0);
    EXPECT_EQ(TbTest::dtz("8/8/3k4/8/8/3K4/8/7Q w - - 0 1").success, 0);
}

TEST_F(TablebaseProbe, MaterialWithoutTableFails) {
    for (const char* fen : {"8/8/3k4/8/8/3K4/8/5QQ1 w - - 0 1", "8/8/3k4/8/8/3K4/8/5BN1 w - - 0 1"}) {
        EXPECT_EQ(TbTest::wdl(fen).success, 0) << fen;
        EXPECT_EQ(TbTest::dtz(fen).success, 0) << fen;
    }
}

// Results whose values are forced by the position itself.
TEST_F(TablebaseProbe, ResultsOfClearPositions) {
    const struct {
        const char* fen;
        int wdl, wdlSuccess;
        int dtz;  // 1000: not checked
    } cases[] = {
        // White takes the rook with check: KRvK wins, found by the capture
        // search without the position's own table.
        {"r6k/8/8/8/8/8/8/R5K1 w - - 0 1", 2, 2, 1},
        // Black takes the undefended rook: king against king.
        {"8/8/8/8/8/8/1k6/1R5K b - - 0 1", 0, 1, 0},
        // Black in check takes the checking rook rather than lose.
        {"8/8/8/8/8/8/Rk6/4K3 b - - 0 1", 0, 1, 0},
        // Mated and stalemated.
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -2, 1, 1000},
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0, 1, 0},
        // Mated by two knights: one of the few lost positions of KNNvK,
        // indexed from the two kings.
        {"k7/2NN4/1K6/8/8/8/8/8 b - - 0 1", -2, 1, 1000},
        {"k7/3N4/1KN5/8/8/8/8/8 b - - 0 1", 0, 1, 0},
        // Sides that hold one value for every position: no index, no data.
        {"8/8/3k4/8/8/3K4/8/5B2 w - - 0 1", 0, 1, 0},
        {"8/8/3k4/8/8/3K4/8/5N2 b - - 0 1", 0, 1, 0},
        // Mate in one with the queen.
        {"k7/8/1K6/8/8/8/8/2Q5 w - - 0 1", 2, 1, 1},
        // The pawn runs: a winning pawn move zeroes at once.
        {"8/8/8/8/8/7k/P7/7K w - - 0 1", 2, 1, 1},
    };
    for (const auto& c : cases) {
        const auto w = TbTest::wdl(c.fen);
        EXPECT_EQ(w.success, c.wdlSuccess) << c.fen;
        EXPECT_EQ(w.value, c.wdl) << c.fen;
        if (c.dtz == 1000) continue;
        const auto d = TbTest::dtz(c.fen);
        EXPECT_NE(d.success, 0) << c.fen;
        EXPECT_EQ(d.value, c.dtz) << c.fen;
    }
}

// The table ignores en passant; the capture search puts it back.
TEST_F(TablebaseProbe, EnPassantCapturesDecide) {
    const struct {
        const char* fen;
        const char* ep;
        int wdl, table;
    } cases[] = {
        // The table says lost; taking en passant leaves a drawn KPvK.
        {"4k3/8/8/6Pp/8/8/K7/8 w - h6 0 1", "g5h6", 0, -2},
        {"8/8/8/8/1pP5/1K6/8/7k b - c3 0 1", "b4c3", 0, -2},
        // The table says drawn; taking en passant makes a passed pawn that runs.
        {"8/8/8/pP6/8/8/8/k6K w - a6 0 1", "b5a6", 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableValue(c.fen), c.table) << c.fen;
        const auto w = TbTest::wdl(c.fen);
        EXPECT_EQ(w.success, 2) << c.fen;
        EXPECT_EQ(w.value, c.wdl) << c.fen;
        // The result is that of the capture.
        const auto child = wdlAfter(c.fen, c.ep);
        EXPECT_NE(child.success, 0);
        EXPECT_EQ(-child.value, c.wdl) << c.fen;
    }
    // Without the en passant right the same pieces give the table's value.
    EXPECT_EQ(TbTest::wdl("4k3/8/8/6Pp/8/8/K7/8 w - - 0 1").value, -2);
    EXPECT_EQ(TbTest::wdl("8/8/8/pP6/8/8/8/k6K w - - 0 1").value, 0);
}

// KRvK stores its DTZ for the side with the rook to move only: the other
// side's DTZ comes from a search of its moves. KRvKB stores the side with
// the bishop to move: a win of the rook side goes the same way.
TEST_F(TablebaseProbe, DtzStoredForTheOtherSide) {
    const struct {
        const char* fen;
        int wdl, dtz;
    } oracle[] = {
        {"8/4k3/8/8/4R3/8/7K/8 b - - 0 1", -2, -26},
        {"8/3k4/2r5/8/8/8/5K2/8 w - - 0 1", -2, -26},
        {"8/8/7K/4k3/8/5R2/8/8 b - - 0 1", -2, -30},
    };
    for (const auto& c : oracle) {
        EXPECT_EQ(TbTest::wdl(c.fen).value, c.wdl) << c.fen;
        const auto d = TbTest::dtz(c.fen);
        EXPECT_EQ(d.success, 1) << c.fen;
        EXPECT_EQ(d.value, c.dtz) << c.fen;
        const auto* entry = static_cast<const TableBases::DTZEntry_piece*>(TableBases::DTZ_table[0].entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->flags & 1, 0) << "KRvK is expected to store the rook side to move";
    }

    // A rook-side win against the bishop: one more than the quickest of the
    // replies that keep the opponent lost, read from the stored side.
    const std::string fen = "3k4/1b6/4K3/4R3/8/8/8/8 w - - 0 1";
    ChessBoard b = TestSupport::boardFromFen(fen);
    int success;
    ASSERT_EQ(TableBases::probeWdl(b, &success), 2);
    const auto d = TbTest::dtz(fen);
    ASSERT_EQ(d.success, 1);
    const auto* entry = static_cast<const TableBases::DTZEntry_piece*>(TableBases::DTZ_table[0].entry);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flags & 1, 1) << "KRvKB is expected to store the bishop side to move";
    int quickest = 1000;
    for (ChessMove m : TestSupport::legalMoves(b)) {
        if (m.isCapture() || m.piece() == PAWN) continue;
        ChessMoveRec rec;
        b.makeMove(m, rec);
        const int v = TableBases::probeDtz(b, &success);
        ASSERT_NE(success, 0);
        b.unMakeMove(m, rec);
        if (v < 0 && -v < quickest) quickest = -v;
    }
    EXPECT_EQ(d.value, 1 + quickest);
    EXPECT_GT(d.value, 1);

    // A rook-side win with a mate at once (Rb1#) is one ply from zeroing,
    // although the table holds the other side and knows nothing of the mate.
    const auto mate = TbTest::dtz("1R6/3b4/8/8/8/3K4/8/3k4 w - - 0 1");
    EXPECT_EQ(mate.success, 1);
    EXPECT_EQ(mate.value, 1);
}

// The same position with colours exchanged (and the board mirrored) gives
// the same answers: symmetric KRvKR, the colour-swapped KRvK and KPvK.
TEST_F(TablebaseProbe, ColourSwappedPositionsAgree) {
    const struct {
        const char* fen;
        const char* swapped;
    } cases[] = {
        {"8/8/1k6/5r2/8/8/R5K1/8 w - - 0 1", "8/r5k1/8/8/5R2/1K6/8/8 b - - 0 1"},
        {"8/8/8/8/4K3/6r1/7k/6R1 b - - 0 1", "6r1/7K/6R1/4k3/8/8/8/8 w - - 0 1"},
        {"8/4k3/8/8/3R4/8/7K/8 w - - 0 1", "8/7k/8/3r4/8/8/4K3/8 b - - 0 1"},
        {"8/8/8/8/2k5/8/4P3/4K3 w - - 0 1", "4k3/4p3/8/2K5/8/8/8/8 b - - 0 1"},
        {"8/8/8/8/2k5/8/4P3/4K3 b - - 0 1", "4k3/4p3/8/2K5/8/8/8/8 w - - 0 1"},
    };
    for (const auto& c : cases) {
        const auto a = TbTest::wdl(c.fen), b = TbTest::wdl(c.swapped);
        ASSERT_NE(a.success, 0) << c.fen;
        EXPECT_EQ(a.value, b.value) << c.fen;
        const auto da = TbTest::dtz(c.fen), db = TbTest::dtz(c.swapped);
        ASSERT_NE(da.success, 0) << c.fen;
        EXPECT_EQ(da.value, db.value) << c.fen;
    }
}

// Every position of a material agrees with its own moves: a side wins
// exactly when some move leaves the opponent lost, and draws when no move
// wins but one draws. The fifty-move rule only moves values between a win
// and a cursed win, so the sign is what is compared.
TEST_F(TablebaseProbe, ValuesAgreeWithTheMoves) {
    const char* const positions[] = {
        "8/8/1k6/5r2/8/8/R5K1/8 w - - 0 1",  "8/8/8/8/4K3/6r1/7k/6R1 b - - 0 1",
        "2K5/8/5k2/8/8/8/2r3R1/8 w - - 0 1", "8/8/8/8/2k5/8/4P3/4K3 b - - 0 1",
        "8/8/8/8/2k5/8/4P3/4K3 w - - 0 1",   "8/8/8/1K6/8/k7/6P1/8 w - - 0 1",
        "8/8/8/8/8/3k4/3P4/3K4 w - - 0 1",   "8/3k4/8/8/8/8/1P6/K7 b - - 0 1",
        "5k2/8/8/8/8/8/r7/4K2R w - - 0 1",   "8/8/1k6/8/8/2r5/8/1K4R1 b - - 0 1",
    };
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const char* fen : positions) {
        ChessBoard b = TestSupport::boardFromFen(fen);
        int success;
        const int v = TableBases::probeWdl(b, &success);
        ASSERT_NE(success, 0) << fen;
        int best = -2;
        const auto moves = TestSupport::legalMoves(b);
        for (ChessMove m : moves) {
            ChessMoveRec rec;
            b.makeMove(m, rec);
            const int child = TableBases::probeWdl(b, &success);
            b.unMakeMove(m, rec);
            if (success == 0) continue;  // promotion into a table not kept here
            best = std::max(best, -sign(child));
        }
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(sign(v), best) << fen;
    }
}

}  // namespace
