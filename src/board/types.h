#pragma once

#include <cstdint>

// Squares: a1 = 0, b1 = 1, ..., h8 = 63; file = sq & 7, rank = sq >> 3.
using Square = int;
using Bitboard = uint64_t;

enum Side : int { BLACK = 0, WHITE = 1 };

inline constexpr Side operator~(Side s) { return Side(s ^ 1); }

// Piece types (3 bits) and codes (type + 8 * side).
enum PieceType : int { NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

inline constexpr int pieceCode(int type, int side) { return type + 8 * side; }
inline constexpr int fileOf(Square sq) { return sq & 7; }
inline constexpr int rankOf(Square sq) { return sq >> 3; }
inline constexpr Square makeSquare(int file, int rank) { return rank * 8 + file; }
// The number of king steps from a to b.
inline constexpr int squareDistance(Square a, Square b) {
    const int files = fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a);
    const int ranks = rankOf(a) > rankOf(b) ? rankOf(a) - rankOf(b) : rankOf(b) - rankOf(a);
    return files > ranks ? files : ranks;
}

enum : Square {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8
};

namespace Velmor {

// Piece letters by piece code: lowercase black, uppercase white.
inline constexpr char piecesName[17] = " pnbrqk  PNBRQK ";

// Piece code of a FEN letter, indexed by character code minus 64.
inline constexpr int convertAsciiToPiece[60] = {
    //  @  A  B  C  D  E  F  G  H  I  J  K  L  M  N  O
    0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 10, 0,
    //  P  Q  R  S  T  U  V  W  X  Y  Z  [  \  ]  ^  _
    9, 13, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    //  `  a  b  c  d  e  f  g  h  i  j  k  l  m  n  o
    0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 2, 0,
    //  p  q  r  s  t  u  v  w  x  y  z  {
    1, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Piece code of a FEN letter, or 0 for anything that is not a piece letter.
inline constexpr int pieceFromChar(char c) {
    return (c >= 64 && c < 124) ? convertAsciiToPiece[c - 64] : 0;
}

inline constexpr int defaultPositionPieces[64] = {
    12, 10, 11, 13, 14, 11, 10, 12,
    9, 9, 9, 9, 9, 9, 9, 9,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1,
    4, 2, 3, 5, 6, 3, 2, 4};

}  // namespace Velmor
