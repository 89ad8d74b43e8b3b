#pragma once

#include <cstdint>

#include "board/board.h"

// Syzygy endgame tablebases: win/draw/loss (WDL) and distance-to-zeroing
// (DTZ) answers for positions with few pieces, read from memory-mapped
// ".rtbw" and ".rtbz" files.
//
// Results are from the side to move. WDL: -2 loss, -1 blessed loss (a loss
// the fifty-move rule turns into a draw), 0 draw, 1 cursed win (a win the
// fifty-move rule spoils), 2 win. DTZ: plies to the next capture or pawn
// move under best play, 0 for a draw, negative when losing; cursed wins and
// blessed losses are offset by 100.
//
// Every probe reports through *success: 0 failed (table missing or
// unusable; the value is meaningless), 1 ok, 2 ok and a capture or pawn
// move from this position decides (a zeroing move is best).
//
// The caller guarantees that the position has no castling rights and at
// most TBlargest pieces. Probes make and unmake moves on the board and
// leave it as it was.
namespace TableBases {

// Largest piece count (kings included) of the registered tables, 0 if none.
extern int TBlargest;
// Registered tables without and with pawns.
extern int TBnum_piece;
extern int TBnum_pawn;
// The DTZ that a WDL value stands for when a zeroing move decides, by wdl + 2.
extern const int wdlToDtz[5];

// Scans a ";"-separated directory list for table files and registers them,
// releasing everything of a previous scan first. "<empty>" or an empty
// string registers nothing. Must not run while another thread probes.
void initTablebases(const char* pathList);
// Unmaps every file and frees all decoding data; leaves no table registered.
void release();

// WDL of the position with captures and en passant resolved. Safe to call
// from several threads at once, each with its own board.
int probeWdl(ChessBoard& board, int* success);
// DTZ of the position, for the root. Uses a cache of DTZ tables without a
// lock: one thread at a time.
int probeDtz(ChessBoard& board, int* success);

// WDL of the exact position from its table, without looking at captures;
// sets *success to 0 on failure and leaves it alone otherwise.
int probeWdlTable(ChessBoard& board, int* success);
// Alpha-beta over captures, bounded by the table value.
int probeAb(ChessBoard& board, int alpha, int beta, int* success);

// Material key of a position: the same function names the tables. With
// swapColours the key of the position with the colours exchanged.
uint64_t materialKey(const ChessBoard& board, bool swapColours = false);

}  // namespace TableBases
