#include "search/transposition_table.h"

#include <cstdlib>
#include <cstring>

#include "base/logger.h"

ChessHashTable::~ChessHashTable() {
    release();
}

void ChessHashTable::release() {
    std::free(memory);
    memory = nullptr;
    count = 0;
    mask = 0;
    age = 0;
}

void ChessHashTable::init(unsigned long megabytes) {
    release();
    unsigned long request = megabytes == 0 ? 1 : megabytes > 65536 ? 65536 : megabytes;
    uint64_t size = 1;
    if (request > 1) {
        size = 2;
        while (size < request) size *= 2;
    }
    count = size * 65536;
    mask = count - 4;
    Logger::info() << "main hash table size : " << request << " Mb";
    memory = static_cast<ChessHashEntry*>(std::aligned_alloc(64, count * sizeof(ChessHashEntry)));
    if (!memory) {
        Logger::error() << "hash table : out of memory";
        count = 0;
        mask = 0;
        return;
    }
    clear();
}

void ChessHashTable::clear() {
    if (memory) std::memset(static_cast<void*>(memory), 0, count * sizeof(ChessHashEntry));
    age = 0;
}

void ChessHashTable::addNode(uint64_t hashKey, ChessMove move, int score, int depth, int ply, HashNodeType type) {
    if (!memory) return;
    ChessHashEntry* bucket = memory + (hashKey & mask);
    ChessHashEntry* slot = nullptr;
    for (int i = 0; i < 4 && !slot; i++) {
        const uint64_t w0 = bucket[i].word0.load(std::memory_order_relaxed);
        const uint64_t w1 = bucket[i].word1.load(std::memory_order_relaxed);
        if ((w0 ^ w1) == hashKey || w0 == w1) slot = bucket + i;
    }
    if (!slot) {
        // Older generations go first, the shallowest of them first.
        int best = 1 << 30;
        for (int i = 0; i < 4; i++) {
            const uint64_t data = bucket[i].word1.load(std::memory_order_relaxed);
            const int value = int(data & 0xFF) + (int((data >> 8) & 0xFF) == age ? 2048 : 0);
            if (value < best) {
                best = value;
                slot = bucket + i;
            }
        }
    }
    const int stored = scoreToTable(score, ply);
    const uint64_t d = uint64_t(depth < 0 ? 0 : depth > 254 ? 254 : depth);
    const uint64_t data = d | uint64_t(age) << 8 | uint64_t(uint16_t(int16_t(stored))) << 16 |
                          uint64_t(move.data & 0xFFFFFF) << 32 | (uint64_t(type) & 3) << 56;
    slot->word0.store(hashKey ^ data, std::memory_order_relaxed);
    slot->word1.store(data, std::memory_order_relaxed);
}

int ChessHashTable::fillLevel() const {
    if (!memory) return 0;
    int used = 0;
    for (uint64_t i = 0; i < 1000 && i < count; i++) {
        const uint64_t data = memory[i].word1.load(std::memory_order_relaxed);
        if ((data & 0xFF) != 0 && int((data >> 8) & 0xFF) == age) used++;
    }
    return used;
}
