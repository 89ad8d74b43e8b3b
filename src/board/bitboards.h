#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "board/magics.h"
#include "board/types.h"

#if defined(VELMOR_PEXT)
#include <immintrin.h>
#endif

namespace BitBoards {

namespace detail {

using Table64 = std::array<uint64_t, 64>;

// Squares a slider on sq sees on an empty board, without the last square of
// each ray: the occupancy that can change its attack set.
constexpr uint64_t relevantMask(int sq, bool rook) {
    const int steps[2][4][2] = {{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
    uint64_t mask = 0;
    for (const auto& step : steps[rook ? 1 : 0]) {
        int f = (sq & 7) + step[0], r = (sq >> 3) + step[1];
        while (f + step[0] >= 0 && f + step[0] < 8 && r + step[1] >= 0 && r + step[1] < 8) {
            mask |= 1ULL << (r * 8 + f);
            f += step[0];
            r += step[1];
        }
    }
    return mask;
}

constexpr Table64 makeMasks(bool rook) {
    Table64 t{};
    for (int sq = 0; sq < 64; sq++) t[sq] = relevantMask(sq, rook);
    return t;
}

constexpr std::array<int, 64> makeShifts(const Table64& masks) {
    std::array<int, 64> t{};
    for (int sq = 0; sq < 64; sq++) t[sq] = 64 - std::popcount(masks[sq]);
    return t;
}

}  // namespace detail

// ---- Constant tables -------------------------------------------------------

inline constexpr detail::Table64 square = [] {
    detail::Table64 t{};
    for (int sq = 0; sq < 64; sq++) t[sq] = 1ULL << sq;
    return t;
}();

inline constexpr std::array<uint64_t, 8> file = [] {
    std::array<uint64_t, 8> t{};
    for (int f = 0; f < 8; f++) t[f] = 0x0101010101010101ULL << f;
    return t;
}();

inline constexpr std::array<uint64_t, 8> rank = [] {
    std::array<uint64_t, 8> t{};
    for (int r = 0; r < 8; r++) t[r] = 0xFFULL << (8 * r);
    return t;
}();

inline constexpr std::array<uint64_t, 8> filesAround = [] {
    std::array<uint64_t, 8> t{};
    for (int f = 0; f < 8; f++) {
        if (f > 0) t[f] |= 0x0101010101010101ULL << (f - 1);
        if (f < 7) t[f] |= 0x0101010101010101ULL << (f + 1);
    }
    return t;
}();

inline constexpr detail::Table64 magicRookMask = detail::makeMasks(true);
inline constexpr detail::Table64 magicBishopMask = detail::makeMasks(false);
inline constexpr std::array<int, 64> magicRookShift = detail::makeShifts(magicRookMask);
inline constexpr std::array<int, 64> magicBishopShift = detail::makeShifts(magicBishopMask);

inline constexpr int ROOK_TABLE_SIZE = 102400;
inline constexpr int BISHOP_TABLE_SIZE = 5248;

// ---- Tables filled once at start-up by init() -----------------------------

extern uint64_t pawnAttack[2][64];
extern uint64_t knightAttack[64];
extern uint64_t kingAttack[64];
extern uint64_t diag45r[64];
extern uint64_t diag45l[64];
extern uint64_t between[64][64];
extern uint64_t magicTableRook[ROOK_TABLE_SIZE];
extern uint64_t magicTableBishop[BISHOP_TABLE_SIZE];
extern uint64_t* magicRookPtr[64];
extern uint64_t* magicBishopPtr[64];

// Fills the start-up tables; called once by the entry point before anything
// else reads them.
void init();

// Slow ray walks, used while the tables are built (and by tests as the
// reference): each ray stops after its first occupied square.
uint64_t RookAttack(Square sq, uint64_t occupancy);
uint64_t BishopAttack(Square sq, uint64_t occupancy);

// ---- Fast lookups ----------------------------------------------------------

inline uint64_t rookIndex(Square sq, uint64_t occupancy) {
#if defined(VELMOR_PEXT)
    return _pext_u64(occupancy, magicRookMask[sq]);
#else
    return ((occupancy & magicRookMask[sq]) * magicRookMagic[sq]) >> magicRookShift[sq];
#endif
}

inline uint64_t bishopIndex(Square sq, uint64_t occupancy) {
#if defined(VELMOR_PEXT)
    return _pext_u64(occupancy, magicBishopMask[sq]);
#else
    return ((occupancy & magicBishopMask[sq]) * magicBishopMagic[sq]) >> magicBishopShift[sq];
#endif
}

inline uint64_t rookAttacks(Square sq, uint64_t occupancy) {
    return magicRookPtr[sq][rookIndex(sq, occupancy)];
}

inline uint64_t bishopAttacks(Square sq, uint64_t occupancy) {
    return magicBishopPtr[sq][bishopIndex(sq, occupancy)];
}

inline uint64_t queenAttacks(Square sq, uint64_t occupancy) {
    return rookAttacks(sq, occupancy) | bishopAttacks(sq, occupancy);
}

inline int popCount(uint64_t b) {
#if defined(VELMOR_POPCNT)
    return __builtin_popcountll(b);
#else
    // Bit-parallel count for processors without the instruction.
    b -= (b >> 1) & 0x5555555555555555ULL;
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
#endif
}

// Index of the lowest set bit; b must not be 0.
inline Square lsb(uint64_t b) {
    return __builtin_ctzll(b);
}

// Index of the highest set bit; b must not be 0.
inline Square msb(uint64_t b) {
    return 63 - __builtin_clzll(b);
}

// Removes and returns the lowest set square of b (b must not be 0).
inline Square popLsb(uint64_t& b) {
    Square sq = lsb(b);
    b &= b - 1;
    return sq;
}

// ---- Pawn sets -------------------------------------------------------------

// The squares side s's pawns attack towards the a-file, and towards the
// h-file (a pawn on the edge file attacks on one side only).
constexpr uint64_t pawnAttacksTowardsA(uint64_t pawns, Side s) {
    return s == WHITE ? (pawns & ~file[0]) << 7 : (pawns & ~file[0]) >> 9;
}
constexpr uint64_t pawnAttacksTowardsH(uint64_t pawns, Side s) {
    return s == WHITE ? (pawns & ~file[7]) << 9 : (pawns & ~file[7]) >> 7;
}
// Every square side s's pawns attack, and those two of them attack.
constexpr uint64_t pawnAttackSet(uint64_t pawns, Side s) {
    return pawnAttacksTowardsA(pawns, s) | pawnAttacksTowardsH(pawns, s);
}
constexpr uint64_t pawnDoubleAttackSet(uint64_t pawns, Side s) {
    return pawnAttacksTowardsA(pawns, s) & pawnAttacksTowardsH(pawns, s);
}

}  // namespace BitBoards
