#pragma once

// Piece values by type (none, pawn, knight, bishop, rook, queen, king, -).
// Written only while the evaluation parameters are (re)initialised, when no
// search runs; the board keeps each side's sum of pieces_value.
namespace Velmor {

inline constexpr int default_pieces_value[8] = {0, 84, 326, 335, 439, 1012, 0, 0};
inline constexpr int default_pieces_value_end[8] = {0, 115, 322, 334, 596, 1115, 0, 0};

extern int pieces_value[8];
extern int pieces_value_end[8];

// Game-phase weight of each type; all pieces together make 24.
inline constexpr int piece_game_phase[8] = {0, 0, 1, 1, 2, 4, 0, 0};

}  // namespace Velmor
