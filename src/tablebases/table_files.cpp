#include "tablebases/table_files.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/logger.h"

namespace TableBases {

namespace {

constexpr uint8_t WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr uint8_t DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};
// Every table file ends this many bytes after its last data area, which is
// padded to a multiple of 64 bytes.
constexpr uint64_t TRAILER_BYTES = 16;

// Reading position in a mapped file; every step is checked against its end.
struct FileCursor {
    const uint8_t* base;
    uint64_t size;
    uint64_t p;
    uint64_t described = 0;  // the file size its headers describe, once known

    bool has(uint64_t n) const { return p <= size && n <= size - p; }
    const uint8_t* here() const { return base + p; }
    const uint8_t* end() const { return base + size; }
    void alignTo(uint64_t a) { p = (p + a - 1) & ~(a - 1); }
    // Claims an area of n bytes at the current position (after alignment)
    // and returns its start; null when it does not fit.
    const uint8_t* area(uint64_t n) {
        if (n == 0) return base;  // never read
        if (!has(n)) return nullptr;
        const uint8_t* start = here();
        p += n;
        return start;
    }
};

// A piece order is usable when it lists exactly the table's material, with
// valid codes and like pieces next to each other (the probe gathers each
// kind in one run).
bool validPieceOrder(const uint8_t* pieces, int num, const uint8_t* material) {
    uint8_t count[16] = {};
    for (int i = 0; i < num; i++) {
        const int c = pieces[i];
        if ((c & 7) == 0 || (c & 7) == 7) return false;
        if (i > 0 && c != pieces[i - 1])
            for (int j = 0; j < i; j++)
                if (pieces[j] == c) return false;
        count[c]++;
    }
    return std::memcmp(count, material, sizeof count) == 0;
}

// Tables with pawns also need the leading pawns first, then the other
// colour's pawns.
bool validPawnOrder(const uint8_t* pieces, int num, const uint8_t* material, const uint8_t pawns[2]) {
    if (!validPieceOrder(pieces, num, material)) return false;
    const int lead = pieces[0];
    if ((lead & 7) != PAWN || material[lead] != pawns[0] || material[lead ^ 8] != pawns[1]) return false;
    for (int i = 0; i < pawns[0]; i++)
        if (pieces[i] != lead) return false;
    for (int i = pawns[0]; i < pawns[0] + pawns[1]; i++)
        if (pieces[i] != (lead ^ 8)) return false;
    return true;
}

// Where the three areas of one stored side lie: index, size and data.
struct SideAreas {
    PairsData* pairs = nullptr;
    uint64_t size[3] = {};
};

bool readPairs(FileCursor& c, SideAreas& side, uint64_t tbSize, uint8_t* flags, int wdl) {
    if (!c.has(1)) return false;
    const uint8_t* next = nullptr;
    uint8_t flag = 0;
    side.pairs = setupPairs(c.here(), c.end(), tbSize, side.size, &next, &flag, wdl);
    if (!side.pairs) return false;
    c.p = uint64_t(next - c.base);
    if (flags) *flags = flag;
    return true;
}

// Index tables of all sides in order, then the size tables, then the data
// areas (each aligned to 64 bytes), then padding to 64 bytes and the
// trailer. The file must have exactly the size this describes: one that
// lost bytes only from its end would otherwise still hold every area and
// be read as if whole.
bool placeAreas(FileCursor& c, SideAreas* sides, int count) {
    // Sizes are capped far beyond any file so that the sum stays exact.
    constexpr uint64_t FAR = uint64_t(1) << 62;
    const auto grow = [&](uint64_t at, uint64_t n) { return std::min(FAR, at + std::min(FAR, n)); };
    uint64_t end = c.p;
    for (int area = 0; area < 2; area++)
        for (int i = 0; i < count; i++) end = grow(end, sides[i].size[area]);
    for (int i = 0; i < count; i++) end = grow((end + 63) & ~uint64_t(63), sides[i].size[2]);
    c.described = grow((end + 63) & ~uint64_t(63), TRAILER_BYTES);
    if (c.described != c.size) return false;

    for (int i = 0; i < count; i++) {
        sides[i].pairs->indextable = c.area(sides[i].size[0]);
        if (!sides[i].pairs->indextable) return false;
    }
    for (int i = 0; i < count; i++) {
        sides[i].pairs->sizetable = c.area(sides[i].size[1]);
        if (!sides[i].pairs->sizetable) return false;
    }
    for (int i = 0; i < count; i++) {
        c.alignTo(64);
        sides[i].pairs->data = c.area(sides[i].size[2]);
        if (!sides[i].pairs->data) return false;
        sides[i].pairs->mapEnd = c.end();
    }
    return true;
}

bool parseWdlPiece(TBEntry_piece* e, FileCursor& c, bool split) {
    const int num = e->num;
    if (num > TBPIECES || !c.has(num + 1)) return false;
    const uint8_t* b = c.here();
    uint64_t tbSize[2];
    for (int s = 0; s < 2; s++) {
        const int order = s ? b[0] >> 4 : b[0] & 15;
        for (int i = 0; i < num; i++) e->pieces[s][i] = uint8_t(s ? b[1 + i] >> 4 : b[1 + i] & 15);
        if (!validPieceOrder(e->pieces[s], num, e->material)) return false;
        setNormPiece(e->norm[s], e->pieces[s], num, e->encType);
        tbSize[s] = calcFactorsPiece(e->factor[s], num, order, e->norm[s], e->encType);
        if (!tbSize[s]) return false;
    }
    c.p += num + 1;
    c.alignTo(2);

    SideAreas sides[2];
    const int count = split ? 2 : 1;
    bool ok = true;
    for (int s = 0; s < count && ok; s++) ok = readPairs(c, sides[s], tbSize[s], nullptr, 1);
    for (int s = 0; s < count; s++) e->precomp[s] = sides[s].pairs;  // freed with the entry even on failure
    return ok && placeAreas(c, sides, count);
}

bool parseWdlPawn(TBEntry_pawn* e, FileCursor& c, bool split) {
    const int num = e->num;
    if (num > TBPIECES) return false;
    const int s0 = 1 + (e->pawns[1] > 0);
    uint64_t tbSize[4][2];
    for (int f = 0; f < 4; f++) {
        if (!c.has(num + s0)) return false;
        const uint8_t* b = c.here();
        auto& file = e->file[f];
        for (int s = 0; s < 2; s++) {
            const int order = s ? b[0] >> 4 : b[0] & 15;
            const int order2 = e->pawns[1] ? (s ? b[1] >> 4 : b[1] & 15) : 15;
            for (int i = 0; i < num; i++) file.pieces[s][i] = uint8_t(s ? b[s0 + i] >> 4 : b[s0 + i] & 15);
            if (!validPawnOrder(file.pieces[s], num, e->material, e->pawns)) return false;
            // Every file must lead with the same pawns: the probe picks them
            // from file 0 before it knows the file.
            if (file.pieces[s][0] != e->file[0].pieces[s][0]) return false;
            setNormPawn(file.norm[s], file.pieces[s], num, e->pawns);
            tbSize[f][s] = calcFactorsPawn(file.factor[s], num, order, order2, file.norm[s], f, e->pawns);
            if (!tbSize[f][s]) return false;
        }
        c.p += num + s0;
    }
    c.alignTo(2);

    SideAreas sides[8];
    const int perFile = split ? 2 : 1;
    bool ok = true;
    for (int f = 0; f < 4 && ok; f++)
        for (int s = 0; s < perFile && ok; s++) ok = readPairs(c, sides[f * perFile + s], tbSize[f][s], nullptr, 1);
    for (int f = 0; f < 4; f++)
        for (int s = 0; s < perFile; s++) e->file[f].precomp[s] = sides[f * perFile + s].pairs;
    return ok && placeAreas(c, sides, 4 * perFile);
}

// The four value maps of a DTZ side whose values go through a map.
bool readMaps(FileCursor& c, uint64_t mapStart, uint32_t* mapIdx, uint16_t* mapLen) {
    for (int k = 0; k < 4; k++) {
        if (!c.has(1)) return false;
        const uint8_t len = *c.here();
        c.p += 1;
        if (!c.has(len)) return false;
        mapIdx[k] = uint32_t(c.p - mapStart);
        mapLen[k] = len;
        c.p += len;
    }
    return true;
}

bool parseDtzPiece(DTZEntry_piece* e, FileCursor& c) {
    const int num = e->num;
    if (num > TBPIECES || !c.has(num + 1)) return false;
    const uint8_t* b = c.here();
    const int order = b[0] & 15;
    for (int i = 0; i < num; i++) e->pieces[i] = b[1 + i] & 15;
    if (!validPieceOrder(e->pieces, num, e->material)) return false;
    setNormPiece(e->norm, e->pieces, num, e->encType);
    const uint64_t tbSize = calcFactorsPiece(e->factor, num, order, e->norm, e->encType);
    if (!tbSize) return false;
    c.p += num + 1;
    c.alignTo(2);

    SideAreas side;
    const bool ok = readPairs(c, side, tbSize, &e->flags, 0);
    e->precomp = side.pairs;
    if (!ok) return false;
    const uint64_t mapStart = c.p;
    e->map = c.base + mapStart;
    if ((e->flags & 2) && !readMaps(c, mapStart, e->mapIdx, e->mapLen)) return false;
    c.alignTo(2);
    return placeAreas(c, &side, 1);
}

bool parseDtzPawn(DTZEntry_pawn* e, FileCursor& c) {
    const int num = e->num;
    if (num > TBPIECES) return false;
    const int s0 = 1 + (e->pawns[1] > 0);
    uint64_t tbSize[4];
    for (int f = 0; f < 4; f++) {
        if (!c.has(num + s0)) return false;
        const uint8_t* b = c.here();
        auto& file = e->file[f];
        const int order = b[0] & 15;
        const int order2 = e->pawns[1] ? b[1] & 15 : 15;
        for (int i = 0; i < num; i++) file.pieces[i] = b[s0 + i] & 15;
        if (!validPawnOrder(file.pieces, num, e->material, e->pawns)) return false;
        if (file.pieces[0] != e->file[0].pieces[0]) return false;
        setNormPawn(file.norm, file.pieces, num, e->pawns);
        tbSize[f] = calcFactorsPawn(file.factor, num, order, order2, file.norm, f, e->pawns);
        if (!tbSize[f]) return false;
        c.p += num + s0;
    }
    c.alignTo(2);

    SideAreas sides[4];
    bool ok = true;
    for (int f = 0; f < 4 && ok; f++) ok = readPairs(c, sides[f], tbSize[f], &e->flags[f], 0);
    for (int f = 0; f < 4; f++) e->file[f].precomp = sides[f].pairs;
    if (!ok) return false;
    const uint64_t mapStart = c.p;
    e->map = c.base + mapStart;
    for (int f = 0; f < 4; f++)
        if ((e->flags[f] & 2) && !readMaps(c, mapStart, e->mapIdx[f], e->mapLen[f])) return false;
    c.alignTo(2);
    return placeAreas(c, sides, 4);
}

}  // namespace

