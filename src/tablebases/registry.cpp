/*
 * Finds which endgame tables exist on disk and makes them reachable by material, leaving the
 * mapping and parsing of a file until its entry is first prepared. initTablebases drops the
 * previous set, splits the path list and tries candidate names; initTb turns a found name into an
 * entry of a fixed array, and TB_hash holds pointers into those arrays. materialKey and initTb
 * build keys by the same rule, so lookup can go from a board's material to its entry. prepareEntry
 * then loads the file once, and release undoes all of it before another scan.
 */
#include "tablebases/registry.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/logger.h"
#include "tablebases/table_files.h"
#include "tablebases/tablebases.h"

namespace TableBases {

std::string pathString;
std::vector<std::string> paths;
TBEntry_piece TB_piece[TBMAX_PIECE];
TBEntry_pawn TB_pawn[TBMAX_PAWN];
int TBnum_piece = 0;
int TBnum_pawn = 0;
TBHashEntry TB_hash[1 << TB_HASH_BITS][HSHMAX];
DTZTableEntry DTZ_table[DTZ_ENTRIES];
int TBlargest = 0;
bool initialized = false;
std::mutex TB_mutex;
const char* const WDLSUFFIX = ".rtbw";
const char* const DTZSUFFIX = ".rtbz";
const char pchr[7] = "KQRBNP";
bool heapCopiesForTesting = false;

namespace {

// Piece type of a letter of pchr (king first).
int typeOfLetter(char c) {
    // The letters run opposite to the piece types, which must stay consecutive: K at index 0 gives
    // KING, P at index 5 gives KING - 5, which is PAWN.
    for (int i = 0; i < 6; i++)
        if (pchr[i] == c) return KING - i;
    return NO_PIECE;
}

// Key of n pieces of one code: the first n keys of its Zobrist row.
uint64_t pieceKeys(int code, int n) {
    uint64_t key = 0;
    // The result depends on the count alone, not on squares: two rooks give key 0 xor key 1 of the
    // rook row, and no pieces give 0. The limit of 64 keeps the index inside the row.
    for (int i = 0; i < n && i < 64; i++) key ^= Zobrist::piece[code][i];
    return key;
}

// The heap copy of a file (tests only); null on failure.
void* readWholeFile(int fd, uint64_t size) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer) return nullptr;
    // read may deliver less than asked, so the loop continues from the bytes already stored. An
    // end of file before size bytes counts as failure.
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, buffer + done, size_t(size - done));
        if (n <= 0) {
            std::free(buffer);
            return nullptr;
        }
        done += uint64_t(n);
    }
    return buffer;
}

void insertKey(uint64_t key, TBEntry* entry) {
    // The top 10 bits of the key select one of 1024 buckets, and lookup must use the same shift.
    auto& bucket = TB_hash[key >> (64 - TB_HASH_BITS)];
    for (auto& slot : bucket) {
        if (!slot.ptr) {
            slot.key.store(key, std::memory_order_relaxed);
            slot.ptr = entry;
            return;
        }
    }
    Logger::error() << "HSHMAX too low!";
}

}  // namespace

uint64_t materialKey(const ChessBoard& board, bool swapColours) {
    uint64_t key = 0;
    for (int side = BLACK; side <= WHITE; side++) {
        // Swapping gives the key of the same material with colours exchanged, without touching the
        // board.
        const int colour = swapColours ? side ^ 1 : side;
        for (int type = PAWN; type <= KING; type++)
            key ^= pieceKeys(type + 8 * colour, BitBoards::popCount(board.bitboardPiece[side][type]));
    }
    return key;
}

