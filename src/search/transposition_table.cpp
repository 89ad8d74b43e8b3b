#include "search/transposition_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/logger.h"

ChessHashTable::~ChessHashTable() {
    release();
}

void ChessHashTable::release() {
    if (mapping)
        munmap(mapping, mappingBytes);
    else
        std::free(memory);
    memory = nullptr;
    mapping = nullptr;
    mappingBytes = 0;
    count = 0;
    mask = 0;
    age = 0;
}

unsigned long ChessHashTable::affordableMegabytes(uint64_t physicalBytes) {
    const uint64_t half = physicalBytes / 2 / (1024 * 1024);
    if (half == 0) return 1;
    unsigned long size = 1;
    while (size * 2 <= half && size < 65536) size *= 2;
    return size;
}

// The machine's physical memory in bytes, 0 when the system does not say.
static uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

// Tables of 2 MB and more are mapped from the system, aligned to 2 MB and
// offered to the kernel as huge pages: one page-table entry then covers
// 32768 entries, which spares the search most of its TLB misses. Mapped
// pages are zero and come from the system only when first touched. A table
// of LAZY_BYTES or more is therefore not written when it is made, and
// clearing it gives its pages back instead of writing every byte (a table of
// 8 GB took 8 s to clear on a test machine); smaller ones are written
// through, so that the search does not pay for their first touches.
static constexpr uint64_t HUGE_PAGE = 2 * 1024 * 1024;
static constexpr uint64_t LAZY_BYTES = uint64_t(1024) * 1024 * 1024;

void ChessHashTable::allocate(uint64_t bytes) {
    if (bytes < HUGE_PAGE) {
        memory = static_cast<ChessHashEntry*>(std::aligned_alloc(64, bytes));
        return;
    }
    void* map = mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    mapping = map;
    mappingBytes = bytes + HUGE_PAGE;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(map) + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
    memory = reinterpret_cast<ChessHashEntry*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
}

void ChessHashTable::init(unsigned long megabytes) {
    release();
    unsigned long request = megabytes == 0 ? 1 : megabytes > 65536 ? 65536 : megabytes;
    unsigned long size = 1;
    if (request > 1) {
        size = 2;
        while (size < request) size *= 2;
    }
    // A table larger than the memory there is would be swapped out or, where
    // the system promises memory it does not have, end the program when it
    // is cleared: the table keeps to half the physical memory.
    const uint64_t physical = physicalMemory();
    if (physical != 0 && size > affordableMegabytes(physical)) {
        size = affordableMegabytes(physical);
        Logger::warning() << "hash table : " << request << " Mb is more than this machine holds, using " << size
                          << " Mb";
        request = size;
    }
    Logger::info() << "main hash table size : " << request << " Mb";
    for (;;) {
        allocate(uint64_t(size) * 1024 * 1024);
        if (memory || size == 1) break;
        size /= 2;
        Logger::warning() << "hash table : out of memory, trying " << size << " Mb";
    }
    if (!memory) {
        Logger::error() << "hash table : out of memory";
        return;
    }
    count = uint64_t(size) * 65536;
    mask = count - 4;
    if (mapping && count * sizeof(ChessHashEntry) >= LAZY_BYTES)
        Logger::info() << "hash table : its memory is taken from the system as the search fills it";
    else
        clear();
}

void ChessHashTable::clear() {
    age = 0;
    if (!memory) return;
    // A large mapped table gives its pages back: they read as zero from then on.
    const uint64_t bytes = count * sizeof(ChessHashEntry);
    if (mapping && bytes >= LAZY_BYTES && madvise(memory, bytes, MADV_DONTNEED) == 0) return;
    std::memset(static_cast<void*>(memory), 0, bytes);
}

void ChessHashTable::addNode(uint64_t hashKey, ChessMove move, int score, int eval, int depth, int ply,
                             HashNodeType type, bool pv) {
    if (!memory) return;
    ChessHashEntry* bucket = memory + (hashKey & mask);
    ChessHashEntry* slot = nullptr;
    uint64_t old = 0;
    for (int i = 0; i < 4 && !slot; i++) {
        const uint64_t w0 = bucket[i].word0.load(std::memory_order_relaxed);
        const uint64_t w1 = bucket[i].word1.load(std::memory_order_relaxed);
        if ((w0 ^ w1) == hashKey) {
            slot = bucket + i;
            old = w1;
        } else if (w0 == w1) {
            slot = bucket + i;
        }
    }
    if (old) {
        // The same position: a deeper result stays unless an exact one comes.
        const ChessHashHit previous{slot, old};
        if (type != HashNodeType::Exact && depth + 3 < previous.depth() && previous.age() == age) return;
        if (move.isNull()) move = ChessMove(previous.compactMove());
        else move = ChessMove(move.compact());
    } else {
        move = ChessMove(move.compact());
        if (!slot) {
            // The shallowest entry, older generations counting as shallower.
            int best = 1 << 30;
            for (int i = 0; i < 4; i++) {
                const ChessHashHit e{bucket + i, bucket[i].word1.load(std::memory_order_relaxed)};
                const int value = e.depth() - 8 * ((age - e.age()) & ChessHashHit::AGE_MASK);
                if (value < best) {
                    best = value;
                    slot = bucket + i;
                }
            }
        }
    }
    const int stored = scoreToTable(score, ply);
    const uint64_t d = uint64_t(std::clamp(depth, 0, MAX_DEPTH_STORED));
    const uint64_t data = uint64_t(move.data & 0x7FFF) | uint64_t(uint16_t(int16_t(stored))) << 15 |
                          uint64_t(uint16_t(int16_t(eval))) << 31 | d << 47 | (uint64_t(type) & 3) << 54 |
                          uint64_t(age) << 56 | uint64_t(pv) << 63;
    slot->word0.store(hashKey ^ data, std::memory_order_relaxed);
    slot->word1.store(data, std::memory_order_relaxed);
}

int ChessHashTable::fillLevel() const {
    if (!memory) return 0;
    int used = 0;
    for (uint64_t i = 0; i < 1000 && i < count; i++) {
        const uint64_t data = memory[i].word1.load(std::memory_order_relaxed);
        if (data != 0 && ChessHashHit{nullptr, data}.age() == age) used++;
    }
    return used;
}
