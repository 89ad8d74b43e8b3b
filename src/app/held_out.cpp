#include "app/held_out.h"

#include <algorithm>

#include "base/split_mix.h"

ChessHeldOut::ChessHeldOut(uint64_t records, uint64_t seed, double percent)
    : block(std::clamp<uint64_t>(records / MIN_BLOCKS, 1, MAX_BLOCK)), seed(seed), percent(percent) {}

bool ChessHeldOut::contains(uint64_t record) const {
    // Hundredths of a percent: the share of blocks held out follows the
    // percentage given to two decimals.
    return double(splitMixHash(seed * 0x9E3779B97F4A7C15ULL + record / block) % 10000) < percent * 100;
}

void ChessHeldOut::split(uint64_t count, std::vector<uint32_t>& training, std::vector<uint32_t>& heldOut) const {
    training.clear();
    heldOut.clear();
    for (uint64_t i = 0; i < count; i++) (contains(i) ? heldOut : training).push_back(uint32_t(i));
}
