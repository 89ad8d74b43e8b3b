#pragma once

#include <cstdint>

// SplitMix64, the one small generator of the program: the position keys,
// the data generator's games, the held-out blocks of the training data and
// the tools' orders all draw from it. It is fixed: the keys and the games of
// a seed must stay what they are.

// The next value of the sequence whose state is state, and the state
// advanced past it.
constexpr uint64_t splitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The value the sequence gives at state x, as a hash of x (x unchanged).
constexpr uint64_t splitMixHash(uint64_t x) {
    return splitMix(x);
}
