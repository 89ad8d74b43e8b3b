#pragma once

#include <cstdint>
#include <cstring>

// Decompression of the value streams of a table file. Each stored table side
// is a sequence of values split into blocks; a block is a bit stream of
// canonical Huffman codes whose symbols expand, through a tree of symbol
// pairs, into runs of values. An index table gives for every 2^idxbits
// positions a block and an offset into it; a size table gives the number of
// values of each block.
namespace TableBases {

// Longest code length the decoder accepts: after each refill at least 33
// bits of the stream are in the 64-bit window.
inline constexpr int MAX_CODE_LEN = 32;
// Symbol numbers have 12 bits; 4095 marks a leaf.
inline constexpr int MAX_SYMBOLS = 4096;

// Unaligned little-endian and big-endian reads of the mapped bytes.
inline uint16_t readLE16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t readLE32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t readBE32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline uint64_t readBE64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Decoding data of one stored table side (and pawn file). The pointers point
// into the mapped file; symlen is allocated with the structure.
struct PairsData {
    const uint8_t* indextable;  // 6 bytes per entry: u32 block, u16 offset
    const uint8_t* sizetable;   // u16 per block: values in the block minus 1
    const uint8_t* data;        // blocks of 2^blocksize bytes
    const uint8_t* mapEnd;      // end of the mapping: no byte at or past it is read
    const uint8_t* sympat;      // 3 bytes per symbol
    uint8_t* symlen;            // per symbol: number of values it expands to, minus 1
    int blocksize;
    int idxbits;                // 0: the whole side holds the value minLen
    int minLen;
    int maxLen;
    uint32_t numSyms;
    uint32_t realBlocks;        // blocks in the data area
    uint32_t sizeEntries;       // entries of the size table
    uint64_t indexEntries;      // entries of the index table
    // Indexed by code length: first symbol number of that length and the
    // lowest left-aligned 64-bit code of that length.
    uint16_t offset[MAX_CODE_LEN + 1];
    uint64_t base[MAX_CODE_LEN + 1];
};

// Parses the pairs header at d for a side of tbSize positions. The header
// must end before end. Returns null when it is truncated or not sane;
// otherwise the allocated PairsData (free with freePairs), the byte sizes
// of its index table, size table and data area in size[], the first byte
// after the header in *next and its flag byte in *flags. wdl: 1 for a
// ".rtbw" file, 0 for ".rtbz" (single-valued sides hold 0 then).
PairsData* setupPairs(const uint8_t* d, const uint8_t* end, uint64_t tbSize, uint64_t size[3],
                       const uint8_t** next, uint8_t* flags, int wdl);
void freePairs(PairsData* d);
// Computes symlen of symbol s and of the symbols it depends on; tmp marks
// the finished ones. False when the pair tree is malformed (child out of
// range, cycle, expansion longer than 256 values).
bool calcSymlen(PairsData* d, int s, char* tmp);
// The value stored at index idx, or -1 when the stream leads outside the
// table's data (a corrupted file).
int decompressPairs(const PairsData* d, uint64_t idx);

}  // namespace TableBases
