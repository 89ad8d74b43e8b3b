#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/training_record.h"

// The binary format of the training data: a head of 16 bytes, then one
// record of 32 bytes a position, every number little-endian.
//
// Head:
//   0  8 bytes  "VLMRDATA"
//   8  uint32   version (1)
//  12  uint32   record size (32)
// Record:
//   0  uint64   occupancy: bit n for square n (a1 = 0, b1 = 1, ..., h8 = 63)
//   8  16 bytes one 4-bit code a piece, in the order of the occupancy's
//               bits from a1 up, the first in the low half of byte 8; the
//               codes after the last piece are 0. A code is the type (1 pawn,
//               2 knight, 3 bishop, 4 rook, 5 queen, 6 king, 7 a rook that
//               holds a castling right) plus 8 for Black.
//  24  uint8    bits 0-3 the en-passant file + 1 (0: none), bit 7 set when
//               Black is to move, bits 4-6 zero
//  25  uint8    the fifty-move counter
//  26  uint16   the full-move number
//  28  int16    the score in centipawns, White's point of view
//  30  uint8    the result: 0 Black won, 1 draw, 2 White won
//  31  uint8    zero
//
// The castling rooks name each right and its rook, so that Chess960 rights
// and a castling rook beside another rook of its wing come back as they
// were. A record holds exactly what the FEN of the position holds: a
// record read back is the record written, and a record that is not one
// this format writes (a spare bit set, a code of no piece, a position that
// is not playable) is refused rather than read as something else.
namespace PackedRecord {

inline constexpr size_t HEAD_SIZE = 16;
inline constexpr size_t SIZE = 32;
inline constexpr int MAX_MOVE_NUMBER = 65535;  // the largest full-move number a record holds
inline constexpr uint32_t VERSION = 1;
inline constexpr char MAGIC[8] = {'V', 'L', 'M', 'R', 'D', 'A', 'T', 'A'};

using Head = std::array<uint8_t, HEAD_SIZE>;
using Bytes = std::array<uint8_t, SIZE>;

Head head();
// Whether bytes (at least 8 of them) begin with the format's name.
bool hasMagic(const uint8_t* bytes);
// Empty when the head is one this program reads, else what is wrong.
std::string checkHead(const Head& head);

// Packs a record; empty when done, else why the format cannot hold it (a
// score that is not a whole number of centipawns or beyond 16 bits, a
// move number beyond 65535, a result other than 1, 0.5 and 0). The board
// must be one the FEN reader accepts.
std::string pack(const ChessTrainingRecord& record, Bytes& bytes);
// Unpacks a record; empty when done, else what is wrong with the bytes
// (record unchanged then).
std::string unpack(const Bytes& bytes, ChessTrainingRecord& record);

}  // namespace PackedRecord
