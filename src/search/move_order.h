#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

namespace Velmor {

// Capture ordering by most valuable victim, least valuable attacker:
// [victim type][attacker type].
inline constexpr int mvv_lva[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 63, 61, 61, 59, 55, 32, 0},
    {0, 191, 189, 189, 187, 183, 160, 0},
    {0, 191, 189, 189, 187, 183, 160, 0},
    {0, 319, 317, 317, 315, 311, 288, 0},
    {0, 575, 573, 573, 571, 567, 544, 0},
    {0, 2047, 2045, 2045, 2043, 2039, 2016, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace Velmor

// Per-thread history of quiet cut-offs: [side][piece type][to square].
using ChessHistoryTable = uint16_t[2][8][64];

// The staged move picker of one node: hash move, captures (losing ones
// deferred), killers, counter move, quiet moves by history, then the losing
// captures; in check the evasions; in the quiescence search captures (and
// quiet checks on its first ply) or evasions.
class ChessMoveOrder {
public:
    enum Stage : int {
        HASH_MOVE = 1,
        GENERATE_CAPTURES = 2,
        GOOD_CAPTURES = 3,
        KILLER_1 = 4,
        KILLER_2 = 5,
        COUNTER_MOVE = 6,
        GENERATE_QUIETS = 7,
        QUIETS = 8,
        BAD_CAPTURES = 9,
        EVASION_HASH_MOVE = 10,
        GENERATE_EVASIONS = 11,
        EVASIONS = 12,
        QS_GENERATE = 13,
        QS_CAPTURES = 14,
        QS_CHECKS_GENERATE = 15,
        QS_CHECKS_CAPTURES = 16,
        QS_GENERATE_CHECKS = 17,
        QS_QUIET_CHECKS = 18,
        QS_GENERATE_EVASIONS = 19,
        QS_EVASIONS = 20,
        DONE = 21,
    };

    ChessMoveOrder() = default;
    ChessMoveOrder(const ChessHistoryTable* history, int firstStage, ChessMove hashMove = ChessMove(),
                   ChessMove killer1 = ChessMove(), ChessMove killer2 = ChessMove(),
                   ChessMove counterMove = ChessMove())
        : history(history),
          stage(firstStage),
          hashMove(hashMove),
          killer1(killer1),
          killer2(killer2),
          counterMove(counterMove) {}

    // The next pseudo-legal move, 0 when the node has no more; moveStage
    // then tells which stage produced it.
    ChessMove getNextMove(const ChessBoard& board);

    // Scores quiescence captures (2000 when the victim is worth less than the
    // attacker) and sorts them.
    static void orderMovesQuiescent(ChessMoveSortList& list, int count);

    const ChessHistoryTable* history = nullptr;
    int moveStage = 0;
    int stage = DONE;
    int nextIndex = 0;
    int badCaptureCount = 0;
    int moveCount = 0;
    ChessMove hashMove;
    ChessMove killer1;
    ChessMove killer2;
    ChessMove counterMove;
    ChessMoveSortList moves;

private:
    // At a split point the picker of the master's node reads the master's
    // history while the master updates it further down: relaxed atomic access.
    int historyValue(const ChessBoard& board, ChessMove m) const {
        uint16_t& entry = const_cast<uint16_t&>((*history)[board.side][m.piece()][m.to()]);
        return std::atomic_ref<uint16_t>(entry).load(std::memory_order_relaxed);
    }
    void scoreCaptures(int start);
    void scoreQuiets(const ChessBoard& board, int start);
    void scoreEvasions(const ChessBoard& board, bool withKillers);
    int generateQuietChecks(const ChessBoard& board);
};

// A move is tactical when it captures or promotes to a queen.
inline bool isTactical(ChessMove m) {
    return m.isCapture() || m.promotion() == QUEEN;
}
