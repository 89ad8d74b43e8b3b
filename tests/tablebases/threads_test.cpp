// WDL probes from two threads at once, racing for the first preparation of
// every table (the thread sanitizer build checks the synchronisation).
#include <gtest/gtest.h>
#include <thread>

#include "support/board_helpers.h"
#include "tablebases/tablebases.h"
#include "tablebases/tb_helpers.h"

namespace {

struct Result {
    int value;
    int success;
};

// Each result is stored under its board's own index, whichever way the boards are walked, so a
// forward and a backward run compare element by element. With 5 boards, the first backward step
// probes and fills index 4. The probe gets a copy of the board, as the vector is const and read by
// both threads.
std::vector<Result> probeAll(const std::vector<ChessBoard>& boards, bool backwards) {
    std::vector<Result> results(boards.size());
    for (size_t n = 0; n < boards.size(); n++) {
        const size_t i = backwards ? boards.size() - 1 - n : n;
        ChessBoard b = boards[i];
        results[i].value = TableBases::probeWdl(b, &results[i].success);
    }
    return results;
}

TEST(TablebaseThreads, TwoThreadsProbeAtOnce) {
    const std::string shared = TbTest::sharedTables();
    const std::string dir = shared.empty() ? TbTest::localTables() : shared;
    std::vector<ChessBoard> boards;
    if (!shared.empty()) {
        for (const auto& row : TbTest::readOracle(shared + "/oracle.tsv"))
            boards.push_back(TestSupport::boardFromFen(row.fen));
    }
    for (const char* name : {"KQvK", "KRvK", "KPvK", "KRvKR", "KRvKB", "KPvKP"})
        for (const std::string& fen : TbTest::randomPositions(name, 100, 3)) boards.push_back(TestSupport::boardFromFen(fen));

    TbTest::ScopedTables tables(dir);
    const std::vector<Result> reference = probeAll(boards, false);

    // A rescan leaves every table unprepared again.
    TableBases::initTablebases(dir.c_str());
    std::vector<Result> first, second;
    std::thread a([&] { first = probeAll(boards, false); });
    // This thread begins with the KPvKP positions at the end while the other begins at the front,
    // so they reach the tables in different orders. Each thread writes only its own vector, and
    // both are read after the joins.
    std::thread b([&] { second = probeAll(boards, true); });
    a.join();
    b.join();

    int succeeded = 0;
    for (size_t i = 0; i < boards.size(); i++) {
        EXPECT_EQ(first[i].success, reference[i].success) << i;
        EXPECT_EQ(first[i].value, reference[i].value) << i;
        EXPECT_EQ(second[i].success, reference[i].success) << i;
        EXPECT_EQ(second[i].value, reference[i].value) << i;
        succeeded += reference[i].success != 0;
    }
    // Probes that all failed alike would pass the comparisons above, so over nine tenths must
    // succeed: of 600 boards, at least 541.
    EXPECT_GT(succeeded, int(boards.size()) * 9 / 10);
}

}  // namespace
