// Finds multipliers for plain magic bitboards with the minimal index width
// (64 - shift = number of relevant occupancy bits) for every square, and
// prints them as C++ initialisers. Run once; the output lives in
// src/board/magics.h. Usage: g++ -O2 -std=c++20 find_magics.cpp && ./a.out
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

using u64 = uint64_t;

// Each ray adds a square before testing it for a blocker, so the blocker's own square counts as
// attacked and the squares behind it do not. With sq 0 and only bit 3 occupied, the {1, 0} ray
// gives squares 1, 2 and 3.
static u64 rayAttack(int sq, u64 occ, const int steps[4][2]) {
    u64 a = 0;
    int f0 = sq & 7, r0 = sq >> 3;
    for (int d = 0; d < 4; d++) {
        int f = f0 + steps[d][0], r = r0 + steps[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            int s = r * 8 + f;
            a |= 1ULL << s;
            if (occ & (1ULL << s)) break;
            f += steps[d][0];
            r += steps[d][1];
        }
    }
    return a;
}

static const int rookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
static const int bishopSteps[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// The last square of a ray is left out because a piece there cannot change the attack set: the ray
// ends there anyway. A rook on square 0 keeps 1 to 6 and 8 to 48, so 12 bits instead of 14.
static u64 relevantMask(int sq, bool rook) {
    u64 m = 0;
    int f0 = sq & 7, r0 = sq >> 3;
    const int(*steps)[2] = rook ? rookSteps : bishopSteps;
    for (int d = 0; d < 4; d++) {
        int f = f0 + steps[d][0], r = r0 + steps[d][1];
        // stop before the last square of the ray
        while (f + steps[d][0] >= 0 && f + steps[d][0] < 8 && r + steps[d][1] >= 0 && r + steps[d][1] < 8) {
            m |= 1ULL << (r * 8 + f);
            f += steps[d][0];
            r += steps[d][1];
        }
    }
    return m;
}

int main() {
    std::mt19937_64 rng(20261215);
    for (int pass = 0; pass < 2; pass++) {
        bool rook = pass == 0;
        std::printf("%s\n", rook ? "rook" : "bishop");
        for (int sq = 0; sq < 64; sq++) {
            u64 mask = relevantMask(sq, rook);
            int bits = __builtin_popcountll(mask);
            std::vector<u64> occ, att;
            u64 sub = 0;
            do {
                occ.push_back(sub);
                att.push_back(rayAttack(sq, sub, rook ? rookSteps : bishopSteps));
                // Steps through every subset of mask: the borrow runs across the bits outside it.
                // Mask 101 gives 000, 001, 100, 101, then 000 again, which ends the loop.
                sub = (sub - mask) & mask;
            } while (sub);
            std::vector<u64> used(1ULL << bits);
            // Records which try last wrote a slot, so used needs no clearing between tries. Tries
            // count from 1, so the initial 0 never looks current.
            std::vector<int> epoch(1ULL << bits, 0);
            for (int tries = 1;; tries++) {
                // Combining three draws with AND leaves each bit set one time in eight, which
                // gives sparse multipliers.
                u64 magic = rng() & rng() & rng();
                if (__builtin_popcountll((mask * magic) & 0xFF00000000000000ULL) < 6) continue;
                bool ok = true;
                for (size_t i = 0; i < occ.size() && ok; i++) {
                    // Two occupancies may share an index as long as their attack sets are equal;
                    // only differing sets reject the multiplier.
                    u64 idx = (occ[i] * magic) >> (64 - bits);
                    if (epoch[idx] != tries) {
                        epoch[idx] = tries;
                        used[idx] = att[i];
                    } else if (used[idx] != att[i]) {
                        ok = false;
                    }
                }
                if (ok) {
                    std::printf("    0x%016llXULL,%s", (unsigned long long)magic, (sq % 4 == 3) ? "\n" : "");
                    break;
                }
            }
        }
    }
}
