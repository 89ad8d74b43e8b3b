// Agreement with an independent prober on real tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/board_helpers.h"
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_helpers.h"

namespace {

using TbTest::OracleRow;

// Checks every row whose material is in `materials` (table names, either
// colour first; empty: every registered material); returns how many rows
// were checked.
int checkRows(const std::vector<OracleRow>& rows, const std::set<std::string>& materials = {}) {
    int checked = 0;
    for (const OracleRow& row : rows) {
        ChessBoard b = TestSupport::boardFromFen(row.fen);
        char name[40], mirrored[40];
        TableBases::prtStr(b, name, 0);
        TableBases::prtStr(b, mirrored, 1);
        if (materials.empty() ? !TbTest::hasTable(b) : !materials.count(name) && !materials.count(mirrored))
            continue;
        const uint64_t before = b.hashKey;
        int success = -5;
        const int wdl = TableBases::probeWdl(b, &success);
        EXPECT_NE(success, 0) << row.fen;
        EXPECT_EQ(wdl, row.wdl) << row.fen;
        success = -5;
        const int dtz = TableBases::probeDtz(b, &success);
        EXPECT_NE(success, 0) << row.fen;
        EXPECT_EQ(dtz, row.dtz) << row.fen;
        EXPECT_EQ(b.hashKey, before) << "board changed: " << row.fen;
        checked++;
    }
    return checked;
}

TEST(TablebaseOracle, EveryRowOfTheSharedTables) {
    const std::string dir = TbTest::sharedTables();
    if (dir.empty()) GTEST_SKIP() << "shared syzygy folder with oracle.tsv not found";
    const auto rows = TbTest::readOracle(dir + "/oracle.tsv");
    ASSERT_GT(rows.size(), 600u);
    TbTest::ScopedTables tables(dir);
    ASSERT_EQ(TableBases::TBnum_piece + TableBases::TBnum_pawn, 47);
    EXPECT_EQ(checkRows(rows), int(rows.size()));
}

// The tables kept with the tests, checked on their own: every capture and
// promotion from these materials leads to a material of the same set.
TEST(TablebaseOracle, RowsOfTheLocalTables) {
    const std::string dir = TbTest::sharedTables();
    if (dir.empty()) GTEST_SKIP() << "shared syzygy folder with oracle.tsv not found";
    TbTest::ScopedTables tables(TbTest::localTables());
    EXPECT_GT(checkRows(TbTest::readOracle(dir + "/oracle.tsv"), {"KQvK", "KRvK", "KPvK", "KNNvK", "KRvKR"}), 40);
}

}  // namespace
