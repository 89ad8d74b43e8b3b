#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "tablebases/indexing.h"
#include "tablebases/pairs.h"

// The registry of available tables: one entry per material combination
// found on disk, reachable through a small hash of material keys. Entries are
// registered by a scan and prepared (file mapped and parsed) on first probe.
namespace TableBases {

inline constexpr int TBMAX_PIECE = 254;
inline constexpr int TBMAX_PAWN = 256;
inline constexpr int HSHMAX = 5;
inline constexpr int TB_HASH_BITS = 10;
inline constexpr int DTZ_ENTRIES = 64;

// Common head of the WDL entries.
struct TBEntry {
    const uint8_t* data = nullptr;  // the mapped ".rtbw" file, null when not mapped
    uint64_t key = 0;               // material key with the table's first colour as White
    uint64_t mapping = 0;           // size of the mapping in bytes
    std::atomic<uint8_t> ready{0};  // prepared for probing (release/acquire)
    uint8_t num = 0;                // pieces, kings included
    uint8_t symmetric = 0;          // same material for both colours
    uint8_t hasPawns = 0;
    // Piece counts by file piece code (1..6 first colour, 9..14 second):
    // every piece order read from the file must list exactly these.
    uint8_t material[16] = {};
    bool failed = false;  // preparation failed; guarded by TB_mutex
    // Its DTZ file failed to load (reported then): not tried again. Only
    // DTZ probes use it, one thread at a time.
    bool dtzFailed = false;
    std::atomic<bool> corruptionLogged{false};
};

struct TBEntry_piece : TBEntry {
    uint8_t encType = 0;
    PairsData* precomp[2] = {};
    uint64_t factor[2][TBPIECES] = {};
    uint8_t pieces[2][TBPIECES] = {};
    uint8_t norm[2][TBPIECES] = {};
};

struct TBEntry_pawn : TBEntry {
    uint8_t pawns[2] = {};  // leading colour's pawns (fewer, at least one), other colour's
    struct File {
        PairsData* precomp[2] = {};
        uint64_t factor[2][TBPIECES] = {};
        uint8_t pieces[2][TBPIECES] = {};
        uint8_t norm[2][TBPIECES] = {};
    } file[4];
};

// A DTZ table (one stored side) with its own mapping.
struct DTZEntry {
    const uint8_t* data = nullptr;
    uint64_t key = 0;
    uint64_t mapping = 0;
    uint8_t num = 0;
    uint8_t symmetric = 0;
    uint8_t hasPawns = 0;
    uint8_t material[16] = {};
};

struct DTZEntry_piece : DTZEntry {
    PairsData* precomp = nullptr;
    const uint8_t* map = nullptr;  // start of the value maps
    uint32_t mapIdx[4] = {};
    uint16_t mapLen[4] = {};
    uint8_t flags = 0;
    uint64_t factor[TBPIECES] = {};
    uint8_t pieces[TBPIECES] = {};
    uint8_t norm[TBPIECES] = {};
    uint8_t encType = 0;
};

struct DTZEntry_pawn : DTZEntry {
    uint8_t pawns[2] = {};
    const uint8_t* map = nullptr;
    uint32_t mapIdx[4][4] = {};
    uint16_t mapLen[4][4] = {};
    uint8_t flags[4] = {};
    struct File {
        PairsData* precomp = nullptr;
        uint64_t factor[TBPIECES] = {};
        uint8_t pieces[TBPIECES] = {};
        uint8_t norm[TBPIECES] = {};
    } file[4];
};

// Hash slot. The key is atomic because a failed preparation clears it while
// other threads may be looking it up; the entry pointer only changes in scans.
struct TBHashEntry {
    std::atomic<uint64_t> key{0};
    TBEntry* ptr = nullptr;
};

// DTZ cache slot: key1 is the table's own key, key2 the colour-swapped one.
struct DTZTableEntry {
    uint64_t key1 = 0;
    uint64_t key2 = 0;
    DTZEntry* entry = nullptr;
};

extern std::string pathString;
extern std::vector<std::string> paths;
extern TBEntry_piece TB_piece[TBMAX_PIECE];
extern TBEntry_pawn TB_pawn[TBMAX_PAWN];
extern TBHashEntry TB_hash[1 << TB_HASH_BITS][HSHMAX];
extern DTZTableEntry DTZ_table[DTZ_ENTRIES];
extern bool initialized;
extern std::mutex TB_mutex;
extern const char* const WDLSUFFIX;
extern const char* const DTZSUFFIX;
extern const char pchr[7];

// For tests: table files are read into heap blocks of exactly their size
// instead of being mapped, so that a memory checker reports any read past
// the end of a file. Change it only while no table is registered.
extern bool heapCopiesForTesting;

// Registers one table by name (KRPvKR: first colour, "v", second colour).
void initTb(const std::string& name);
// Descriptor of directory + "/" + name + suffix for the first directory of
// paths that has it, or -1.
int openTb(const char* name, const char* suffix);
// Read-only mapping of the whole file, or null (a missing, empty or
// unmappable file, logged); the size goes to *mapping.
const uint8_t* mapFile(const char* name, const char* suffix, uint64_t* mapping);
void unmapFile(const uint8_t* data, uint64_t mapping);
// Table name of the board's material: White's pieces first (Black's when
// mirror is non-zero), "v", the other colour's. out needs 40 bytes.
void prtStr(const ChessBoard& board, char* out, int mirror);

// The entry registered under key, or null.
TBEntry* lookup(uint64_t key);
// Prepares the entry on its first use (under TB_mutex, once); false when the
// table cannot be used (its keys are then removed from the hash).
bool prepareEntry(TBEntry* entry, const ChessBoard& board, uint64_t key);
// Logs "Corrupted table." once for an entry whose data turned out bad while probing.
void reportCorruption(std::atomic<bool>& logged);

}  // namespace TableBases
