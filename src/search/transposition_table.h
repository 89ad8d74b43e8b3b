#pragma once

#include <atomic>
#include <cstdint>

#include "base/score.h"
#include "board/move.h"

// The bound a stored score gives (the same codes are the bound of a reported
// line): exact, at most (the node failed low) or at least (it failed high);
// None: the entry holds only a static evaluation.
enum class HashNodeType : int { Exact = 0, UpperBound = 1, LowerBound = 2, None = 3 };

// One entry: word 0 holds the position key XOR the data word, word 1 the
// data word. The key is never stored in clear, so an entry written half by
// one thread and half by another fails the key test and reads as a miss.
// Relaxed atomics compile to plain 64-bit moves; they make the deliberate
// lock-free sharing well defined.
//
// The data word: the move without what the board tells (15 bits), the score
// (16), the static evaluation (16), the depth in plies (7), the bound (2),
// the generation (7) and whether the position was on a principal
// variation when stored (1).
struct ChessHashEntry {
    std::atomic<uint64_t> word0;
    std::atomic<uint64_t> word1;
};

// What a probe returns: the data word of the matching entry, decoded.
struct ChessHashHit {
    ChessHashEntry* entry = nullptr;
    uint64_t data = 0;

    uint32_t compactMove() const { return uint32_t(data & 0x7FFF); }
    int rawScore() const { return int(int16_t(uint16_t(data >> 15))); }
    int eval() const { return int(int16_t(uint16_t(data >> 31))); }
    int depth() const { return int((data >> 47) & 0x7F); }
    HashNodeType type() const { return HashNodeType((data >> 54) & 3); }
    int age() const { return int((data >> 56) & AGE_MASK); }
    bool wasPv() const { return (data >> 63) != 0; }
    static constexpr int AGE_MASK = 0x7F;
};

// The shared transposition table: buckets of four 16-byte entries (one
// cache line), no locks.
class ChessHashTable {
public:
    ChessHashTable() = default;
    ~ChessHashTable();
    ChessHashTable(const ChessHashTable&) = delete;
    ChessHashTable& operator=(const ChessHashTable&) = delete;

    // (Re)allocates an empty table: megabytes rounded up to a power of two,
    // 0 and 1 giving 1 MB, at most 65536 and at most what
    // affordableMegabytes allows; when the allocation fails the size is
    // halved until it succeeds. A large table takes its memory from the
    // system only as it is filled.
    void init(unsigned long megabytes);
    // The largest table size (a power of two of megabytes, at least 1) for a
    // machine with this much physical memory: half of it.
    static unsigned long affordableMegabytes(uint64_t physicalBytes);
    void release();
    void clear();
    void newGeneration() { age = (age + 1) & ChessHashHit::AGE_MASK; }

    // No static evaluation stored.
    static constexpr int NO_EVAL = -32768;
    // The deepest draft an entry holds (plies).
    static constexpr int MAX_DEPTH_STORED = 127;

    // Stores a node's result: an entry of the same position is kept when it
    // is deeper and no exact bound arrives (its move too when the new one
    // has none); otherwise the bucket gives up its least useful entry, the
    // shallowest of the oldest generations. pv: the node is or was on a
    // principal variation.
    void addNode(uint64_t hashKey, ChessMove move, int score, int eval, int depth, int ply, HashNodeType type,
                 bool pv = false);
    // The entry of the key's bucket that matches it, if any.
    inline bool probe(uint64_t hashKey, ChessHashHit& hit) const;
    // Rewrites a hit entry with the current generation (other fields unchanged).
    inline void refresh(uint64_t hashKey, ChessHashHit& hit) const;
    // Starts loading the key's bucket into the cache, for a probe soon after.
    void prefetch(uint64_t hashKey) const {
        if (memory) __builtin_prefetch(memory + (hashKey & mask));
    }
    // Per mille of the first 1000 entries used by the current generation.
    int fillLevel() const;

    // Score read back from the table for a node at ply: mate and tablebase
    // scores are stored as distances from the node, not from the root.
    static int scoreFromTable(int stored, int ply) {
        using Score::TB_WIN_IN_MAX_PLY;
        return stored >= TB_WIN_IN_MAX_PLY ? stored - ply : stored <= -TB_WIN_IN_MAX_PLY ? stored + ply : stored;
    }
    static int scoreToTable(int score, int ply) {
        using Score::TB_WIN_IN_MAX_PLY;
        return score >= TB_WIN_IN_MAX_PLY ? score + ply : score <= -TB_WIN_IN_MAX_PLY ? score - ply : score;
    }

    bool hasMemory() const { return memory != nullptr; }

    ChessHashEntry* memory = nullptr;
    uint64_t count = 0;
    uint64_t mask = 0;
    int age = 0;

private:
    // Sets memory to a table of bytes (nullptr when there is no memory):
    // large ones mapped from the system (mapping, mappingBytes).
    void allocate(uint64_t bytes);
    void* mapping = nullptr;
    uint64_t mappingBytes = 0;
};

inline bool ChessHashTable::probe(uint64_t hashKey, ChessHashHit& hit) const {
    if (!memory) return false;
    ChessHashEntry* bucket = memory + (hashKey & mask);
    for (int i = 0; i < 4; i++) {
        const uint64_t w0 = bucket[i].word0.load(std::memory_order_relaxed);
        const uint64_t w1 = bucket[i].word1.load(std::memory_order_relaxed);
        if ((w0 ^ w1) == hashKey) {
            hit.entry = bucket + i;
            hit.data = w1;
            return true;
        }
    }
    return false;
}

inline void ChessHashTable::refresh(uint64_t hashKey, ChessHashHit& hit) const {
    hit.data = (hit.data & ~(uint64_t(ChessHashHit::AGE_MASK) << 56)) | uint64_t(age) << 56;
    hit.entry->word0.store(hashKey ^ hit.data, std::memory_order_relaxed);
    hit.entry->word1.store(hit.data, std::memory_order_relaxed);
}
