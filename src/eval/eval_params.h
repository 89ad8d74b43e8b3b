#pragma once

// Constant source tables of the evaluation. They read the board as printed
// with rank 8 on top: index 0 is a8, index 63 is h1. A black piece on square
// sq (a1 = 0) uses index sq, a white piece index sq ^ 56; ChessEval copies
// them into its per-side tables. Types 0 (none) and 7 are all zero.
namespace Velmor {

extern const int param_psqt_mid[8][64];
extern const int param_psqt_end[8][64];
extern const int param_eval_outpost_knight_mid[64];
extern const int param_eval_outpost_knight_end[64];

}  // namespace Velmor