int openTb(const char* name, const char* suffix) {
    // The first directory holding the file wins, and the caller must close the returned
    // descriptor.
    for (const std::string& dir : paths) {
        const std::string file = dir + "/" + name + suffix;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return -1;
}

const uint8_t* mapFile(const char* name, const char* suffix, uint64_t* mapping) {
    const int fd = openTb(name, suffix);
    if (fd < 0) {
        Logger::error() << "Could not find " << name << suffix;
        return nullptr;
    }
    struct stat st;
    const bool sized = fstat(fd, &st) == 0;
    if (sized && st.st_size == 0) {
        // An emptied file: the table is damaged, not missing.
        ::close(fd);
        Logger::error() << "Corrupted table. " << name << suffix << " is empty; not used.";
        return nullptr;
    }
    // MAP_FAILED stands for failure of either way of loading, and it also remains when fstat
    // fails, so one check below covers them all.
    void* data = MAP_FAILED;
    if (sized && st.st_size > 0) {
        if (heapCopiesForTesting) {
            data = readWholeFile(fd, uint64_t(st.st_size));
            if (!data) data = MAP_FAILED;
        } else {
            // A mapping outlives its descriptor, so the close below leaves the data readable until
            // unmapFile.
            data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        }
    }
    ::close(fd);
    if (data == MAP_FAILED) {
        Logger::error() << "Could not mmap() " << name << suffix << ".";
        return nullptr;
    }
    *mapping = uint64_t(st.st_size);
    return static_cast<const uint8_t*>(data);
}

// The flag must have the value it had when the data was loaded, because a malloc block and a
// mapping are released differently.
void unmapFile(const uint8_t* data, uint64_t mapping) {
    if (heapCopiesForTesting)
        std::free(const_cast<uint8_t*>(data));
    else
        munmap(const_cast<uint8_t*>(data), size_t(mapping));
}

void prtStr(const ChessBoard& board, char* out, int mirror) {
    const Side first = mirror ? BLACK : WHITE;
    // With White holding K and R and Black K and P, mirror 0 writes KRvKP and mirror 1 writes
    // KPvKR.
    for (Side s : {first, ~first}) {
        for (int type = KING; type >= PAWN; type--) {
            const char letter = pchr[KING - type];
            for (int n = BitBoards::popCount(board.bitboardPiece[s][type]); n > 0; n--) *out++ = letter;
        }
        if (s == first) *out++ = 'v';
    }
    *out = 0;
}

void initTb(const std::string& name) {
    // Pieces per colour (0: written first, 1: second) and type.
    int count[2][7] = {};
    int colour = 0, num = 0;
    for (char c : name) {
        if (c == 'v') {
            colour = 1;
            continue;
        }
        const int type = typeOfLetter(c);
        if (type == NO_PIECE) return;
        count[colour][type]++;
        num++;
    }
    // key takes the first colour as White, key2 takes it as Black. They are equal for a name such
    // as KRvKR, which marks the table symmetric.
    uint64_t key = 0, key2 = 0;
    for (int type = PAWN; type <= KING; type++) {
        key ^= pieceKeys(type + 8 * WHITE, count[0][type]) ^ pieceKeys(type + 8 * BLACK, count[1][type]);
        key2 ^= pieceKeys(type + 8 * BLACK, count[0][type]) ^ pieceKeys(type + 8 * WHITE, count[1][type]);
    }
    if (num > TBPIECES) return;
    const bool hasPawns = count[0][PAWN] + count[1][PAWN] > 0;

    TBEntry* entry;
    if (hasPawns) {
        if (TBnum_pawn == TBMAX_PAWN) {
            Logger::error() << "TBMAX_PAWN limit too low!";
            return;
        }
        TBEntry_pawn* e = &TB_pawn[TBnum_pawn++];
        // For KPPvKP the counts 2 and 1 are swapped below to 1 and 2; for KPPvK they stay 2 and 0.
        e->pawns[0] = uint8_t(count[0][PAWN]);
        e->pawns[1] = uint8_t(count[1][PAWN]);
        // The leading colour is the one with fewer pawns, but at least one.
        if (e->pawns[1] > 0 && (e->pawns[0] == 0 || e->pawns[1] < e->pawns[0])) std::swap(e->pawns[0], e->pawns[1]);
        // Array entries are reused after release, so the previous table's factors and orders are
        // cleared here.
        for (auto& file : e->file) file = TBEntry_pawn::File{};
        entry = e;
    } else {
        if (TBnum_piece == TBMAX_PIECE) {
            Logger::error() << "TBMAX_PIECE limit too low!";
            return;
        }
        TBEntry_piece* e = &TB_piece[TBnum_piece++];
        // Three unique pieces lead when the material has them; else the kings.
        int unique = 0;
        // KRvK has three single pieces (K, R and the other K) and gets type 0; KRRvK has only the
        // two kings and gets type 2.
        for (int c = 0; c < 2; c++)
            for (int type = PAWN; type <= KING; type++) unique += count[c][type] == 1;
        e->encType = unique >= 3 ? 0 : 2;
        e->precomp[0] = e->precomp[1] = nullptr;
        entry = e;
    }
    entry->data = nullptr;
    entry->mapping = 0;
    entry->key = key;
    entry->ready.store(0, std::memory_order_relaxed);
    entry->num = uint8_t(num);
    entry->symmetric = key == key2;
    entry->hasPawns = hasPawns;
    entry->failed = false;
    entry->dtzFailed = false;
    entry->corruptionLogged.store(false, std::memory_order_relaxed);
    for (int type = PAWN; type <= KING; type++) {
        // The offset of 8 for the second colour matches the piece codes in the files, so a decoded
        // piece order can be compared with these counts directly.
        entry->material[type] = uint8_t(count[0][type]);
        entry->material[8 + type] = uint8_t(count[1][type]);
    }
    if (num > TBlargest) TBlargest = num;

    insertKey(key, entry);
    // The second key lets a board with colours reversed reach the same entry. A symmetric table
    // has one key and needs one slot.
    if (key2 != key) insertKey(key2, entry);
}

TBEntry* lookup(uint64_t key) {
    for (const auto& slot : TB_hash[key >> (64 - TB_HASH_BITS)])
        if (slot.key.load(std::memory_order_relaxed) == key && slot.ptr) return slot.ptr;
    return nullptr;
}

bool prepareEntry(TBEntry* entry, const ChessBoard& board, uint64_t key) {
    std::lock_guard<std::mutex> lock(TB_mutex);
    // Another thread may have prepared the entry while this one waited for the lock. The mutex
    // already orders the accesses, so a relaxed load is enough.
    if (entry->ready.load(std::memory_order_relaxed)) return true;
    // A thread that looked the entry up before its keys were cleared can still arrive here, and
    // must not load the file again.
    if (entry->failed) return false;
    char name[40];
    // The name must start with the table's first colour. If Black holds the rook of KRvK, the key
    // differs from entry->key and mirroring writes Black's pieces first.
    prtStr(board, name, key != entry->key);
    if (!initTableWdl(entry, name)) {
        // Later probes no longer find the table.
        entry->failed = true;
        for (auto& bucket : TB_hash)
            for (auto& slot : bucket)
                if (slot.ptr == entry) slot.key.store(0, std::memory_order_relaxed);
        return false;
    }
    // Comes last, and with release order, so that a thread seeing 1 through an acquire load also
    // sees the parsed fields.
    entry->ready.store(1, std::memory_order_release);
    return true;
}

void reportCorruption(std::atomic<bool>& logged) {
    // exchange returns the old value, so only one of several threads racing here logs.
    if (!logged.exchange(true, std::memory_order_relaxed)) Logger::error() << "Corrupted table.";
}

void release() {
    // Entries must be freed before the counts are reset, since the counts bound these loops. No
    // probe may run meanwhile, as the memory is freed without taking TB_mutex.
    for (int i = 0; i < TBnum_piece; i++) freeWdlEntry(&TB_piece[i]);
    for (int i = 0; i < TBnum_pawn; i++) freeWdlEntry(&TB_pawn[i]);
    for (auto& slot : DTZ_table) {
        freeDtzEntry(slot.entry);
        slot = DTZTableEntry{};
    }
    for (auto& bucket : TB_hash)
        for (auto& slot : bucket) {
            slot.key.store(0, std::memory_order_relaxed);
            slot.ptr = nullptr;
        }
    TBnum_piece = TBnum_pawn = 0;
    TBlargest = 0;
    paths.clear();
    pathString.clear();
}

void initTablebases(const char* pathList) {
    if (!initialized) {
        initIndices();
        initialized = true;
    }
    // Without this, a second scan would add its entries after the old ones and keep the old
    // directories.
    release();
    pathString = pathList ? pathList : "";
    if (pathString.empty() || pathString == "<empty>") return;

    // Directories in order; empty pieces (";;", a trailing ";") are skipped.
    for (size_t start = 0; start <= pathString.size();) {
        // For "a;;b" the pieces are "a", an empty one and "b"; start then becomes 5, past the size
        // of 4, and the loop ends.
        size_t end = pathString.find(';', start);
        if (end == std::string::npos) end = pathString.size();
        if (end > start) paths.push_back(pathString.substr(start, end - start));
        start = end + 1;
    }

    // Every name of up to six pieces, each side's letters strongest first.
    const auto tryName = [](const std::string& name) {
        // Opening serves only to test that the WDL file exists; its content is not examined during
        // the scan.
        const int fd = openTb(name.c_str(), WDLSUFFIX);
        if (fd < 0) return;
        ::close(fd);
        initTb(name);
    };
    // Index 0 is the king, already in K and vK, so the loops run from 1 (queen) to 5 (pawn).
    const auto L = [](int i) { return pchr[i]; };
    const std::string K = "K", vK = "vK";
    for (int i = 1; i < 6; i++) tryName(K + L(i) + vK);
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++) tryName(K + L(i) + L(j) + vK);
    // Starting j at i tries KQvKR but not KRvKQ, which is the same material with colours
    // exchanged.
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++) tryName(K + L(i) + vK + L(j));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = 1; k < 6; k++) tryName(K + L(i) + L(j) + vK + L(k));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = j; k < 6; k++) tryName(K + L(i) + L(j) + L(k) + vK);
    // When both first extra pieces are equal, l starts at j so that the second side is never the
    // stronger: KQRvKQQ is skipped, since KQQvKQR covers it.
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = i; k < 6; k++)
                for (int l = (i == k) ? j : k; l < 6; l++) tryName(K + L(i) + L(j) + vK + L(k) + L(l));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = j; k < 6; k++)
                for (int l = 1; l < 6; l++) tryName(K + L(i) + L(j) + L(k) + vK + L(l));
    for (int i = 1; i < 6; i++)
        for (int j = i; j < 6; j++)
            for (int k = j; k < 6; k++)
                for (int l = k; l < 6; l++) tryName(K + L(i) + L(j) + L(k) + L(l) + vK);

    Logger::info() << "Found " << (TBnum_piece + TBnum_pawn) << " tablebases.";
}

}  // namespace TableBases
