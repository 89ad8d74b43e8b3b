#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "search/history.h"

// The staged move picker of one node.
//
// Out of check: the table move, the noisy moves (captures and queen
// promotions) that do not lose material by exchange, ordered by victim and
// capture history, the two killers, the counter move, the quiet moves by
// history, then the losing noisy moves and the under-promotions. In check:
// the table move, then every evasion (noisy ones first). The quiescence
// search and ProbCut take only the noisy moves that keep a minimum exchange
// value (every evasion in check).
//
// Every move is pseudo-legal; the caller rejects those that leave its king
// attacked.
class ChessMoveOrder {
public:
    enum Stage : int {
        TT_MOVE,
        GENERATE_NOISY,
        GOOD_NOISY,
        KILLER_1,
        KILLER_2,
        COUNTER_MOVE,
        GENERATE_QUIETS,
        QUIETS,
        BAD_NOISY,
        EVASION_TT_MOVE,
        GENERATE_EVASIONS,
        EVASIONS,
        NOISY_TT_MOVE,
        GENERATE_ONLY_NOISY,
        ONLY_NOISY,
        DONE,
    };

    ChessMoveOrder() = default;
    // The picker of a full-width node; checks, when given, tells the
    // position's checking moves (the quiets that still come once quiets
    // are skipped).
    ChessMoveOrder(const ChessNodeHistory& history, ChessMove ttMove, bool inCheck,
                   const ChessCheckInfo* checks = nullptr);
    // Noisy moves whose exchange value is at least seeThreshold (every
    // evasion in check), the table move first when it qualifies.
    static ChessMoveOrder noisyOnly(const ChessNodeHistory& history, ChessMove ttMove, bool inCheck,
                                    int seeThreshold);

    // The next pseudo-legal move, 0 when none is left; moveStage tells which
    // stage produced it.
    ChessMove getNextMove(const ChessBoard& board);

    // Late-move pruning: the remaining quiet moves are skipped (killers and
    // counter move included) but those that give check; the losing noisy
    // moves still come. The threads of a split point may ask for it while
    // another takes a move.
    void skipQuietMoves() { std::atomic_ref<bool>(skipQuiets).store(true, std::memory_order_relaxed); }
    bool skipsQuiets() const {
        return std::atomic_ref<bool>(const_cast<bool&>(skipQuiets)).load(std::memory_order_relaxed);
    }
    int moveStage = DONE;
    int stage = DONE;
    ChessMove ttMove;
    ChessMove killer1;
    ChessMove killer2;
    ChessMove counterMove;
    // The moves of the current stage.
    ChessMoveSortList moves;
    int moveCount = 0;

private:
    // Removes and returns the entry of highest value from [nextIndex, end).
    ChessMoveSortEntry pickBest(int end);
    void scoreNoisy(int start, int end);
    void scoreQuiets(int start, int end);
    void scoreEvasions();
    bool isRefutation(ChessMove m) const { return m == killer1 || m == killer2 || m == counterMove; }
    bool givesCheck(const ChessBoard& board, ChessMove m) const {
        return checks ? board.givesCheck(m, *checks) : board.givesCheck(m);
    }

    bool skipQuiets = false;
    ChessNodeHistory history;
    const ChessCheckInfo* checks = nullptr;
    int nextIndex = 0;
    // The losing noisy moves wait at the front of the list, in slots of
    // moves already taken.
    int badNoisyCount = 0;
    int seeThreshold = 0;
};
