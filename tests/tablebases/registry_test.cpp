// Scanning directory lists, registering tables under their material keys,
// and releasing everything on a rescan.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "support/board_helpers.h"
#include "support/process.h"
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_helpers.h"

namespace {

using TestSupport::TempDir;

int registered() { return TableBases::TBnum_piece + TableBases::TBnum_pawn; }

void copyTable(const std::string& name, const std::string& toDir) {
    for (const char* suffix : {".rtbw", ".rtbz"})
        std::filesystem::copy_file(TbTest::localTables() + "/" + name + suffix, toDir + "/" + name + suffix);
}

// Hash slots that point to an entry.
int slotsOf(const TableBases::TBEntry* entry) {
    int n = 0;
    for (const auto& bucket : TableBases::TB_hash)
        for (const auto& slot : bucket) n += slot.ptr == entry;
    return n;
}

// Whether the process has a mapping of a file whose name ends with `name`.
bool isMapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

TEST(TablebaseRegistry, NoTablesForEmptyPathLists) {
    for (const char* list : {"<empty>", ""}) {
        TbTest::ScopedTables tables(list);
        EXPECT_EQ(registered(), 0) << list;
        EXPECT_EQ(TableBases::TBlargest, 0) << list;
        EXPECT_TRUE(TableBases::paths.empty()) << list;
    }
}

TEST(TablebaseRegistry, RegistersTheLocalTables) {
    TbTest::ScopedTables tables(TbTest::localTables());
    // KQvK KRvK KBvK KNvK KPvK KNNvK KRvKR KRvKB KPvKP.
    EXPECT_EQ(TableBases::TBnum_piece, 7);
    EXPECT_EQ(TableBases::TBnum_pawn, 2);
    EXPECT_EQ(TableBases::TBlargest, 4);
    // Registered, not yet prepared: nothing is mapped before a probe.
    for (int i = 0; i < TableBases::TBnum_piece; i++) EXPECT_EQ(TableBases::TB_piece[i].data, nullptr);
}

// Only the second of two directories holds the table; empty pieces of the
// list and a seven-piece file do no harm.
TEST(TablebaseRegistry, SecondDirectoryOfTheList) {
    TempDir a, b;
    copyTable("KQvK", b.path());
    b.write("KQRBNPvK.rtbw", "seven pieces are never looked for");
    for (const std::string& list : {a.path() + ";" + b.path(), ";" + a.path() + ";;" + b.path() + ";"}) {
        TbTest::ScopedTables tables(list);
        EXPECT_EQ(registered(), 1) << list;
        EXPECT_EQ(TableBases::TBlargest, 3);
        // One entry under both keys: the queen may be White's or Black's.
        const ChessBoard white = TestSupport::boardFromFen("8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1");
        const ChessBoard black = TestSupport::boardFromFen("q3k3/8/8/8/8/2K5/8/8 w - - 0 1");
        const TableBases::TBEntry* entry = TableBases::lookup(TableBases::materialKey(white));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(TableBases::lookup(TableBases::materialKey(black)), entry);
        EXPECT_EQ(slotsOf(entry), 2);
        EXPECT_FALSE(entry->symmetric);
        // Probing finds the file in the second directory.
        EXPECT_EQ(TbTest::wdl("8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1").value, 2);
        EXPECT_EQ(TbTest::wdl("q3k3/8/8/8/8/2K5/8/8 b - - 0 1").value, 2);
    }
}

// Three unique pieces lead the index when the material has them, else the kings.
TEST(TablebaseRegistry, EncodingTypes) {
    TbTest::ScopedTables tables(TbTest::localTables());
    const struct {
        const char* fen;
        int encType;
    } cases[] = {{"8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1", 0}, {"8/8/1k6/5r2/8/8/R5K1/8 w - - 0 1", 0},
                 {"8/8/3k4/8/8/3K4/8/5NN1 w - - 0 1", 2}};
    for (const auto& c : cases) {
        const ChessBoard b = TestSupport::boardFromFen(c.fen);
        const auto* entry = static_cast<const TableBases::TBEntry_piece*>(TableBases::lookup(TableBases::materialKey(b)));
        ASSERT_NE(entry, nullptr) << c.fen;
        EXPECT_EQ(entry->encType, c.encType) << c.fen;
    }
}

TEST(TablebaseRegistry, SymmetricMaterialHasOneSlot) {
    TbTest::ScopedTables tables(TbTest::localTables());
    const ChessBoard b = TestSupport::boardFromFen("8/8/1k6/5r2/8/8/R5K1/8 w - - 0 1");
    const TableBases::TBEntry* entry = TableBases::lookup(TableBases::materialKey(b));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->symmetric);
    EXPECT_EQ(TableBases::materialKey(b), TableBases::materialKey(b, true));
    EXPECT_EQ(slotsOf(entry), 1);
}

