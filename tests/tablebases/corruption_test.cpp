// Damaged table files: truncated copies, broken headers and random bit flips
// must make probes fail (or at worst give wrong values), never crash or read
// outside the file. The files are read into exactly sized heap blocks here,
// so that a memory checker (the sanitizer build) sees any stray read.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#include "base/logger.h"
#include "support/board_helpers.h"
#include "support/process.h"
#include "tablebases/registry.h"
#include "tablebases/table_files.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_helpers.h"

namespace {

using TestSupport::TempDir;
namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Offsets in a table file, read from its pristine preparation: the first
// side with coded values (its pairs header, symbol patterns, index table,
// size table and data area) and the end of the last data area.
struct Layout {
    uint64_t header = 0, sympat = 0, index = 0, sizes = 0, data = 0, end = 0;
    uint64_t indexBytes = 0, sizeBytes = 0, dataBytes = 0;
};

Layout layoutOf(const uint8_t* base, const std::vector<const TableBases::PairsData*>& sides) {
    Layout l;
    bool first = true;
    for (const auto* p : sides) {
        if (!p || p->idxbits == 0) continue;
        const uint64_t dataBytes = uint64_t(p->realBlocks) << p->blocksize;
        l.end = std::max(l.end, uint64_t(p->data - base) + dataBytes);
        if (!first) continue;
        first = false;
        l.sympat = uint64_t(p->sympat - base);
        l.header = l.sympat - 12 - 2 * uint64_t(p->maxLen - p->minLen + 1);
        l.index = uint64_t(p->indextable - base);
        l.sizes = uint64_t(p->sizetable - base);
        l.data = uint64_t(p->data - base);
        l.indexBytes = 6 * p->indexEntries;
        l.sizeBytes = 2 * uint64_t(p->sizeEntries);
        l.dataBytes = dataBytes;
    }
    return l;
}

// The layout of name + suffix in the folder of the local tables.
Layout layoutOfTable(const std::string& name, const std::string& suffix, const std::string& samplePosition) {
    TbTest::ScopedTables tables(TbTest::localTables());
    ChessBoard b = TestSupport::boardFromFen(samplePosition);
    const uint64_t key = TableBases::materialKey(b);
    TableBases::TBEntry* entry = TableBases::lookup(key);
    EXPECT_NE(entry, nullptr) << name;
    if (!entry) return {};
    char fileName[40];
    TableBases::prtStr(b, fileName, key != entry->key);
    EXPECT_EQ(name, fileName);
    std::vector<const TableBases::PairsData*> sides;
    Layout layout;
    if (suffix == ".rtbw") {
        EXPECT_TRUE(TableBases::prepareEntry(entry, b, key));
        if (entry->hasPawns) {
            for (const auto& f : static_cast<TableBases::TBEntry_pawn*>(entry)->file)
                sides.insert(sides.end(), {f.precomp[0], f.precomp[1]});
        } else {
            const auto* e = static_cast<TableBases::TBEntry_piece*>(entry);
            sides = {e->precomp[0], e->precomp[1]};
        }
        layout = layoutOf(entry->data, sides);
    } else {
        TableBases::DTZEntry* dtz = TableBases::loadDtzTable(entry, fileName);
        EXPECT_NE(dtz, nullptr);
        if (!dtz) return {};
        if (dtz->hasPawns) {
            for (const auto& f : static_cast<TableBases::DTZEntry_pawn*>(dtz)->file) sides.push_back(f.precomp);
        } else {
            sides = {static_cast<TableBases::DTZEntry_piece*>(dtz)->precomp};
        }
        layout = layoutOf(dtz->data, sides);
        TableBases::freeDtzEntry(dtz);
    }
    EXPECT_GT(layout.data, 0u) << name << suffix << " has no coded side";
    return layout;
}

// A folder with copies of the local tables, table files read into the heap
// and the log written to a file of its own, for the lifetime of the object.
class DamagedTables {
public:
    DamagedTables() {
        for (const auto& f : fs::directory_iterator(TbTest::localTables()))
            fs::copy_file(f.path(), dir.file(f.path().filename().string()));
        TableBases::heapCopiesForTesting = true;
        Logger::gLog.openFile(dir.file("log.txt"));
    }
    ~DamagedTables() {
        TableBases::release();
        TableBases::heapCopiesForTesting = false;
        Logger::gLog.closeFile();
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    void scan() { TableBases::initTablebases(dir.path().c_str()); }
    // Replaces one table file with the given bytes and scans the folder.
    void install(const std::string& name, const std::string& bytes) {
        writeFile(file(name), bytes);
        scan();
    }
    std::string log() {
        Logger::gLog.flush();
        return readFile(dir.file("log.txt"));
    }

private:
    TempDir dir;
};

struct Outcome {
    int wdlTableFailures = 0;
    int dtzFailures = 0;
    int probes = 0;
};

// Probes every position: WDL of the table alone, WDL and DTZ. Values that
// come back must be in range; the board must come back unchanged.
Outcome probeAll(const std::vector<std::string>& fens) {
    Outcome o;
    for (const std::string& fen : fens) {
        ChessBoard b = TestSupport::boardFromFen(fen);
        const uint64_t key = b.hashKey;
        int success = 1;
        int v = TableBases::probeWdlTable(b, &success);
        if (success == 0) {
            o.wdlTableFailures++;
        } else {
            EXPECT_TRUE(v >= -2 && v <= 2) << fen;
        }
        v = TableBases::probeWdl(b, &success);
        if (success != 0) {
            EXPECT_TRUE(v >= -2 && v <= 2) << fen;
        }
        v = TableBases::probeDtz(b, &success);
        if (success == 0) o.dtzFailures++;
        EXPECT_EQ(b.hashKey, key) << fen;
        o.probes++;
    }
    return o;
}

struct Damage {
    const char* label;
    std::function<void(std::string&, const Layout&)> apply;
};

// Damage that every usable reader must notice at preparation.
const Damage refusedDamage[] = {
    {"magic", [](std::string& f, const Layout&) { f[0] ^= 0x10; }},
    {"truncated after the magic", [](std::string& f, const Layout&) { f.resize(4); }},
    {"truncated after the flags", [](std::string& f, const Layout&) { f.resize(5); }},
    {"truncated in the piece order", [](std::string& f, const Layout&) { f.resize(7); }},
    {"truncated in the pairs header", [](std::string& f, const Layout& l) { f.resize(l.header + 11); }},
    {"truncated in the symbols", [](std::string& f, const Layout& l) { f.resize(l.sympat + 2); }},
    {"truncated in the index table", [](std::string& f, const Layout& l) { f.resize(l.index + l.indexBytes / 2); }},
    {"truncated in the size table", [](std::string& f, const Layout& l) { f.resize(l.sizes + 1); }},
    {"truncated in the data", [](std::string& f, const Layout& l) { f.resize(l.data + l.dataBytes / 2); }},
    {"last data byte cut", [](std::string& f, const Layout& l) { f.resize(l.end - 1); }},
    {"pawn flag flipped", [](std::string& f, const Layout&) { f[4] ^= 2; }},
    {"invalid piece code", [](std::string& f, const Layout&) { f[6] = char(0x77); }},
    {"group order out of range", [](std::string& f, const Layout&) { f[5] = char(0xEE); }},
    {"code length 0", [](std::string& f, const Layout& l) { f[l.header + 9] = 0; }},
    {"code length 40", [](std::string& f, const Layout& l) { f[l.header + 8] = 40; }},
    {"block size 2^40", [](std::string& f, const Layout& l) { f[l.header + 1] = 40; }},
    {"no index bits", [](std::string& f, const Layout& l) { f[l.header + 2] = 0; }},
    {"huge block count", [](std::string& f, const Layout& l) { f[l.header + 7] = char(0x7F); }},
    {"symbol count 65535", [](std::string& f, const Layout& l) {
         const int h = f[l.header + 8] - f[l.header + 9] + 1;
         f[l.header + 10 + 2 * h] = char(0xFF);
         f[l.header + 11 + 2 * h] = char(0xFF);
     }},
    {"symbol pair cycle", [](std::string& f, const Layout& l) {
         // Symbol 0 made its own left and right child.
         f[l.sympat] = 0;
         f[l.sympat + 1] = 0;
         f[l.sympat + 2] = 0;
     }},
};

// Damage that leaves the file parseable: probes may fail or give wrong
// values, but stay inside the file.
const Damage decodedDamage[] = {
    {"block numbers past the end", [](std::string& f, const Layout& l) {
         for (uint64_t i = 0; i < l.indexBytes; i += 6)
             for (int k = 0; k < 4; k++) f[l.index + i + k] = char(0xFF);
     }},
    {"block offsets at the limit", [](std::string& f, const Layout& l) {
         for (uint64_t i = 0; i < l.indexBytes; i += 6) f[l.index + i + 4] = f[l.index + i + 5] = char(0xFF);
     }},
    {"size table zeroed", [](std::string& f, const Layout& l) {
         for (uint64_t i = 0; i < l.sizeBytes; i++) f[l.sizes + i] = 0;
     }},
    {"size table full", [](std::string& f, const Layout& l) {
         for (uint64_t i = 0; i < l.sizeBytes; i++) f[l.sizes + i] = char(0xFF);
     }},
    {"data ones", [](std::string& f, const Layout& l) {
         for (uint64_t i = 0; i < l.dataBytes; i++) f[l.data + i] = char(0xFF);
     }},
    {"data zeros", [](std::string& f, const Layout& l) {
         for (uint64_t i = 0; i < l.dataBytes; i++) f[l.data + i] = 0;
     }},
    {"symbol patterns scrambled", [](std::string& f, const Layout& l) {
         std::mt19937 rng(5);
         for (uint64_t i = l.sympat; i < l.index && i < l.sympat + 300; i++) f[i] = char(rng());
     }},
};

struct Target {
    const char* name;
    const char* suffix;
    const char* sample;  // a position of the material, colours as named
};

const Target targets[] = {
    {"KPvK", ".rtbw", "8/8/8/8/2k5/8/4P3/4K3 w - - 0 1"},
    {"KPvK", ".rtbz", "8/8/8/8/2k5/8/4P3/4K3 w - - 0 1"},
    {"KRvKR", ".rtbw", "8/8/1k6/5r2/8/8/R5K1/8 w - - 0 1"},
    {"KRvK", ".rtbz", "8/4k3/8/8/3R4/8/7K/8 w - - 0 1"},
    {"KPvKP", ".rtbw", "8/8/2p5/8/2k5/8/4P3/4K3 w - - 0 1"},
};

TEST(TablebaseCorruption, DamagedHeadersAndTruncationsAreRefused) {
    for (const Target& t : targets) {
        const Layout layout = layoutOfTable(t.name, t.suffix, t.sample);
        ASSERT_GT(layout.data, 0u);
        const std::string pristine = readFile(TbTest::localTables() + "/" + t.name + t.suffix);
        const auto fens = TbTest::randomPositions(t.name, 150, 11);
        for (const Damage& d : refusedDamage) {
            SCOPED_TRACE(std::string(t.name) + t.suffix + ": " + d.label);
            DamagedTables tables;
            std::string bytes = pristine;
            d.apply(bytes, layout);
            tables.install(std::string(t.name) + t.suffix, bytes);
            const Outcome o = probeAll(fens);
            if (std::string(t.suffix) == ".rtbw") {
                EXPECT_EQ(o.wdlTableFailures, o.probes);
            } else {
                EXPECT_GT(o.dtzFailures, 0);
                // The slot of the material keeps no table.
                ChessBoard b = TestSupport::boardFromFen(t.sample);
                const uint64_t key = TableBases::materialKey(b);
                for (const auto& slot : TableBases::DTZ_table) {
                    if (slot.key1 == key || slot.key2 == key) {
                        EXPECT_EQ(slot.entry, nullptr);
                    }
                }
            }
            EXPECT_NE(tables.log().find("Corrupted table."), std::string::npos);
        }
    }
}

TEST(TablebaseCorruption, DamagedCodesStayInsideTheFile) {
    for (const Target& t : targets) {
        const Layout layout = layoutOfTable(t.name, t.suffix, t.sample);
        ASSERT_GT(layout.data, 0u);
        const std::string pristine = readFile(TbTest::localTables() + "/" + t.name + t.suffix);
        const auto fens = TbTest::randomPositions(t.name, 150, 12);
        for (const Damage& d : decodedDamage) {
            SCOPED_TRACE(std::string(t.name) + t.suffix + ": " + d.label);
            DamagedTables tables;
            std::string bytes = pristine;
            d.apply(bytes, layout);
            tables.install(std::string(t.name) + t.suffix, bytes);
            const Outcome o = probeAll(fens);
            EXPECT_EQ(o.probes, 150);
        }
        // Block numbers past the end are noticed by every probe that
        // decodes (positions with all values single-valued aside).
        DamagedTables tables;
        std::string bytes = pristine;
        decodedDamage[0].apply(bytes, layout);
        tables.install(std::string(t.name) + t.suffix, bytes);
        const Outcome o = probeAll(fens);
        EXPECT_GT(std::string(t.suffix) == ".rtbw" ? o.wdlTableFailures : o.dtzFailures, 0) << t.name << t.suffix;
    }
}

TEST(TablebaseCorruption, RandomByteFlips) {
    std::mt19937 rng(2024);
    for (const Target& t : targets) {
        const std::string pristine = readFile(TbTest::localTables() + "/" + t.name + t.suffix);
        const auto fens = TbTest::randomPositions(t.name, 60, 13);
        for (int round = 0; round < 12; round++) {
            SCOPED_TRACE(std::string(t.name) + t.suffix + " round " + std::to_string(round));
            DamagedTables tables;
            std::string bytes = pristine;
            // Early rounds hit the headers, later ones anywhere.
            const uint64_t range = round < 6 ? std::min<uint64_t>(bytes.size(), 256) : bytes.size();
            for (int k = 1 + round % 4; k > 0; k--) bytes[rng() % range] ^= char(1 << (rng() % 8));
            tables.install(std::string(t.name) + t.suffix, bytes);
            EXPECT_EQ(probeAll(fens).probes, 60);
        }
    }
}

// An empty file cannot be mapped: the table is reported as damaged (it is
// there, but holds nothing) and not used.
TEST(TablebaseCorruption, EmptyFile) {
    DamagedTables tables;
    writeFile(tables.file("KRvK.rtbw"), "");
    tables.scan();
    EXPECT_EQ(TbTest::wdl("8/4k3/8/8/3R4/8/7K/8 b - - 0 1").success, 0);
    EXPECT_NE(tables.log().find("Corrupted table. KRvK.rtbw is empty; not used."), std::string::npos);
}

// Occurrences of text in the log.
int countIn(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

// A file must be exactly as long as its headers describe: its areas, padded
// to 64 bytes, and 16 bytes more. Cut inside those last bytes, emptied or
// lengthened, a table is reported once, naming the file and both sizes, and
// no probe reads it, however often it is asked (also after its DTZ cache
// slot has been reused).
TEST(TablebaseCorruption, FileSizeMustMatchItsHeaders) {
    const struct {
        const char* label;
        std::function<void(std::string&, const Layout&)> apply;
    } damages[] = {
        {"last byte cut", [](std::string& f, const Layout&) { f.pop_back(); }},
        {"cut in the last 16 bytes", [](std::string& f, const Layout&) { f.resize(f.size() - 8); }},
        {"cut after the last data area", [](std::string& f, const Layout& l) { f.resize(l.end); }},
        {"one byte appended", [](std::string& f, const Layout&) { f += '\0'; }},
        {"64 bytes appended", [](std::string& f, const Layout&) { f += std::string(64, '\x55'); }},
        {"emptied", [](std::string& f, const Layout&) { f.clear(); }},
    };
    // Beside the usual targets a table with 32-byte blocks, whose last data
    // area ends before the padding.
    std::vector<Target> sized(std::begin(targets), std::end(targets));
    sized.push_back({"KNNvK", ".rtbw", "k7/2NN4/1K6/8/8/8/8/8 b - - 0 1"});
    for (const Target& t : sized) {
        const Layout layout = layoutOfTable(t.name, t.suffix, t.sample);
        ASSERT_GT(layout.data, 0u);
        const std::string file = std::string(t.name) + t.suffix;
        const std::string pristine = readFile(TbTest::localTables() + "/" + file);
        // The rule holds for the intact file.
        ASSERT_EQ(pristine.size(), ((layout.end + 63) & ~uint64_t(63)) + 16) << file;
        const auto fens = TbTest::randomPositions(t.name, 60, 14);
        for (const auto& d : damages) {
            SCOPED_TRACE(file + ": " + d.label);
            DamagedTables tables;
            std::string bytes = pristine;
            d.apply(bytes, layout);
            tables.install(file, bytes);
            for (int round = 0; round < 3; round++) {
                const Outcome o = probeAll(fens);
                if (std::string(t.suffix) == ".rtbw") {
                    EXPECT_EQ(o.wdlTableFailures, o.probes);
                } else {
                    EXPECT_GT(o.dtzFailures, 0);
                }
                // Every slot of the DTZ cache taken by other tables: the
                // damaged one is looked up afresh.
                for (auto& slot : TableBases::DTZ_table) {
                    TableBases::freeDtzEntry(slot.entry);
                    slot = TableBases::DTZTableEntry{};
                }
            }
            const std::string report =
                bytes.empty() ? "Corrupted table. " + file + " is empty; not used."
                              : "Corrupted table. " + file + ": " + std::to_string(bytes.size()) +
                                    " bytes, its header describes " + std::to_string(pristine.size()) + "; not used.";
            const std::string log = tables.log();
            EXPECT_EQ(countIn(log, report), 1) << log;
            EXPECT_EQ(countIn(log, "Corrupted table."), 1) << log;
        }
    }
}

}  // namespace
