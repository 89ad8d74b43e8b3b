// Speed of the static evaluation: full evaluations per second over a fixed
// set of positions, once with the pawn table answering (the same table and
// pawn keys reused) and once with every pawn probe missing (a fresh pawn key
// for every evaluation), and of the network, refreshed and incremental.
// Also times the one-off start-up work.
//
// Usage: eval_bench [evaluations per mode, default 3000000]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/bitboards.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "eval/kpk_bitbase.h"
#include "eval/nnue.h"
#include "search/search_params.h"
#include "movegen/movegen.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2r2rk1/1b2qppp/p3pn2/1pn5/3N4/P1N1P3/1PQ1BPPP/3R1RK1 b - - 0 15",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 b - - 0 12",
    "2kr3r/pp1q1ppp/2n1b3/3p4/3P4/2PB1N2/P4PPP/R2Q1RK1 w - - 3 16",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/pp3ppp/4p3/8/2r5/P3P3/1P3PPP/3R2K1 w - - 0 28",
    "8/5pk1/6p1/3P4/1p6/1P4P1/5PK1/8 b - - 0 40",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/3n4/8/8/8/2BB4/4K3 w - - 0 1",
    "8/8/8/4p3/4k3/8/4K3/8 w - - 0 1",
    "5rk1/5ppp/8/8/8/8/5PPP/2R3K1 b - - 0 30",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8",
    "3r2k1/5ppp/8/8/8/2B5/5PPP/6K1 w - - 0 35",
};
constexpr int POSITION_COUNT = int(sizeof positions / sizeof positions[0]);

}  // namespace

int main(int argc, char** argv) {
    const long evaluations = argc > 1 ? std::atol(argv[1]) : 3000000;
    if (evaluations <= 0) {
        std::fprintf(stderr, "usage: eval_bench [evaluations per mode]\n");
        return 1;
    }
    BitBoards::init();

    Clock::time_point start = Clock::now();
    BitBases::init();
    std::printf("KPK bitbase computed in %.2f ms\n", msSince(start));

    start = Clock::now();
    ChessEval eval;
    eval.initEvalData(false);
    std::printf("Evaluation parameters set up in %.3f ms\n", msSince(start));

    start = Clock::now();
    auto table = std::make_unique<ChessPawnHashTable>();
    std::printf("Pawn table (%zu KB) created in %.3f ms\n", ChessPawnHashTable::SIZE_KB, msSince(start));

    std::vector<ChessBoard> boards(POSITION_COUNT);
    for (int i = 0; i < POSITION_COUNT; i++) {
        boards[i].clear();
        if (!ChessFENParser(boards[i]).set(positions[i])) {
            std::fprintf(stderr, "bad position %s\n", positions[i]);
            return 1;
        }
    }
    std::printf("%d positions, %ld full evaluations per mode\n", POSITION_COUNT, evaluations);

    long long checksum = 0;
    // Warm-up: fills the pawn table for the first mode.
    for (int i = 0; i < POSITION_COUNT; i++) checksum += eval.evaluateFull(boards[i], *table);

    start = Clock::now();
    for (long n = 0; n < evaluations; n++) checksum += eval.evaluateFull(boards[n % POSITION_COUNT], *table);
    const double hitMs = msSince(start);

    // Every evaluation gets a pawn key never seen before (odd multiples of a
    // large constant; boards without pawns keep 0 and never probe), so the pawn structure is computed each time.
    const std::vector<ChessBoard> originals = boards;
    start = Clock::now();
    for (long n = 0; n < evaluations; n++) {
        const int i = int(n % POSITION_COUNT);
        ChessBoard& board = boards[i];
        if (board.pawnHashKey) board.pawnHashKey = originals[i].pawnHashKey ^ (uint64_t(n + 1) * 0x9E3779B97F4A7C15ULL);
        checksum += eval.evaluateFull(board, *table);
    }
    const double missMs = msSince(start);

    // The network: from scratch (both accumulators refreshed, then the
    // output), and incrementally (a move made, the accumulators updated from
    // the parent's, the output, the move taken back), beside the moves alone.
    const ChessNetwork& net = ChessNetwork::builtIn();
    start = Clock::now();
    for (long n = 0; n < evaluations; n++) checksum += net.evaluate(originals[n % POSITION_COUNT]);
    const double refreshMs = msSince(start);

    std::vector<std::vector<ChessMove>> moves(POSITION_COUNT);
    for (int i = 0; i < POSITION_COUNT; i++) {
        ChessMoveSortList list;
        const int count = MoveGen::generateLegalMoves(originals[i], list, originals[i].inCheck());
        for (int k = 0; k < count; k++) moves[i].push_back(list.entries[k].move);
    }
    auto playMoves = [&](bool withNetwork) {
        ChessNetworkStack stack;
        long done = 0;
        const auto begin = Clock::now();
        for (int i = 0; done < evaluations; i = (i + 1) % POSITION_COUNT) {
            ChessBoard board = originals[i];
            stack.reset(net, board, SearchParams::NetworkRefreshDistance);
            for (const ChessMove m : moves[i]) {
                ChessMoveRec rec;
                if (withNetwork) stack.push(m, board.side);
                board.makeMove(m, rec);
                if (withNetwork) {
                    checksum += stack.evaluate(board);
                    stack.pop();
                } else {
                    checksum += int(board.hashKey & 1);
                }
                board.unMakeMove(m, rec);
                done++;
            }
        }
        return std::pair(msSince(begin), done);
    };
    const auto [movesMs, movesDone] = playMoves(false);
    const auto [incrementalMs, incrementalDone] = playMoves(true);

    std::printf("with pawn-table hits:    %10.0f evaluations/s (%.1f ns each)\n", evaluations / (hitMs / 1000.0),
                hitMs * 1e6 / double(evaluations));
    std::printf("without pawn-table hits: %10.0f evaluations/s (%.1f ns each)\n", evaluations / (missMs / 1000.0),
                missMs * 1e6 / double(evaluations));
    std::printf("network, refreshed:      %10.0f evaluations/s (%.1f ns each)\n", evaluations / (refreshMs / 1000.0),
                refreshMs * 1e6 / double(evaluations));
    const double updateNs = (incrementalMs / double(incrementalDone) - movesMs / double(movesDone)) * 1e6;
    std::printf("network, incremental:    %10.0f evaluations/s (%.1f ns each, the move and its undo not counted)\n",
                1e9 / updateNs, updateNs);
    std::printf("checksum %lld\n", checksum);
    return 0;
}
