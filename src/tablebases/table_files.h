#pragma once

#include "tablebases/registry.h"

// Preparation of table files: mapping, checking and parsing of the file
// layout into the decoding data of an entry.
//
// Layout (offsets from the start of the file): 4 magic bytes, a flag byte
// (bit 0: both sides to move stored, bit 1: pawns, then 4 pawn files),
// piece-order blocks, even alignment, pairs headers, for DTZ files value
// maps and again even alignment, the index tables, the size tables and the
// data areas, each data area aligned to 64 bytes.
//
// Nothing after the magic is trusted: every offset and size is checked
// against the mapping and every piece order against the table's material,
// and the file must be exactly as long as its headers describe (its areas,
// padded to 64 bytes, and 16 bytes more), so that a truncated, emptied or
// corrupted file is refused ("Corrupted table.", naming the file) instead
// of being read outside its mapping or as if it were whole.
namespace TableBases {

// Maps name + ".rtbw" and fills the entry; 1 prepared, 0 failed (logged).
int initTableWdl(TBEntry* entry, const char* name);
// Unmaps the file and frees the decoding data; the entry stays registered.
void freeWdlEntry(TBEntry* entry);

// Loads name + ".rtbz" for the material of a WDL entry; null when missing or
// corrupted (logged).
DTZEntry* loadDtzTable(const TBEntry* wdl, const char* name);
void freeDtzEntry(DTZEntry* entry);

}  // namespace TableBases