TEST(TablebaseRegistry, TableNamesOfPositions) {
    TestSupport::ensureTables();
    const struct {
        const char* fen;
        const char* name;
        const char* mirrored;
    } cases[] = {
        {"8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1", "KQvK", "KvKQ"},
        {"8/8/1k6/5r2/8/8/R5K1/8 b - - 0 1", "KRvKR", "KRvKR"},
        {"8/2p5/8/4r3/8/1N2Kq2/8/3k4 w - - 0 1", "KNvKQRP", "KQRPvKN"},
    };
    for (const auto& c : cases) {
        const ChessBoard b = TestSupport::boardFromFen(c.fen);
        char name[40];
        TableBases::prtStr(b, name, 0);
        EXPECT_STREQ(name, c.name);
        TableBases::prtStr(b, name, 1);
        EXPECT_STREQ(name, c.mirrored);
    }
}

// A rescan unmaps the files and frees the decoding data of the previous
// scan, WDL entries and cached DTZ tables alike.
TEST(TablebaseRegistry, RescanReleasesEverything) {
    TempDir dir;
    copyTable("KRvK", dir.path());
    copyTable("KQvK", dir.path());
    TbTest::ScopedTables tables(dir.path());
    const auto d = TbTest::dtz("8/4k3/8/8/3R4/8/7K/8 w - - 0 1");
    ASSERT_NE(d.success, 0);
    EXPECT_TRUE(isMapped("/KRvK.rtbw"));
    EXPECT_TRUE(isMapped("/KRvK.rtbz"));
    ASSERT_NE(TableBases::DTZ_table[0].entry, nullptr);

    // Rescan of the same folder: registered again, nothing prepared.
    TableBases::initTablebases(dir.path().c_str());
    EXPECT_EQ(registered(), 2);
    EXPECT_FALSE(isMapped("/KRvK.rtbw"));
    EXPECT_FALSE(isMapped("/KRvK.rtbz"));
    EXPECT_EQ(TableBases::DTZ_table[0].entry, nullptr);
    EXPECT_EQ(TbTest::wdl("8/4k3/8/8/4R3/8/7K/8 b - - 0 1").value, -2);
    EXPECT_TRUE(isMapped("/KRvK.rtbw"));

    TableBases::initTablebases("<empty>");
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(TableBases::TBlargest, 0);
    EXPECT_FALSE(isMapped("/KRvK.rtbw"));
    EXPECT_EQ(TbTest::wdl("8/4k3/8/8/4R3/8/7K/8 b - - 0 1").success, 0);
}

// A table whose file disappears after the scan fails once and is then no
// longer found; the WDL file is what registers a table.
TEST(TablebaseRegistry, MissingFilesFailTheProbe) {
    TempDir dir;
    copyTable("KRvK", dir.path());
    copyTable("KQvK", dir.path());
    std::filesystem::remove(dir.file("KQvK.rtbz"));
    TbTest::ScopedTables tables(dir.path());
    ASSERT_EQ(registered(), 2);
    std::filesystem::remove(dir.file("KRvK.rtbw"));
    EXPECT_EQ(TbTest::wdl("8/4k3/8/8/4R3/8/7K/8 b - - 0 1").success, 0);
    const ChessBoard b = TestSupport::boardFromFen("8/4k3/8/8/4R3/8/7K/8 b - - 0 1");
    EXPECT_EQ(TableBases::lookup(TableBases::materialKey(b)), nullptr);
    // KQvK: WDL available, DTZ missing.
    EXPECT_EQ(TbTest::wdl("8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1").value, 2);
    EXPECT_EQ(TbTest::dtz("8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1").success, 0);
    EXPECT_EQ(TbTest::dtz("8/8/8/8/8/2k5/8/1Q2K3 w - - 0 1").success, 0);
}

}  // namespace
