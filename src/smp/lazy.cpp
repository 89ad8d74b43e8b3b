#include "smp/lazy.h"

#include "engine/engine.h"
#include "search/search.h"

void ChessSearchThreadLazy::func() {
    if (index == 0)
        runMain();
    else
        runChild();
}

void ChessSearchThreadLazy::runChild() {
    std::unique_lock<std::mutex> lock(mutex);
    wakeUp.wait(lock, [this] { return exitFlag.load(); });
}

void ChessSearchThreadLazy::runSearchRequest() {
    if (!engine->search(rootMoveOrder)) return;
    resetCounters();
    clearOrderingTables();
    ChessSearch search(engine, this, engine->searchMode == ChessEngine::MODE_NODES || engine->strengthNodeLimit);
    search.startSearch(rootMoveOrder);
    engine->notifyEndSearch(resultBest, resultPonder, resultDepth, list->maxSeldepth(), list->totalNodes(),
                            engine->elapsedMs());
}
