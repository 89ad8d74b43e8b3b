#include "tablebases/indexing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace TableBases {

namespace {

// Leading-piece tables of the pawnless encodings, rank 1 first.
// triangle: class of a square under the eight board symmetries; the a1-d1-d4
// triangle holds 0..5 off the diagonal and 6..9 on it.
constexpr uint8_t triangle[64] = {
    6, 0, 1, 2, 2, 1, 0, 6,
    0, 7, 3, 4, 4, 3, 7, 0,
    1, 3, 8, 5, 5, 8, 3, 1,
    2, 4, 5, 9, 9, 5, 4, 2,
    2, 4, 5, 9, 9, 5, 4, 2,
    1, 3, 8, 5, 5, 8, 3, 1,
    0, 7, 3, 4, 4, 3, 7, 0,
    6, 0, 1, 2, 2, 1, 0, 6};

// Numbering of the squares below and on the a1-h8 diagonal (28 off it).
constexpr uint8_t lower[64] = {
    28, 0,  1,  2,  3,  4,  5,  6,
    0,  29, 7,  8,  9,  10, 11, 12,
    1,  7,  30, 13, 14, 15, 16, 17,
    2,  8,  13, 31, 18, 19, 20, 21,
    3,  9,  14, 18, 32, 22, 23, 24,
    4,  10, 15, 19, 22, 33, 25, 26,
    5,  11, 16, 20, 23, 25, 34, 27,
    6,  12, 17, 21, 24, 26, 27, 35};

// Numbering of the squares of both long diagonals.
constexpr uint8_t diag[64] = {
    0,  0,  0,  0,  0,  0,  0,  8,
    0,  1,  0,  0,  0,  0,  9,  0,
    0,  0,  2,  0,  0,  10, 0,  0,
    0,  0,  0,  3,  11, 0,  0,  0,
    0,  0,  0,  12, 4,  0,  0,  0,
    0,  0,  13, 0,  0,  5,  0,  0,
    0,  14, 0,  0,  0,  0,  6,  0,
    15, 0,  0,  0,  0,  0,  0,  7};

constexpr int fileIdx(int sq) { return sq & 7; }
constexpr int rankIdx(int sq) { return sq >> 3; }

// 0 on the a1-h8 diagonal, 1 above it (rank > file), -1 below.
constexpr int offdiag(int sq) {
    return rankIdx(sq) > fileIdx(sq) ? 1 : rankIdx(sq) < fileIdx(sq) ? -1 : 0;
}
// The square mirrored in the a1-h8 diagonal.
constexpr int flipdiag(int sq) { return ((sq >> 3) | (sq << 3)) & 63; }

// The leading pawns' squares in flap order (a2..a7, b2..b7, c2..c7, d2..d7).
constexpr int invflap(int j) { return 8 + 8 * (j % 6) + j / 6; }

uint64_t choose(int n, int k) {
    if (k < 0 || n < k) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; i++) r = r * uint64_t(n - k + i) / uint64_t(i);
    return r;
}

bool adjacentOrEqual(int a, int b) {
    return std::abs(fileIdx(a) - fileIdx(b)) <= 1 && std::abs(rankIdx(a) - rankIdx(b)) <= 1;
}

// Index contribution of the groups from position i on (like pieces
// numbered as combinations of the squares the earlier groups leave free).
uint64_t encodeGroups(int num, int i, const uint8_t* norm, int* pos, const uint64_t* factor, uint64_t idx) {
    while (i < num) {
        const int t = norm[i];
        std::sort(pos + i, pos + i + t);
        uint64_t s = 0;
        for (int m = i; m < i + t; m++) {
            const int p = pos[m];
            int below = 0;
            for (int l = 0; l < i; l++) below += p > pos[l];
            s += uint64_t(binomial[m - i][p - below]);
        }
        idx += s * factor[i];
        i += t;
    }
    return idx;
}

}  // namespace

// Leading pawn's square to its number within its file group (files a..d;
// e..h mirror them), ranks 2..7 only.
const uint8_t flap[64] = {
    0, 0,  0,  0,  0,  0,  0,  0,
    0, 6,  12, 18, 18, 12, 6,  0,
    1, 7,  13, 19, 19, 13, 7,  1,
    2, 8,  14, 20, 20, 14, 8,  2,
    3, 9,  15, 21, 21, 15, 9,  3,
    4, 10, 16, 22, 22, 16, 10, 4,
    5, 11, 17, 23, 23, 17, 11, 5,
    0, 0,  0,  0,  0,  0,  0,  0};

