// WDL probe speed over the positions of the tablebase oracle file. The first
// probe of every table (mapping and preparing it) is made before timing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "tablebases/tablebases.h"

int main(int argc, char* argv[]) {
    const char* env = std::getenv("VELMOR_SHARED");
    const std::string dir = (argc > 1) ? argv[1] : std::string(env && *env ? env : VELMOR_SHARED_DEFAULT) + "/syzygy";
    BitBoards::init();

    std::vector<ChessBoard> boards;
    std::ifstream in(dir + "/oracle.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        ChessBoard b;
        b.clear();
        if (ChessFENParser(b).set(line.substr(0, line.find('\t')))) boards.push_back(b);
    }
    TableBases::initTablebases(dir.c_str());
    if (boards.empty() || TableBases::TBlargest == 0) {
        std::printf("no positions or no tables in %s\n", dir.c_str());
        return 1;
    }

    // Warm-up: prepares every table the positions and their captures use.
    int success, failed = 0;
    for (ChessBoard& b : boards) {
        TableBases::probeWdl(b, &success);
        failed += success == 0;
    }

    using Clock = std::chrono::steady_clock;
    long long probes = 0, checksum = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        for (ChessBoard& b : boards) checksum += TableBases::probeWdl(b, &success);
        probes += long(boards.size());
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 2.0);

    std::printf("positions        : %zu (%d failed)\n", boards.size(), failed);
    std::printf("WDL probes       : %lld in %.2f s (checksum %lld)\n", probes, seconds, checksum);
    std::printf("WDL probes per s : %.0f\n", double(probes) / seconds);
    TableBases::release();
    return 0;
}
