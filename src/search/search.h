#pragma once

#include <cstdint>

#include "base/score.h"
#include "board/board.h"
#include "search/move_order.h"

class ChessEngine;
class ChessEval;
class ChessHashTable;
class ChessSearchThread;
class ChessSearchThreadList;

namespace Velmor {
// Margins by remaining depth in plies.
inline constexpr int futility_margin[8] = {0, 100, 200, 300, 975, 975, 975, 975};
inline constexpr int razor_margin[8] = {0, 200, 400, 600, 975, 975, 975, 975};
}  // namespace Velmor

// One thread's search: a private board and line, the principal-variation
// search with null-window re-searches, and the quiescence search.
class ChessSearch {
public:
    static constexpr int MAX_PLY = 128;

    // Late-move reductions by [depth in plies][moves tried], filled at start-up.
    static int lmr_reduction[64][64];
    static constexpr int lmp_count[16] = {4, 4, 7, 12, 18, 26, 36, 48, 61, 76, 94, 112, 133, 156, 180, 206};
    static void initTables();

    // A search of the engine's game position.
    ChessSearch(ChessEngine* engine, ChessSearchThread* thread, bool checkNodeLimit);
    // A search of another position with its key history.
    ChessSearch(ChessEngine* engine, ChessSearchThread* thread, bool checkNodeLimit, const ChessBoard& position,
                const uint64_t* keys, int keyCount);

    int search(int alpha, int beta, int depth, int ply, bool pvNode, bool inCheck);
    int searchQuiescent(int alpha, int beta, int qdepth, int ply, bool pvNode, bool inCheck);
    // Iterative deepening over the root moves (root search).
    void startSearch(ChessMoveOrder& root);

    ChessEngine* engine;
    ChessSearchThreadList* threadList;
    const ChessEval* eval;
    ChessHashTable* hashTable;
    ChessSearchThread* thread;
    ChessBoard board;
    int positionCount;
    uint64_t positionKeys[256];
    ChessMove movesPlayed[MAX_PLY];
    int pvLength[MAX_PLY];
    ChessMove pv[MAX_PLY][MAX_PLY];
    bool checkNodeLimit;

    // Draw score for the side to move: the contempt counts against the
    // engine's own side.
    int drawScore() const;
    bool stopping() const;
    bool isRepetition() const;
    int evaluate(int alpha, int beta);
    // Whether the side to move is checkmated (in check without a legal move).
    bool isCheckmated() const;
    void pushKey(uint64_t key) { positionKeys[positionCount++] = key; }
    void popKey() { positionCount--; }
    void updatePV(int ply, ChessMove move);
    void updateQuietStats(int ply, int depth, ChessMove best, const ChessMove* quiets, int quietCount,
                          bool counterMove);

    // The tablebase probe of a node: true with its score when the position
    // is answered by the tables.
    bool probeTablebases(int depth, int ply, int alpha, int beta, int& score);

private:
    bool limitsAllowNode();
};