// Order of the squares for the other leading pawns: combinations are
// numbered over these values.
const uint8_t ptwist[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,
    47, 35, 23, 11, 10, 22, 34, 46,
    45, 33, 21, 9,  8,  20, 32, 44,
    43, 31, 19, 7,  6,  18, 30, 42,
    41, 29, 17, 5,  4,  16, 28, 40,
    39, 27, 15, 3,  2,  14, 26, 38,
    37, 25, 13, 1,  0,  12, 24, 36,
    0,  0,  0,  0,  0,  0,  0,  0};

const uint8_t fileToFile[8] = {0, 1, 2, 3, 3, 2, 1, 0};

int binomial[5][64];
int pawnidx[5][24];
int pfactor[5][4];
short KK_idx[10][64];

void initIndices() {
    // binomial[k][n] = C(n, k + 1).
    for (int k = 0; k < 5; k++)
        for (int n = 0; n < 64; n++) binomial[k][n] = int(choose(n, k + 1));

    // Leading pawns: k + 1 pawns, the first on flap square j; the others are
    // numbered as combinations of ptwist values. Within one file group the
    // index continues from the previous j.
    for (int k = 0; k < 5; k++) {
        for (int f = 0; f < 4; f++) {
            int sum = 0;
            for (int j = 6 * f; j < 6 * f + 6; j++) {
                pawnidx[k][j] = sum;
                sum += k == 0 ? 1 : binomial[k - 1][ptwist[invflap(j)]];
            }
            pfactor[k][f] = sum;
        }
    }

    // Two kings: the first on one of the ten squares of the a1-d1-d4
    // triangle (row = its triangle class), the second anywhere not next to
    // it; with the first king on the diagonal, the second is below it or on
    // it (the position is mirrored in the diagonal otherwise).
    static constexpr int firstKing[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};  // b1 c1 d1 c2 d2 d3 a1 b2 c3 d4
    for (auto& row : KK_idx) std::fill(std::begin(row), std::end(row), short(-1));
    int idx = 0;
    for (int t = 0; t < 6; t++)
        for (int sq = 0; sq < 64; sq++)
            if (!adjacentOrEqual(firstKing[t], sq)) KK_idx[t][sq] = short(idx++);
    for (int t = 6; t < 10; t++)
        for (int sq = 0; sq < 64; sq++)
            if (offdiag(sq) < 0 && !adjacentOrEqual(firstKing[t], sq)) KK_idx[t][sq] = short(idx++);
    for (int t = 6; t < 10; t++)
        for (int sq = 0; sq < 64; sq++)
            if (offdiag(sq) == 0 && !adjacentOrEqual(firstKing[t], sq)) KK_idx[t][sq] = short(idx++);
}

void setNormPiece(uint8_t* norm, const uint8_t* pieces, int num, int encType) {
    std::fill(norm, norm + num, uint8_t(0));
    norm[0] = encType == 0 ? 3 : 2;
    for (int i = norm[0]; i < num; i += norm[i])
        for (int j = i; j < num && pieces[j] == pieces[i]; j++) norm[i]++;
}

void setNormPawn(uint8_t* norm, const uint8_t* pieces, int num, const uint8_t pawns[2]) {
    std::fill(norm, norm + num, uint8_t(0));
    norm[0] = pawns[0];
    if (pawns[1]) norm[pawns[0]] = pawns[1];
    for (int i = pawns[0] + pawns[1]; i < num; i += norm[i])
        for (int j = i; j < num && pieces[j] == pieces[i]; j++) norm[i]++;
}

uint64_t calcFactorsPiece(uint64_t* factor, int num, int order, const uint8_t* norm, uint8_t encType) {
    int n = 64 - norm[0];
    uint64_t f = 1;
    bool leadPlaced = false;
    for (int i = norm[0], k = 0; i < num || k == order; k++) {
        if (k == order) {
            factor[0] = f;
            f *= uint64_t(pivfac[encType]);
            leadPlaced = true;
        } else {
            if (norm[i] == 0) return 0;
            factor[i] = f;
            f *= choose(n, norm[i]);
            n -= norm[i];
            i += norm[i];
        }
    }
    return leadPlaced ? f : 0;
}

