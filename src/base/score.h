#pragma once

// Scores are centipawns from the side to move's point of view. A side
// checkmated at ply p scores p - MATE, so mate in n plies is MATE - n;
// tablebase wins score TB_WIN - ply and losses ply - TB_WIN. Scores at or
// beyond MATE_BOUND (either sign) are mates: the transposition table stores
// them relative to the node and the reports show them as moves to mate.
namespace Score {

inline constexpr int MATE = 32000;
// Outside every score: the full window of the root.
inline constexpr int INFINITE = 32001;
inline constexpr int TB_WIN = 31743;
inline constexpr int MATE_BOUND = 31744;
// Scores at or beyond this (either sign) are tablebase results or mates,
// found at most MAX_PLY plies from the root.
inline constexpr int TB_WIN_IN_MAX_PLY = TB_WIN - 128;
// The static evaluation stays within +-EVAL_LIMIT, well below tablebase and
// mate scores (it can only come near with a personality's piece values).
inline constexpr int EVAL_LIMIT = 30000;

constexpr bool isMate(int score) {
    return score >= MATE_BOUND || score <= -MATE_BOUND;
}

// Moves to mate of a mate score: positive when the side to move mates,
// negative when it is mated (0 for a side already checkmated).
constexpr int movesToMate(int score) {
    return score > 0 ? (MATE - score) / 2 + 1 : -((score + MATE) / 2);
}

}  // namespace Score

// Longest line a search follows from the root, and the length of every
// per-ply table and reported principal variation.
inline constexpr int MAX_PLY = 128;
// The deepest iteration a search can be asked for.
inline constexpr int MAX_DEPTH = MAX_PLY - 1;
