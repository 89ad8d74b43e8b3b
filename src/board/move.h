#pragma once

#include <cstdint>
#include <string>

#include "board/types.h"

// A move in 32 bits: from (0-5), to (6-11), moving type (12-14), captured
// type (15-17), promotion type (18-20), castling flag (21), en-passant flag
// (22). Castling is written as the king taking its own rook; 0 is no move.
struct ChessMove {
    static constexpr uint32_t CAPTURE_MASK = 0x38000;
    static constexpr uint32_t CASTLING_FLAG = 0x200000;
    static constexpr uint32_t ENPASSANT_FLAG = 0x400000;
    static constexpr uint32_t PROMOTION_MASK = 0x1C0000;
    // Anything but a plain move or capture.
    static constexpr uint32_t SPECIAL_MASK = CASTLING_FLAG | ENPASSANT_FLAG | PROMOTION_MASK;

    uint32_t data = 0;

    constexpr ChessMove() = default;
    constexpr explicit ChessMove(uint32_t value) : data(value) {}

    static constexpr ChessMove make(Square from, Square to, int piece, int captured = 0, int promotion = 0,
                                    uint32_t flags = 0) {
        return ChessMove(uint32_t(from) | uint32_t(to) << 6 | uint32_t(piece) << 12 | uint32_t(captured) << 15 |
                         uint32_t(promotion) << 18 | flags);
    }

    constexpr Square from() const { return Square(data & 63); }
    constexpr Square to() const { return Square((data >> 6) & 63); }
    constexpr int piece() const { return int((data >> 12) & 7); }
    constexpr int captured() const { return int((data >> 15) & 7); }
    constexpr int promotion() const { return int((data >> 18) & 7); }
    constexpr bool isCapture() const { return (data & CAPTURE_MASK) != 0; }
    constexpr bool isCastling() const { return (data & CASTLING_FLAG) != 0; }
    constexpr bool isEnPassant() const { return (data & ENPASSANT_FLAG) != 0; }
    constexpr bool isNull() const { return data == 0; }
    // The two kinds of moves the search tells apart. Noisy: a capture or a
    // promotion to a queen (the pickers order them with the captures).
    // Quiet: neither a capture nor a promotion (the quiet histories learn
    // from them). An under-promotion without a capture is neither: it
    // comes after the quiet moves and no history learns from it.
    constexpr bool isNoisy() const { return isCapture() || promotion() == QUEEN; }
    constexpr bool isQuiet() const { return !isCapture() && !promotion(); }

    constexpr bool operator==(const ChessMove&) const = default;

    // The move without what the board tells (piece, captured piece, flags):
    // from, to and promotion in 15 bits. ChessBoard::expandMove restores it.
    constexpr uint32_t compact() const { return (data & 0xFFF) | uint32_t(promotion()) << 12; }

    // Long algebraic debug text: e2-e4, Ng1-f3, e5xd6, b7xa8=Q, O-O, O-O-O.
    std::string text() const;
    // Two characters: file letter and rank digit.
    static std::string strSquare(Square sq);
};

// Undo record filled by makeMove: the fields that cannot be recomputed.
struct ChessMoveRec {
    uint64_t hashKey;
    uint64_t pawnHashKey;
    uint8_t castlingRights;
    uint8_t enPassant;
    uint8_t fiftyMoveCounter;
};

struct ChessMoveSortEntry {
    ChessMove move;
    int32_t value;
};

// Fixed list of moves with ordering values. A side has at most 16 pieces
// (the FEN reader refuses more), so even fifteen queens and a king produce
// at most 15 * 27 + 8 + 2 = 415 pseudo-legal moves: 512 entries can never
// overflow, without any test in the generators.
struct ChessMoveSortList {
    static constexpr int CAPACITY = 512;

    // Left uninitialised on construction: generators fill what they use, and
    // zeroing 512 entries at every node would cost more than the generation.
    union {
        ChessMoveSortEntry entries[CAPACITY];
    };
    int end = 0;

    ChessMoveSortList() {}

    void clear() { end = 0; }
    int size() const { return end; }
    void add(ChessMove m) { entries[end++].move = m; }
    ChessMoveSortEntry& operator[](int i) { return entries[i]; }
    const ChessMoveSortEntry& operator[](int i) const { return entries[i]; }

    // Stable insertion sort of entries [start, start + n), highest value first.
    void sort(int start, int n);
};