uint64_t calcFactorsPawn(uint64_t* factor, int num, int order, int order2, const uint8_t* norm, int file,
                           const uint8_t pawns[2]) {
    // The pawn groups must be those of the material, and the second pawn
    // group needs its own place in the order exactly when it exists.
    if (norm[0] < 1 || norm[0] > 5 || norm[0] != pawns[0]) return 0;
    if ((pawns[1] > 0) != (order2 < 15)) return 0;
    int i = norm[0];
    if (order2 < 15) i += norm[i];
    int n = 64 - i;
    uint64_t f = 1;
    bool leadPlaced = false, secondPlaced = order2 >= 15;
    for (int k = 0; i < num || k == order || k == order2; k++) {
        if (k == order) {
            factor[0] = f;
            f *= uint64_t(pfactor[norm[0] - 1][file]);
            leadPlaced = true;
        } else if (k == order2) {
            factor[norm[0]] = f;
            f *= choose(48 - norm[0], norm[norm[0]]);
            secondPlaced = true;
        } else {
            if (norm[i] == 0) return 0;
            factor[i] = f;
            f *= choose(n, norm[i]);
            n -= norm[i];
            i += norm[i];
        }
    }
    return leadPlaced && secondPlaced ? f : 0;
}

uint64_t encodePiece(int num, uint8_t encType, const uint8_t* norm, int* pos, const uint64_t* factor) {
    // Bring the first piece into the a1-d1-d4 triangle by the board's
    // symmetries (no pawns: all eight apply).
    if (pos[0] & 4)
        for (int i = 0; i < num; i++) pos[i] ^= 7;
    if (pos[0] & 32)
        for (int i = 0; i < num; i++) pos[i] ^= 56;
    int i = 0;
    while (i < num && offdiag(pos[i]) == 0) i++;
    if (i < (encType == 0 ? 3 : 2) && i < num && offdiag(pos[i]) > 0)
        for (int k = 0; k < num; k++) pos[k] = flipdiag(pos[k]);

    uint64_t idx;
    if (encType == 0) {
        // Three unique pieces lead.
        const int a = pos[1] > pos[0];
        const int b = (pos[2] > pos[0]) + (pos[2] > pos[1]);
        if (offdiag(pos[0]))
            idx = uint64_t(triangle[pos[0]]) * 63 * 62 + uint64_t(pos[1] - a) * 62 + uint64_t(pos[2] - b);
        else if (offdiag(pos[1]))
            idx = 6 * 63 * 62 + diag[pos[0]] * 28 * 62 + lower[pos[1]] * 62 + pos[2] - b;
        else if (offdiag(pos[2]))
            idx = 6 * 63 * 62 + 4 * 28 * 62 + diag[pos[0]] * 7 * 28 + (diag[pos[1]] - a) * 28 + lower[pos[2]];
        else
            idx = 6 * 63 * 62 + 4 * 28 * 62 + 4 * 7 * 28 + diag[pos[0]] * 7 * 6 + (diag[pos[1]] - a) * 6 +
                  (diag[pos[2]] - b);
        i = 3;
    } else {
        // The two kings lead.
        const short kk = KK_idx[triangle[pos[0]]][pos[1]];
        if (kk < 0) return UINT64_MAX;
        idx = uint64_t(kk);
        i = 2;
    }
    idx *= factor[0];
    return encodeGroups(num, i, norm, pos, factor, idx);
}

int pawnFile(int leadingPawns, int* pos) {
    for (int i = 1; i < leadingPawns; i++)
        if (flap[pos[i]] < flap[pos[0]]) std::swap(pos[0], pos[i]);
    return fileToFile[pos[0] & 7];
}

uint64_t encodePawn(int num, const uint8_t pawns[2], const uint8_t* norm, int* pos, const uint64_t* factor) {
    // Pawns allow only the left-right mirror: the leading pawn goes to files a..d.
    if (pos[0] & 4)
        for (int i = 0; i < num; i++) pos[i] ^= 7;

    const int lead = pawns[0];
    std::sort(pos + 1, pos + lead, [](int a, int b) { return ptwist[a] > ptwist[b]; });
    const int t = lead - 1;
    uint64_t idx = uint64_t(pawnidx[t][flap[pos[0]]]);
    for (int i = t; i > 0; i--) idx += uint64_t(binomial[t - i][ptwist[pos[i]]]);
    idx *= factor[0];

    int i = lead;
    if (pawns[1]) {
        // The other colour's pawns: combinations of the 48 pawn squares
        // the leading pawns leave free.
        const int t2 = norm[i];
        std::sort(pos + i, pos + i + t2);
        uint64_t s = 0;
        for (int m = i; m < i + t2; m++) {
            const int p = pos[m];
            int below = 0;
            for (int l = 0; l < lead; l++) below += p > pos[l];
            s += uint64_t(binomial[m - i][p - below - 8]);
        }
        idx += s * factor[i];
        i += t2;
    }
    return encodeGroups(num, i, norm, pos, factor, idx);
}

}  // namespace TableBases
