#pragma once

#include <string>
#include <vector>

#include "board/board.h"

namespace TbTest {

// Folder of the small tables kept with the tests.
std::string localTables();
// Folder of the complete shared tables, or "" when absent.
std::string sharedTables();

struct OracleRow {
    std::string fen;
    int wdl;
    int dtz;
};
// Rows of a tab-separated "FEN WDL DTZ" file with a header line.
std::vector<OracleRow> readOracle(const std::string& path);

// Registers the tables of a path list for the lifetime of the object.
class ScopedTables {
public:
    explicit ScopedTables(const std::string& pathList);
    ~ScopedTables();
    ScopedTables(const ScopedTables&) = delete;
    ScopedTables& operator=(const ScopedTables&) = delete;
};

struct ProbeResult {
    int value;
    int success;
};
ProbeResult wdl(const std::string& fen);
ProbeResult dtz(const std::string& fen);

// Whether the board's material has a registered table (or is king against king).
bool hasTable(const ChessBoard& board);

// Legal positions with the material of a table name ("KRPvKR"), the named
// colours assigned to White and Black at random and either side to move.
std::vector<std::string> randomPositions(const std::string& name, int count, unsigned seed);

}  // namespace TbTest
