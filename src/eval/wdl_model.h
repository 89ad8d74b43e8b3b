#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "base/score.h"
#include "board/board.h"

// The win/draw/loss model of the engine's scores, fitted to the results of
// its own games (velmor-train wdl; the constants and their provenance are
// in wdl_model.inc, refitted for every network): a score s for the side to
// move wins with chance sigmoid((s - a) / b) and loses with chance
// sigmoid((-s - a) / b), a and b fitted for each material on the board. The scores the engine reports are scaled so
// that 100 centipawns is a(58), a 50 % chance to win at that material.
namespace WdlModel {

#include "eval/wdl_model.inc"

inline constexpr int MATERIAL_MIN = 1, MATERIAL_MAX = 78, MATERIAL_REFERENCE = 58;
static_assert(std::size(WDL_A) == MATERIAL_MAX - MATERIAL_MIN + 1 && std::size(WDL_B) == std::size(WDL_A),
              "a coefficient for every material of the model");

// Pawn 1, knight and bishop 3, rook 5, queen 9, both sides.
inline int materialOf(const ChessBoard& board) {
    using namespace BitBoards;
    int material = 0;
    for (const Side s : {WHITE, BLACK}) {
        const uint64_t* p = board.bitboardPiece[s];
        material += popCount(p[PAWN]) + 3 * popCount(p[KNIGHT] | p[BISHOP]) + 5 * popCount(p[ROOK]) +
                    9 * popCount(p[QUEEN]);
    }
    return material;
}

template <size_t N>
inline double coefficient(const double (&c)[N], int material) {
    return c[std::clamp(material, MATERIAL_MIN, MATERIAL_MAX) - MATERIAL_MIN];
}

// The score of a 50 % chance to win at the reference material: what the
// reports show as 100 centipawns.
inline double pawnScore() {
    return coefficient(WDL_A, MATERIAL_REFERENCE);
}

struct Wdl {
    int win, draw, loss;  // per mille, summing to 1000
};

// The chances of the side to move with an evaluation-range score
// (mates and tablebase results are certain: see ofScore).
inline Wdl ofEvaluation(int score, int material) {
    const double a = coefficient(WDL_A, material), b = std::max(1.0, coefficient(WDL_B, material));
    const int win = int(std::lround(1000.0 / (1.0 + std::exp((a - score) / b))));
    const int loss = int(std::lround(1000.0 / (1.0 + std::exp((a + score) / b))));
    return {win, 1000 - win - loss, loss};
}

// The chances of any search score: a proven win or loss (a mate, a
// tablebase result) is certain.
inline Wdl ofScore(int score, int material) {
    if (score >= Score::TB_WIN_IN_MAX_PLY) return {1000, 0, 0};
    if (score <= -Score::TB_WIN_IN_MAX_PLY) return {0, 0, 1000};
    return ofEvaluation(score, material);
}

// Tablebase results show as +-(REPORTED_TB_WIN - plies to them), so that
// a nearer one shows higher, above every evaluation the reports can show.
inline constexpr int REPORTED_TB_WIN = 20000;

// A search score that is not a mate as the engine reports it: an
// evaluation scaled so that 100 is a 50 % chance to win at the reference
// material, a tablebase result by its distance.
inline int reported(int score) {
    using Score::TB_WIN;
    if (score >= Score::TB_WIN_IN_MAX_PLY) return REPORTED_TB_WIN - (TB_WIN - score);
    if (score <= -Score::TB_WIN_IN_MAX_PLY) return -REPORTED_TB_WIN + (TB_WIN + score);
    // An evaluation stays below every tablebase result (a personality's
    // piece values can take it far).
    constexpr int LIMIT = REPORTED_TB_WIN - MAX_PLY - 1;
    return std::clamp(int(std::lround(score * 100.0 / pawnScore())), -LIMIT, LIMIT);
}
// Back from a reported score to the evaluation's (for scores front ends
// recorded, such as the comments of OpenBench's PGN files); false for a
// tablebase result.
inline bool internal(double reportedScore, double& score) {
    if (std::abs(reportedScore) >= REPORTED_TB_WIN - MAX_PLY) return false;
    score = reportedScore * pawnScore() / 100.0;
    return true;
}

}  // namespace WdlModel
