#pragma once

#include <vector>

#include "search/move_order.h"
#include "smp/search_thread.h"

// A thread of the Lazy SMP mode: every thread searches the whole root list
// on its own; they share only the transposition table. At the end the
// threads' results vote on the move to play.
class ChessSearchThreadLazy : public ChessSearchThread {
public:
    ChessSearchThreadLazy(int index, ChessSearchThreadList& list) : ChessSearchThread(index, list) {}
    ~ChessSearchThreadLazy() override { stopAndJoin(); }

    void func() override;
    ChessSearchResult searchRoot(const ChessSearchPosition& position, ChessRootMoves& root,
                                 bool checkNodeLimit) override;

    struct Vote {
        ChessMove best;
        int score;
        int depth;
    };
    // Index of the thread whose move wins the vote: every thread adds
    // (score - m + 1) * depth to its move, m being the lowest score (at most
    // 0); the move with the largest total wins (on a tie, the earlier
    // thread's), and of the threads that chose it the deepest answers (on a
    // tie, the earlier), so that its score and line are the most complete.
    static int vote(const std::vector<Vote>& results);

private:
    // A helper's life: wait for a root, search it until stopped, repeat.
    void runHelper();
    // The main thread, once the answer is out: waits for every helper to
    // stop.
    void finishRequest() override;

    // What a helper searches: the main thread's root list and position.
    ChessRootMoves rootMoves;
    ChessSearchPosition position;
};
