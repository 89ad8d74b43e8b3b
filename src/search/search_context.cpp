/*
 * Adds up per-thread counters for the whole search and picks the next iteration depth for a Lazy
 * SMP thread. The relaxed loads take no lock, so totals read during a search may mix slightly
 * different moments. The depth choice rests on the same kind of passing view.
 */
#include "search/search_context.h"

#include <algorithm>
#include <cstring>
#include <new>

// calloc runs no constructor, so zeroed bytes must already form an empty ChessHistory.
ChessSearchWorker::ChessSearchWorker(int index)
    : index(index), history(static_cast<ChessHistory*>(std::calloc(1, sizeof(ChessHistory)))) {
    if (!history) throw std::bad_alloc();
}

void ChessSearchWorker::resetCounters() {
    nodes = 0;
    seldepth = 0;
    tbhits = 0;
    iterationDepth = 0;
    completedDepth = 0;
}

void ChessSearchWorker::clearOrderingTables() {
    if (historyUsed) history->clear();
    historyUsed = false;
}

uint64_t ChessSearchContext::totalNodes() const {
    uint64_t total = 0;
    for (const ChessSearchWorker* w : workers) total += w->nodes.load(std::memory_order_relaxed);
    return total;
}

uint64_t ChessSearchContext::totalTbHits() const {
    uint64_t total = 0;
    for (const ChessSearchWorker* w : workers) total += w->tbhits.load(std::memory_order_relaxed);
    return total;
}

int ChessSearchContext::maxSeldepth() const {
    int best = 0;
    for (const ChessSearchWorker* w : workers) best = std::max(best, w->seldepth.load(std::memory_order_relaxed));
    return best;
}

int spreadIteration(int next, int last, const ChessSearchWorker& self, const std::vector<ChessSearchWorker*>& workers) {
    int d = next;
    for (const ChessSearchWorker* w : workers)
        if (w != &self) d = std::max(d, w->completedDepth.load(std::memory_order_relaxed) + 1);
    for (; d < last; d++) {
        int busy = 0;
        for (const ChessSearchWorker* w : workers)
            busy += w != &self && w->iterationDepth.load(std::memory_order_relaxed) >= d;
        // With 4 threads, two others at d or deeper push this one on (4 < 4 fails), while one lets
        // it stay (2 < 4).
        if (2 * busy < int(workers.size())) break;
    }
    return std::min(d, last);
}
