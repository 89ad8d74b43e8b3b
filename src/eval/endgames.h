#pragma once

#include "board/board.h"
#include "eval/eval_terms.h"

// Knowledge of positions with little material, keyed on the board's
// material signature.
namespace EndGames {

// Bonus for driving the lone king towards the edge, by square (a1 = 0).
// clang-format off
inline constexpr int kingToBorder[64] = {
    80, 70, 60, 50, 50, 60, 70, 80,
    70, 60, 40, 30, 30, 40, 60, 70,
    60, 40, 20, 10, 10, 20, 40, 60,
    50, 30, 10,  0,  0, 10, 30, 50,
    50, 30, 10,  0,  0, 10, 30, 50,
    60, 40, 20, 10, 10, 20, 40, 60,
    70, 60, 40, 30, 30, 40, 60, 70,
    80, 70, 60, 50, 50, 60, 70, 80};
// clang-format on

// Bonus for bringing the strong king close, by the distance of the kings.
inline constexpr int evalKingToKing[8] = {0, 0, 25, 20, 15, 10, 5, 0};

// Full scale of the drawish-material factor.
inline constexpr int FULL_SCALE = 32;

// Looks at the material. Returns true when it decides the score on its own:
// score is then the final value for the side to move. Otherwise returns
// false and sets scale (in 32nds) for the normal evaluation. Won basic
// endings are scored from the endgame piece values given.
bool recognize(const ChessBoard& board, const int (&piecesValueEnd)[8], int& score, int& scale);

// King and pawn against king, from the KPK bitbase: a win is worth the pawn's
// endgame value plus 8 per rank it has advanced, a draw 0. The board must
// hold exactly two kings and one pawn. Score for the side to move.
int evalKPK(const ChessBoard& board, int pawnValueEnd = evalDefaults()[EvalTerm::PieceValue].end);

}  // namespace EndGames
