#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One cached pawn configuration: the pawn-structure score (White minus
// Black) and the passed pawns of each side.
struct ChessPawnHashEntry {
    uint64_t key;
    uint64_t passedBlack;
    uint64_t passedWhite;
    int32_t mid;
    int32_t end;
};
static_assert(sizeof(ChessPawnHashEntry) == 32, "two pawn entries share a cache line");

// Cache of pawn-structure scores, one per search thread (no locking).
// Entries are found by the low 16 bits of the board's pawn key and always
// replaced. The 2 MiB live on the heap so that the table can be a member of
// any object; they are zero-filled on construction and by clear(), and a
// zero entry never matches because a board without pawns never probes.
class ChessPawnHashTable {
public:
    static constexpr size_t ENTRY_COUNT = 65536;
    static constexpr size_t SIZE_KB = ENTRY_COUNT * sizeof(ChessPawnHashEntry) / 1024;

    ChessPawnHashTable();
    ChessPawnHashTable(const ChessPawnHashTable&) = delete;
    ChessPawnHashTable& operator=(const ChessPawnHashTable&) = delete;

    void clear();

    ChessPawnHashEntry& entryFor(uint64_t pawnKey) { return entries[pawnKey & (ENTRY_COUNT - 1)]; }
    const ChessPawnHashEntry& entryFor(uint64_t pawnKey) const { return entries[pawnKey & (ENTRY_COUNT - 1)]; }

private:
    struct FreeDeleter {
        void operator()(ChessPawnHashEntry* p) const;
    };
    std::unique_ptr<ChessPawnHashEntry[], FreeDeleter> entries;
};
