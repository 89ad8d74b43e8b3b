#pragma once

#include <cstdint>

// From a placement of pieces to the index of the position in a table, and
// the sizes of the index ranges. Squares are a1 = 0 .. h8 = 63.
//
// A table lists its pieces in a fixed order, split into groups: the leading
// group (three unique pieces, the two kings, or the leading pawns), then
// runs of like pieces. Each group contributes its own index, scaled by a
// factor; the order in which the groups are multiplied is stored in the file.
namespace TableBases {

inline constexpr int TBPIECES = 6;

// Index values of the leading group of a pawnless table by encoding type:
// 0 three unique pieces, 1 (unused here), 2 the two kings.
inline constexpr int pivfac[3] = {31332, 28056, 462};

extern const uint8_t flap[64];
extern const uint8_t ptwist[64];
extern const uint8_t fileToFile[8];
extern int binomial[5][64];
extern int pawnidx[5][24];
extern int pfactor[5][4];
extern short KK_idx[10][64];

// Builds binomial, pawnidx, pfactor and KK_idx; idempotent.
void initIndices();

// Group sizes of a piece order. leadCount: 3 or 2 for pawnless tables (by
// encoding type); for pawn tables the two pawn counts (second may be 0).
void setNormPiece(uint8_t* norm, const uint8_t* pieces, int num, int encType);
void setNormPawn(uint8_t* norm, const uint8_t* pieces, int num, const uint8_t pawns[2]);

// Factors of each group and the number of index values of the table, or 0
// when the stored group order does not fit the groups (a corrupted file).
uint64_t calcFactorsPiece(uint64_t* factor, int num, int order, const uint8_t* norm, uint8_t encType);
uint64_t calcFactorsPawn(uint64_t* factor, int num, int order, int order2, const uint8_t* norm, int file,
                           const uint8_t pawns[2]);

// Index of the pieces at pos (in the table's piece order; reordered and
// mirrored in place). UINT64_MAX when the placement has no index (kings
// next to each other).
uint64_t encodePiece(int num, uint8_t encType, const uint8_t* norm, int* pos, const uint64_t* factor);
uint64_t encodePawn(int num, const uint8_t pawns[2], const uint8_t* norm, int* pos, const uint64_t* factor);

// Puts the leading pawn that decides the stored pawn file into pos[0] and
// returns that file (0..3).
int pawnFile(int leadingPawns, int* pos);

}  // namespace TableBases
