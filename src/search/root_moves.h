#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/score.h"
#include "board/move.h"

// One legal move of the root and what the search has learnt of it: its
// ordering value, the score and line of its last search as the best move
// of a line (and the score before that), and the nodes the main thread
// spent under it in this search.
struct ChessRootMove {
    explicit ChessRootMove(ChessMove m) : move(m) {}

    ChessMove move;
    // Ordering value before the first iteration (and a scratch value of
    // the tablebase filter).
    int order = 0;
    // The move's last result as the best move of a line: its score (NONE
    // until then), the score of the iteration before, the depth and the line.
    static constexpr int NONE = -Score::INFINITE;
    int score = NONE;
    int previousScore = NONE;
    int depth = 0;
    ChessMove pv[MAX_PLY];
    int pvLength = 0;
    uint64_t nodes = 0;
};

// The root moves of a search in the order they are searched. The order only
// changes when a move is brought to the front (the best move of an
// iteration, or a move that fails high), the others keeping their order.
class ChessRootMoves {
public:
    void clear() { moves.clear(); }
    void add(ChessMove m) { moves.emplace_back(m); }
    int size() const { return int(moves.size()); }
    bool empty() const { return moves.empty(); }
    ChessRootMove& operator[](int i) { return moves[size_t(i)]; }
    const ChessRootMove& operator[](int i) const { return moves[size_t(i)]; }
    auto begin() { return moves.begin(); }
    auto end() { return moves.end(); }
    auto begin() const { return moves.begin(); }
    auto end() const { return moves.end(); }

    // The entry of a move, or nullptr.
    ChessRootMove* find(ChessMove m) {
        auto it = std::find_if(moves.begin(), moves.end(), [m](const ChessRootMove& r) { return r.move == m; });
        return it == moves.end() ? nullptr : &*it;
    }
    // Keeps the moves for which keep(entry) holds, in their order.
    template <typename Keep>
    void keepIf(Keep keep) {
        moves.erase(std::remove_if(moves.begin(), moves.end(), [&](const ChessRootMove& r) { return !keep(r); }),
                    moves.end());
    }
    // Highest ordering value first; equal values keep their order.
    void sortByOrder() {
        std::stable_sort(moves.begin(), moves.end(),
                         [](const ChessRootMove& a, const ChessRootMove& b) { return a.order > b.order; });
    }
    // Brings a move to the front, the others keeping their order.
    void moveToFront(ChessMove m) {
        auto it = std::find_if(moves.begin(), moves.end(), [m](const ChessRootMove& r) { return r.move == m; });
        if (it != moves.end()) std::rotate(moves.begin(), it, it + 1);
    }

private:
    std::vector<ChessRootMove> moves;
};
