#pragma once

#include "smp/search_thread.h"

// A thread of the YBWC mode: the threads cooperate on one tree.
class ChessSearchThreadYBWC : public ChessSearchThread {
public:
    ChessSearchThreadYBWC(int index, ChessSearchThreadList* list, ChessEngine* engine)
        : ChessSearchThread(index, list, engine, 0) {}
    ~ChessSearchThreadYBWC() override { stopAndJoin(); }

    void func() override;
    void runMain() { mainLoop(); }
    void runChild();

protected:
    void runSearchRequest() override;
};