void freeWdlEntry(TBEntry* entry) {
    if (entry->hasPawns) {
        auto* e = static_cast<TBEntry_pawn*>(entry);
        for (auto& file : e->file)
            for (auto*& p : file.precomp) {
                freePairs(p);
                p = nullptr;
            }
    } else {
        auto* e = static_cast<TBEntry_piece*>(entry);
        for (auto*& p : e->precomp) {
            freePairs(p);
            p = nullptr;
        }
    }
    if (entry->data) unmapFile(entry->data, entry->mapping);
    entry->data = nullptr;
    entry->mapping = 0;
}

namespace {

// Logs why a table file that was mapped cannot be used.
void reportUnusable(const FileCursor& c, const char* name, const char* suffix) {
    Logger::LogStream line = Logger::error();
    line << "Corrupted table. " << name << suffix;
    if (c.described && c.described != c.size)
        line << ": " << c.size << " bytes, its header describes " << c.described << "; not used.";
    else
        line << ": its header is damaged or cut short; not used.";
}

}  // namespace

int initTableWdl(TBEntry* entry, const char* name) {
    uint64_t mapping = 0;
    const uint8_t* data = mapFile(name, WDLSUFFIX, &mapping);
    if (!data) return 0;  // mapFile said why
    entry->data = data;
    entry->mapping = mapping;

    FileCursor c{data, mapping, 5};
    bool ok = mapping >= 5 && std::memcmp(data, WDL_MAGIC, 4) == 0 && ((data[4] & 2) != 0) == (entry->hasPawns != 0);
    if (ok) {
        const bool split = data[4] & 1;
        ok = entry->hasPawns ? parseWdlPawn(static_cast<TBEntry_pawn*>(entry), c, split)
                              : parseWdlPiece(static_cast<TBEntry_piece*>(entry), c, split);
    }
    if (!ok) {
        reportUnusable(c, name, WDLSUFFIX);
        freeWdlEntry(entry);
        return 0;
    }
    return 1;
}

