#pragma once

#include "search/move_order.h"
#include "smp/search_thread.h"

// A thread of the Lazy SMP mode: every thread searches the whole root list
// on its own; they share only the transposition table.
class ChessSearchThreadLazy : public ChessSearchThread {
public:
    ChessSearchThreadLazy(int index, ChessSearchThreadList* list, ChessEngine* engine)
        : ChessSearchThread(index, list, engine, 1) {}
    ~ChessSearchThreadLazy() override { stopAndJoin(); }

    void func() override;
    bool isAvailable(ChessSearchThread*) override { return true; }
    void runMain() { mainLoop(); }
    void runChild();

    ChessMoveOrder rootMoveOrder;

protected:
    void runSearchRequest() override;
};
