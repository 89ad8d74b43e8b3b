/*
 * Builds the attack and line tables that the inline lookups read. Leaper, diagonal and between
 * tables come from stepping over the board; the slider tables come from running the slow ray walks
 * for each relevant occupancy of each square and storing the result under the index the fast
 * lookups compute. init must therefore run before those lookups, while RookAttack and BishopAttack
 * need only constant tables and work without it.
 */
#include "board/bitboards.h"

#include <algorithm>
#include <cstdlib>

namespace BitBoards {

uint64_t pawnAttack[2][64];
uint64_t knightAttack[64];
uint64_t kingAttack[64];
uint64_t diag45r[64];
uint64_t diag45l[64];
uint64_t between[64][64];
alignas(64) uint64_t magicTableRook[ROOK_TABLE_SIZE];
alignas(64) uint64_t magicTableBishop[BISHOP_TABLE_SIZE];
uint64_t* magicRookPtr[64];
uint64_t* magicBishopPtr[64];

namespace {

// Square at (file + df, rank + dr) as a bit, or 0 when it leaves the board.
uint64_t offsetBit(Square sq, int df, int dr) {
    int f = fileOf(sq) + df, r = rankOf(sq) + dr;
    // File and rank are tested apart because a plain square number would wrap: one step right of
    // h1 would land on a2.
    return (f >= 0 && f < 8 && r >= 0 && r < 8) ? square[makeSquare(f, r)] : 0;
}

// Walks four rays from sq; step offsets and the number of steps to the edge.
uint64_t walkRays(Square sq, uint64_t occupancy, const int steps[4], const int counts[4]) {
    uint64_t attacks = 0;
    for (int d = 0; d < 4; d++) {
        Square s = sq;
        for (int n = 0; n < counts[d]; n++) {
            s += steps[d];
            // The blocker's square is added before the walk stops, whichever side owns the piece.
            attacks |= square[s];
            if (occupancy & square[s]) break;
        }
    }
    return attacks;
}

void initLeapers() {
    const int knightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (Square sq = 0; sq < 64; sq++) {
        pawnAttack[WHITE][sq] = offsetBit(sq, -1, 1) | offsetBit(sq, 1, 1);
        pawnAttack[BLACK][sq] = offsetBit(sq, -1, -1) | offsetBit(sq, 1, -1);
        knightAttack[sq] = 0;
        for (const auto& st : knightSteps) knightAttack[sq] |= offsetBit(sq, st[0], st[1]);
        kingAttack[sq] = 0;
        for (int df = -1; df <= 1; df++)
            for (int dr = -1; dr <= 1; dr++)
                if (df || dr) kingAttack[sq] |= offsetBit(sq, df, dr);
    }
}

void initDiagonals() {
    for (Square sq = 0; sq < 64; sq++) {
        diag45r[sq] = square[sq];
        diag45l[sq] = square[sq];
        for (int d = 1; d < 8; d++) {
            diag45r[sq] |= offsetBit(sq, d, d) | offsetBit(sq, -d, -d);
            diag45l[sq] |= offsetBit(sq, -d, d) | offsetBit(sq, d, -d);
        }
    }
}

void initBetween() {
    for (Square a = 0; a < 64; a++) {
        for (Square b = 0; b < 64; b++) {
            between[a][b] = 0;
            if (a == b) continue;
            int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
            bool line = df == 0 || dr == 0 || std::abs(df) == std::abs(dr);
            if (!line) continue;
            int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            int f = fileOf(a) + sf, r = rankOf(a) + sr;
            // Starting one step past a and stopping at b leaves both ends out: a1 and d1 give b1
            // and c1, neighbours give nothing.
            while (makeSquare(f, r) != b) {
                between[a][b] |= square[makeSquare(f, r)];
                f += sf;
                r += sr;
            }
        }
    }
}

template <typename Index, typename Slow>
void initSliders(uint64_t* table, int tableSize, uint64_t* ptr[64], const detail::Table64& masks,
                 const std::array<int, 64>& shifts, Index index, Slow slow) {
    std::fill(table, table + tableSize, 0);
    uint64_t offset = 0;
    for (Square sq = 0; sq < 64; sq++) {
        ptr[sq] = table + offset;
        const uint64_t mask = masks[sq];
        uint64_t subset = 0;
        do {
            ptr[sq][index(sq, subset)] = slow(sq, subset);
            // Steps through the subsets of mask in rising order and returns to 0 after the full
            // one: for mask 101 in binary, 000, 001, 100, 101.
            subset = (subset - mask) & mask;
        } while (subset);
        // 64 - shift is the number of mask bits, so a square gets one slot per subset: a rook on
        // a1 has 12 relevant squares and takes 4096.
        offset += 1ULL << (64 - shifts[sq]);
    }
}

}  // namespace

uint64_t RookAttack(Square sq, uint64_t occupancy) {
    const int steps[4] = {1, -1, 8, -8};
    const int counts[4] = {7 - fileOf(sq), fileOf(sq), 7 - rankOf(sq), rankOf(sq)};
    return walkRays(sq, occupancy, steps, counts);
}

uint64_t BishopAttack(Square sq, uint64_t occupancy) {
    const int f = fileOf(sq), r = rankOf(sq);
    const int steps[4] = {9, 7, -7, -9};
    // The distance to the nearer edge in each direction; without these counts a step of 9 from the
    // h-file would wrap to the a-file.
    const int counts[4] = {std::min(7 - r, 7 - f), std::min(7 - r, f), std::min(r, 7 - f), std::min(r, f)};
    return walkRays(sq, occupancy, steps, counts);
}

void init() {
    initLeapers();
    initDiagonals();
    initBetween();
    initSliders(magicTableBishop, BISHOP_TABLE_SIZE, magicBishopPtr, magicBishopMask, magicBishopShift,
                bishopIndex, BishopAttack);
    initSliders(magicTableRook, ROOK_TABLE_SIZE, magicRookPtr, magicRookMask, magicRookShift, rookIndex,
                RookAttack);
}

}  // namespace BitBoards