void freeDtzEntry(DTZEntry* entry) {
    if (!entry) return;
    if (entry->hasPawns) {
        auto* e = static_cast<DTZEntry_pawn*>(entry);
        for (auto& file : e->file) freePairs(file.precomp);
    } else {
        freePairs(static_cast<DTZEntry_piece*>(entry)->precomp);
    }
    if (entry->data) unmapFile(entry->data, entry->mapping);
    if (entry->hasPawns)
        delete static_cast<DTZEntry_pawn*>(entry);
    else
        delete static_cast<DTZEntry_piece*>(entry);
}

DTZEntry* loadDtzTable(const TBEntry* wdl, const char* name) {
    DTZEntry* entry;
    DTZEntry_piece* piece = nullptr;
    DTZEntry_pawn* pawn = nullptr;
    if (wdl->hasPawns) {
        pawn = new (std::nothrow) DTZEntry_pawn;
        if (!pawn) return nullptr;
        std::memcpy(pawn->pawns, static_cast<const TBEntry_pawn*>(wdl)->pawns, 2);
        entry = pawn;
    } else {
        piece = new (std::nothrow) DTZEntry_piece;
        if (!piece) return nullptr;
        piece->encType = static_cast<const TBEntry_piece*>(wdl)->encType;
        entry = piece;
    }
    entry->key = wdl->key;
    entry->num = wdl->num;
    entry->symmetric = wdl->symmetric;
    entry->hasPawns = wdl->hasPawns;
    std::memcpy(entry->material, wdl->material, sizeof entry->material);

    entry->data = mapFile(name, DTZSUFFIX, &entry->mapping);
    if (!entry->data) {  // mapFile said why
        freeDtzEntry(entry);
        return nullptr;
    }
    const uint8_t* data = entry->data;
    FileCursor c{data, entry->mapping, 5};
    bool ok = entry->mapping >= 5 && std::memcmp(data, DTZ_MAGIC, 4) == 0 &&
              ((data[4] & 2) != 0) == (entry->hasPawns != 0);
    if (ok) ok = pawn ? parseDtzPawn(pawn, c) : parseDtzPiece(piece, c);
    if (!ok) {
        reportUnusable(c, name, DTZSUFFIX);
        freeDtzEntry(entry);
        return nullptr;
    }
    return entry;
}

}  // namespace TableBases
