#pragma once

#include <cstdint>
#include <vector>

// Which records of a data set are held out of the training to measure the
// fit. Records are held out in blocks of consecutive records, so that most
// of a game's positions fall on one side of the split (a game's positions
// follow each other in the generator's files): blocks of MAX_BLOCK records,
// smaller in a small set so that it has at least MIN_BLOCKS of them. The
// seed draws each block, held out with the probability asked for. Records
// are numbered from 0 in the order read, bad lines not counted, before a
// tool drops any for its own reasons: the tuner and the network trainer
// given the same data, seed and share hold out the same records.
class ChessHeldOut {
public:
    static constexpr uint64_t MAX_BLOCK = 256;
    static constexpr uint64_t MIN_BLOCKS = 50;

    // records: how many the data set has; percent from 0 to below 100.
    ChessHeldOut(uint64_t records, uint64_t seed, double percent);

    bool contains(uint64_t record) const;
    uint64_t blockSize() const { return block; }

    // The records 0 to count - 1 split in order into the two sets.
    void split(uint64_t count, std::vector<uint32_t>& training, std::vector<uint32_t>& heldOut) const;

private:
    uint64_t block;
    uint64_t seed;
    double percent;
};
