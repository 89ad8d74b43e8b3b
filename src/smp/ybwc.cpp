#include "smp/ybwc.h"

#include "engine/engine.h"
#include "search/search.h"

void ChessSearchThreadYBWC::func() {
    if (index == 0)
        runMain();
    else
        runChild();
}

void ChessSearchThreadYBWC::runChild() {
    std::unique_lock<std::mutex> lock(mutex);
    wakeUp.wait(lock, [this] { return exitFlag.load(); });
}

void ChessSearchThreadYBWC::runSearchRequest() {
    for (ChessSearchThread* t : list->threads) {
        t->resetCounters();
        t->clearOrderingTables();
    }
    ChessMoveOrder root;
    if (!engine->search(root)) return;
    ChessSearch search(engine, this, engine->searchMode == ChessEngine::MODE_NODES || engine->strengthNodeLimit);
    search.startSearch(root);
    engine->notifyEndSearch(resultBest, resultPonder, resultDepth, list->maxSeldepth(), list->totalNodes(),
                            engine->elapsedMs());
}
