/*
 * Finds the tablebase folders, reads expected results from a tab-separated file, wraps the probe
 * calls and draws random test positions. The registered tables are shared state: a ScopedTables
 * object fills it and its destructor releases it, so probes and hasTable belong inside such an
 * object's lifetime. Positions pass between the helpers mostly as FEN strings, and each probe
 * builds its own board from one.
 */
#include "tablebases/tb_helpers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#include "board/fen.h"
#include "support/board_helpers.h"
#include "support/process.h"
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"

namespace TbTest {

std::string localTables() { return std::string(VELMOR_TEST_DATA) + "/syzygy"; }

std::string sharedTables() {
    const std::string shared = TestSupport::sharedDir();
    if (shared.empty()) return "";
    const std::string dir = shared + "/syzygy";
    // The folder counts as present only with oracle.tsv in it, so a caller given a non-empty path
    // can go straight on to read that file.
    return std::filesystem::exists(dir + "/oracle.tsv") ? dir : "";
}

std::vector<OracleRow> readOracle(const std::string& path) {
    std::vector<OracleRow> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        OracleRow row;
        std::string wdl, dtz;
        std::getline(fields, row.fen, '\t');
        std::getline(fields, wdl, '\t');
        std::getline(fields, dtz, '\t');
        // A row with too few fields leaves this string empty, and std::stoi then throws instead of
        // giving 0.
        row.wdl = std::stoi(wdl);
        row.dtz = std::stoi(dtz);
        rows.push_back(row);
    }
    return rows;
}

ScopedTables::ScopedTables(const std::string& pathList) {
    TestSupport::ensureTables();
    TableBases::initTablebases(pathList.c_str());
}

ScopedTables::~ScopedTables() { TableBases::release(); }

ProbeResult wdl(const std::string& fen) {
    ChessBoard b = TestSupport::boardFromFen(fen);
    ProbeResult r{};
    r.value = TableBases::probeWdl(b, &r.success);
    return r;
}

ProbeResult dtz(const std::string& fen) {
    ChessBoard b = TestSupport::boardFromFen(fen);
    ProbeResult r{};
    r.value = TableBases::probeDtz(b, &r.success);
    return r;
}

bool hasTable(const ChessBoard& board) {
    const uint64_t key = TableBases::materialKey(board);
    return TableBases::lookup(key) != nullptr ||
           key == (Zobrist::piece[KING][0] ^ Zobrist::piece[KING + 8][0]);
}

std::vector<std::string> randomPositions(const std::string& name, int count, unsigned seed) {
    TestSupport::ensureTables();
    std::mt19937 rng(seed);
    std::vector<std::string> fens;
    // The cap of 100 attempts per wanted position ends the loop when few attempts succeed, so the
    // list may be shorter than count.
    for (int attempt = 0; int(fens.size()) < count && attempt < 100 * count; attempt++) {
        const bool firstIsWhite = rng() & 1;
        char grid[64];
        std::fill(std::begin(grid), std::end(grid), 0);
        bool white = firstIsWhite, placed = true;
        for (char c : name) {
            // The letter v switches colour: for "KRvKB" with firstIsWhite false, the first group
            // is stored as k and r, the second as K and B.
            if (c == 'v') {
                white = !firstIsWhite;
                continue;
            }
            int sq, tries = 0;
            do {
                sq = int(rng() % 64);
            } while ((grid[sq] != 0 || (c == 'P' && (sq < 8 || sq >= 56))) && ++tries < 1000);
            if (grid[sq] != 0) placed = false;
            grid[sq] = white ? c : char(std::tolower(c));
        }
        if (!placed) continue;
        std::string fen = ChessFENParser::placementField(grid);
        fen += (rng() & 1) ? " w - - 0 1" : " b - - 0 1";
        ChessBoard b;
        b.clear();
        if (!ChessFENParser(b).set(fen)) continue;
        // If the side to move already attacks the enemy king, the opponent's last move left it in
        // check, which is illegal.
        if (b.isAttacked(b.kingSquare[~b.side], b.side)) continue;
        fens.push_back(fen);
    }
    return fens;
}

}  // namespace TbTest
