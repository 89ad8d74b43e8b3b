#include "tablebases/pairs.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

namespace TableBases {

namespace {

// A PairsData followed by its symlen array, in one allocation.
PairsData* allocatePairs(uint32_t numSyms) {
    void* memory = std::calloc(1, sizeof(PairsData) + numSyms);
    if (!memory) return nullptr;
    PairsData* d = new (memory) PairsData{};
    d->symlen = reinterpret_cast<uint8_t*>(memory) + sizeof(PairsData);
    d->numSyms = numSyms;
    return d;
}

inline int leftChild(const uint8_t* w) { return ((w[1] & 15) << 8) | w[0]; }
inline int rightChild(const uint8_t* w) { return (w[2] << 4) | (w[1] >> 4); }

}  // namespace

void freePairs(PairsData* d) { std::free(d); }

bool calcSymlen(PairsData* d, int s, char* tmp) {
    // Depth-first over the pair tree with an explicit stack: a corrupted
    // file must not be able to exhaust the call stack. tmp: 0 unseen,
    // 1 children pending, 2 done. Meeting a symbol whose children are
    // pending again means the tree has a cycle.
    static constexpr int STACK = 2 * MAX_SYMBOLS + 1;
    uint16_t stack[STACK];
    int top = 0;
    stack[top++] = uint16_t(s);
    while (top > 0) {
        const int sym = stack[top - 1];
        if (tmp[sym] == 2) {
            top--;
            continue;
        }
        const uint8_t* w = d->sympat + 3 * sym;
        const int s2 = rightChild(w);
        if (s2 == 0xFFF) {
            d->symlen[sym] = 0;
            tmp[sym] = 2;
            top--;
            continue;
        }
        const int s1 = leftChild(w);
        if (uint32_t(s1) >= d->numSyms || uint32_t(s2) >= d->numSyms) return false;
        if (tmp[sym] == 0) {
            tmp[sym] = 1;
            for (int child : {s1, s2}) {
                if (tmp[child] == 1) return false;
                if (tmp[child] == 0) {
                    if (top >= STACK) return false;
                    stack[top++] = uint16_t(child);
                }
            }
            continue;
        }
        const int len = d->symlen[s1] + d->symlen[s2] + 1;
        if (len > 255) return false;
        d->symlen[sym] = uint8_t(len);
        tmp[sym] = 2;
        top--;
    }
    return true;
}

PairsData* setupPairs(const uint8_t* d, const uint8_t* end, uint64_t tbSize, uint64_t size[3],
                       const uint8_t** next, uint8_t* flags, int wdl) {
    const uint64_t avail = uint64_t(end - d);
    if (avail < 1) return nullptr;
    *flags = d[0];
    if (d[0] & 0x80) {
        // The whole side holds one value: no index, size table or data.
        if (avail < 2) return nullptr;
        PairsData* p = allocatePairs(0);
        if (!p) return nullptr;
        p->idxbits = 0;
        p->minLen = wdl ? d[1] : 0;
        *next = d + 2;
        size[0] = size[1] = size[2] = 0;
        return p;
    }

    if (avail < 12) return nullptr;
    const int blocksize = d[1];
    const int idxbits = d[2];
    const uint32_t extraBlocks = d[3];
    const uint32_t realBlocks = readLE32(d + 4);
    const int maxLen = d[8];
    const int minLen = d[9];
    // Limits that keep every shift and size below defined and in range.
    if (blocksize > 31 || idxbits < 1 || idxbits > 62) return nullptr;
    if (minLen < 1 || maxLen < minLen || maxLen > MAX_CODE_LEN) return nullptr;
    const int h = maxLen - minLen + 1;
    if (avail < uint64_t(12 + 2 * h)) return nullptr;
    const uint32_t numSyms = readLE16(d + 10 + 2 * h);
    if (numSyms < 1 || numSyms > uint32_t(MAX_SYMBOLS)) return nullptr;
    const uint64_t headerLength = 12 + 2 * uint64_t(h) + 3 * uint64_t(numSyms) + (numSyms & 1);
    if (avail < headerLength) return nullptr;

    PairsData* p = allocatePairs(numSyms);
    if (!p) return nullptr;
    p->blocksize = blocksize;
    p->idxbits = idxbits;
    p->minLen = minLen;
    p->maxLen = maxLen;
    p->realBlocks = realBlocks;
    p->sizeEntries = realBlocks + extraBlocks;
    p->indexEntries = (tbSize + (1ULL << idxbits) - 1) >> idxbits;
    p->sympat = d + 12 + 2 * h;
    *next = d + headerLength;

    size[0] = 6 * p->indexEntries;
    size[1] = 2 * uint64_t(p->sizeEntries);
    size[2] = uint64_t(realBlocks) << blocksize;

    if (realBlocks + extraBlocks < realBlocks) {  // 32-bit overflow
        freePairs(p);
        return nullptr;
    }

    for (int i = 0; i < h; i++) p->offset[minLen + i] = readLE16(d + 10 + 2 * i);

    // Expansion length of every symbol.
    char tmp[MAX_SYMBOLS] = {};
    for (uint32_t s = 0; s < numSyms; s++) {
        if (!tmp[s] && !calcSymlen(p, int(s), tmp)) {
            freePairs(p);
            return nullptr;
        }
    }

    // Canonical code limits: base[l] is the smallest code of length l,
    // left-aligned in 64 bits, so that a code of length l is any window
    // value at or above base[l] and below base[l - 1]. Computed modulo 2^64
    // (exact for a valid file).
    p->base[maxLen] = 0;
    for (int l = maxLen - 1; l >= minLen; l--)
        p->base[l] = (p->base[l + 1] + p->offset[l] - p->offset[l + 1]) / 2;
    for (int l = minLen; l <= maxLen; l++) p->base[l] <<= 64 - l;
    return p;
}

int decompressPairs(const PairsData* d, uint64_t idx) {
    if (d->idxbits == 0) return d->minLen;

    // The index entry covering idx names a block and the offset of the
    // entry's middle position inside it; walk to the block holding idx.
    const uint64_t mainidx = idx >> d->idxbits;
    if (mainidx >= d->indexEntries) return -1;
    int64_t litidx = int64_t(idx & ((1ULL << d->idxbits) - 1)) - (int64_t(1) << (d->idxbits - 1));
    const uint8_t* entry = d->indextable + 6 * mainidx;
    uint32_t block = readLE32(entry);
    litidx += readLE16(entry + 4);
    if (block >= d->sizeEntries) return -1;
    if (litidx < 0) {
        do {
            if (block == 0) return -1;
            block--;
            litidx += int64_t(readLE16(d->sizetable + 2 * uint64_t(block))) + 1;
        } while (litidx < 0);
    } else {
        for (;;) {
            const int64_t count = readLE16(d->sizetable + 2 * uint64_t(block));
            if (litidx <= count) break;
            litidx -= count + 1;
            if (++block >= d->sizeEntries) return -1;
        }
    }
    if (block >= d->realBlocks) return -1;

    // Bit stream of the block. A valid stream may run a few bytes past its
    // block; reads that would pass the end of the mapping see zeros.
    const uint8_t* ptr = d->data + (uint64_t(block) << d->blocksize);
    const uint64_t avail = uint64_t(d->mapEnd - ptr);
    uint64_t at;
    uint64_t code;
    if (avail >= 8) {
        code = readBE64(ptr);
    } else {
        code = 0;
        for (uint64_t i = 0; i < avail; i++) code |= uint64_t(ptr[i]) << (56 - 8 * i);
    }
    at = 8;
    int bitcnt = 0;  // bits consumed since the last refill
    const int m = d->minLen;
    uint64_t sym;
    for (;;) {
        int l = m;
        while (code < d->base[l]) l++;
        sym = d->offset[l] + ((code - d->base[l]) >> (64 - l));
        if (sym >= d->numSyms) return -1;
        if (litidx < int64_t(d->symlen[sym]) + 1) break;
        litidx -= int64_t(d->symlen[sym]) + 1;
        code <<= l;
        bitcnt += l;
        if (bitcnt >= 32) {
            bitcnt -= 32;
            uint32_t next = 0;
            if (at + 4 <= avail) {
                next = readBE32(ptr + at);
            } else {
                for (uint64_t i = 0; i < 4 && at + i < avail; i++) next |= uint32_t(ptr[at + i]) << (24 - 8 * i);
            }
            at += 4;
            code |= uint64_t(next) << bitcnt;
        }
    }

    // Descend the pair tree to the leaf holding the value.
    while (d->symlen[sym] != 0) {
        const uint8_t* w = d->sympat + 3 * sym;
        const int s1 = leftChild(w);
        if (litidx < int64_t(d->symlen[s1]) + 1) {
            sym = uint64_t(s1);
        } else {
            litidx -= int64_t(d->symlen[s1]) + 1;
            sym = uint64_t(rightChild(w));
        }
    }
    return d->sympat[3 * sym];
}

}  // namespace TableBases
