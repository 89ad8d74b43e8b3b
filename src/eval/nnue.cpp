// The network evaluation: file reading, the accumulators and the output
// layer. Additions of int16 wrap the same way in every program, and the
// output sums cannot overflow their int32 lanes (see evaluate), so the
// vector and plain paths give the same integers.
#include "eval/nnue.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/whole_file.h"

using namespace Nnue;

// The built-in network, embedded by the assembler from the file the build
// names (VELMOR_NETWORK_FILE).
#ifndef VELMOR_NETWORK_FILE
#error "VELMOR_NETWORK_FILE must name the built-in network file"
#endif
// The end label follows the included bytes directly, so the distance between the two labels is
// exactly the file's size. The closing .previous returns to the section that was active before;
// without it, whatever follows would land in the read-only section too.
asm(".section .rodata\n"
    ".balign 64\n"
    ".global velmorNetworkData\n"
    "velmorNetworkData:\n"
    ".incbin \"" VELMOR_NETWORK_FILE
    "\"\n"
    ".global velmorNetworkEnd\n"
    "velmorNetworkEnd:\n"
    ".previous\n");
// Declared as arrays because the labels are addresses, not pointers stored in memory. The C
// linkage keeps the names unmangled, so they match the assembler labels.
extern "C" const unsigned char velmorNetworkData[];
extern "C" const unsigned char velmorNetworkEnd[];

namespace {

// Built from single bytes, so it needs no alignment and gives the same number on a machine of
// either byte order. The casts come before the shifts because a byte of 128 or more, shifted by 24
// as a plain int, would run into the sign bit.
uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The pointer is taken by reference and left just behind the last value, so successive calls walk
// through the arrays of the file. There is no bounds check here: the caller must have checked the
// size. Bytes FF FF become 65535 and then -1.
void readI16(const unsigned char*& p, int16_t* out, size_t count) {
    for (size_t i = 0; i < count; i++, p += 2) out[i] = int16_t(uint16_t(p[0] | p[1] << 8));
}

void writeU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// The inverse of readI16. Going through uint16_t gives negative weights their two's complement
// bytes: -2 is written as FE FF.
void writeI16(std::vector<unsigned char>& out, const int16_t* v, size_t count) {
    for (size_t i = 0; i < count; i++) {
        out.push_back(uint8_t(uint16_t(v[i])));
        out.push_back(uint8_t(uint16_t(v[i]) >> 8));
    }
}

inline const int16_t* column(const ChessNetwork& net, int feature) {
    return net.inputWeights + size_t(feature) * HIDDEN;
}

// out = base + the added columns - the removed ones, in one pass: a tile
// of registers is loaded once, takes every column, and is stored once.
// int16 additions wrap the same way in the vector and the plain code.
#if defined(__AVX2__)
using Vector = __m256i;
constexpr int LANES = 16;
inline Vector loadLanes(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void storeLanes(int16_t* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vector add16(Vector a, Vector b) { return _mm256_add_epi16(a, b); }
inline Vector sub16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
#elif defined(__SSE2__)
using Vector = __m128i;
constexpr int LANES = 8;
inline Vector loadLanes(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeLanes(int16_t* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vector add16(Vector a, Vector b) { return _mm_add_epi16(a, b); }
inline Vector sub16(Vector a, Vector b) { return _mm_sub_epi16(a, b); }
#endif

[[gnu::always_inline]] inline void sumColumns(const int16_t* base, int16_t* out, const int16_t* const* added,
                                              int addedCount,
                const int16_t* const* removed, int removedCount) {
#if defined(__AVX2__) || defined(__SSE2__)
    constexpr int TILE = 8;  // registers: half of what AVX2 and SSE2 have
    static_assert(HIDDEN % (TILE * LANES) == 0);
    for (int i = 0; i < HIDDEN; i += TILE * LANES) {
        Vector r[TILE];
        for (int k = 0; k < TILE; k++) r[k] = loadLanes(base + i + k * LANES);
        for (int a = 0; a < addedCount; a++)
            for (int k = 0; k < TILE; k++) r[k] = add16(r[k], loadLanes(added[a] + i + k * LANES));
        for (int s = 0; s < removedCount; s++)
            for (int k = 0; k < TILE; k++) r[k] = sub16(r[k], loadLanes(removed[s] + i + k * LANES));
        for (int k = 0; k < TILE; k++) storeLanes(out + i + k * LANES, r[k]);
    }
#else
    for (int i = 0; i < HIDDEN; i++) {
        int v = base[i];
        for (int a = 0; a < addedCount; a++) v += added[a][i];
        for (int s = 0; s < removedCount; s++) v -= removed[s][i];
        out[i] = int16_t(v);
    }
#endif
}

}  // namespace

namespace {

// changesOf, inlined where the stack brings its entries up to date.
[[gnu::always_inline]] inline PieceChanges movedPieces(ChessMove move, Side us) {
    PieceChanges c;
    const Square from = move.from(), to = move.to();
    const uint8_t side = uint8_t(us);
    if (move.isCastling()) {
        // King takes rook: king to g or c, rook to f or d of its first rank.
        const Square home = us == WHITE ? A1 : A8;
        const bool kingSide = from < to;
        c.removed[0] = {side, KING, uint8_t(from)};
        c.removed[1] = {side, ROOK, uint8_t(to)};
        c.added[0] = {side, KING, uint8_t(home + (kingSide ? 6 : 2))};
        c.added[1] = {side, ROOK, uint8_t(home + (kingSide ? 5 : 3))};
        c.removedCount = c.addedCount = 2;
        return c;
    }
    c.removed[c.removedCount++] = {side, uint8_t(move.piece()), uint8_t(from)};
    c.added[c.addedCount++] = {side, uint8_t(move.promotion() ? move.promotion() : move.piece()), uint8_t(to)};
    if (move.isCapture()) {
        const Square captured = move.isEnPassant() ? (us == WHITE ? to - 8 : to + 8) : to;
        c.removed[c.removedCount++] = {uint8_t(~us), uint8_t(move.captured()), uint8_t(captured)};
    }
    return c;
}

}  // namespace

PieceChanges Nnue::changesOf(ChessMove move, Side us) {
    return movedPieces(move, us);
}

bool Nnue::kingChangesWing(ChessMove move, Side us) {
    if (move.isNull() || move.piece() != KING) return false;
    const Square to = move.isCastling() ? Square((us == WHITE ? A1 : A8) + (move.from() < move.to() ? 6 : 2))
                                        : move.to();
    return ((move.from() & 7) >= 4) != ((to & 7) >= 4);
}

const ChessNetwork& ChessNetwork::builtIn() {
    // A local static is initialised once, even if several threads arrive together. The object is
    // never deleted, so the reference stays valid until the process ends, also in destructors of
    // other statics.
    static const ChessNetwork* net = [] {
        auto* n = new ChessNetwork;
        const std::string error = n->loadFromMemory(velmorNetworkData, size_t(velmorNetworkEnd - velmorNetworkData));
        if (!error.empty()) {
            // A build with a broken file is a build fault: say so and stop.
            std::fprintf(stderr, "built-in network: %s\n", error.c_str());
            std::abort();
        }
        return n;
    }();
    return *net;
}

namespace {

// The form a file's head gives: its version, flags, outputs and the size
// of the head. Empty when the head is one this program reads, else why not.
struct FileForm {
    uint32_t version = 0, flags = 0, buckets = 1;
    size_t headSize = 16;
    size_t fileSize() const {
        return headSize + 2 * (size_t(INPUTS) * HIDDEN + HIDDEN) + buckets * (2 * 2 * HIDDEN + 4);
    }
};

std::string readForm(const unsigned char* data, size_t size, FileForm& form) {
    if (size < 16 || std::memcmp(data, ChessNetwork::MAGIC, 8) != 0) return "not a Velmor network file";
    form.version = readU32(data + 8);
    const uint32_t hidden = readU32(data + 12);
    if (form.version < ChessNetwork::VERSION || form.version > ChessNetwork::FLAGGED_VERSION)
        return "network file version " + std::to_string(form.version) + ", expected 1 to 3";
    if (hidden != HIDDEN)
        return "network has " + std::to_string(hidden) + " hidden neurons, this program needs " +
               std::to_string(HIDDEN);
    form.flags = form.version == ChessNetwork::MIRRORED_VERSION ? 1 : 0;
    if (form.version == ChessNetwork::FLAGGED_VERSION) {
        if (size < 24) return "the head of the network file is cut short";
        form.flags = readU32(data + 16);
        form.buckets = readU32(data + 20);
        form.headSize = 24;
        if (form.flags > 1) return "network file flags " + std::to_string(form.flags) + ", expected 0 or 1";
        if (form.buckets != 1 && form.buckets != uint32_t(OUTPUT_BUCKETS))
            return "network has " + std::to_string(form.buckets) + " outputs, this program reads 1 or " +
                   std::to_string(OUTPUT_BUCKETS);
    }
    return "";
}

}  // namespace

size_t ChessNetwork::fileSize() const {
    FileForm form;
    form.buckets = uint32_t(outputBuckets);
    if (outputBuckets != 1) form.headSize = 24;
    return form.fileSize();
}

std::string ChessNetwork::loadFromMemory(const unsigned char* data, size_t size) {
    FileForm form;
    const std::string problem = readForm(data, size, form);
    if (!problem.empty()) return problem;
    if (size != form.fileSize())
        return "network file has " + std::to_string(size) + " bytes, expected " + std::to_string(form.fileSize());
    auto next = std::make_unique<ChessNetwork>();
    const unsigned char* p = data + form.headSize;
    readI16(p, next->inputWeights, size_t(INPUTS) * HIDDEN);
    readI16(p, next->inputBias, HIDDEN);
    readI16(p, next->outputWeights, size_t(form.buckets) * 2 * HIDDEN);
    for (uint32_t b = 0; b < form.buckets; b++, p += 4) next->outputBias[b] = int32_t(readU32(p));
    next->mirrored = form.flags & 1;
    next->outputBuckets = int(form.buckets);
    for (int16_t w : next->outputWeights)
        if (w > MAX_OUTPUT_WEIGHT || w < -MAX_OUTPUT_WEIGHT) return "output weight out of range";
    *this = *next;
    return "";
}

std::string ChessNetwork::load(const std::string& fileName) {
    // The head is read and checked first, then exactly the size it promises
    // and one byte more: a folder, a device or an endless file is refused
    // without reading more than a network holds.
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec)) return fileName + " is a folder, not a network file";
    try {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) return "cannot open " + fileName;
        std::vector<unsigned char> bytes(MAX_FILE_SIZE + 1);
        in.read(reinterpret_cast<char*>(bytes.data()), 24);
        size_t size = size_t(in.gcount());
        FileForm form;
        if (readForm(bytes.data(), size, form).empty() && size == 24) {
            in.read(reinterpret_cast<char*>(bytes.data() + 24), std::streamsize(form.fileSize() + 1 - 24));
            size += size_t(in.gcount());
        }
        if (in.bad()) return "cannot read " + fileName;
        if (size > form.fileSize())
            return "network file is longer than the " + std::to_string(form.fileSize()) + " bytes expected";
        return loadFromMemory(bytes.data(), size);
    } catch (const std::exception& e) {
        return "cannot read " + fileName + ": " + e.what();
    }
}

bool ChessNetwork::save(const std::string& fileName, std::string* error) const {
    std::vector<unsigned char> out(MAGIC, MAGIC + 8);
    if (outputBuckets == 1) {
        writeU32(out, mirrored ? MIRRORED_VERSION : VERSION);
        writeU32(out, HIDDEN);
    } else {
        writeU32(out, FLAGGED_VERSION);
        writeU32(out, HIDDEN);
        writeU32(out, mirrored ? 1 : 0);
        writeU32(out, uint32_t(outputBuckets));
    }
    writeI16(out, inputWeights, size_t(INPUTS) * HIDDEN);
    writeI16(out, inputBias, HIDDEN);
    writeI16(out, outputWeights, size_t(outputBuckets) * 2 * HIDDEN);
    for (int b = 0; b < outputBuckets; b++) writeU32(out, uint32_t(outputBias[b]));
    std::string problem;
    if (writeWholeFile(fileName, std::string(out.begin(), out.end()), problem)) return true;
    if (error) *error = problem;
    return false;
}

void ChessNetwork::refresh(const ChessBoard& board, Side viewer, ChessAccumulator& acc) const {
    const int flip = mirrorOf(mirrored, board.kingSquare[viewer]);
    const int16_t* columns[64];  // one piece a square at most
    int count = 0;
    for (int side = 0; side < 2; side++)
        for (int type = PAWN; type <= KING; type++)
            for (uint64_t b = board.bitboardPiece[side][type]; b; b &= b - 1)
                columns[count++] = column(*this, featureIndex(viewer, Side(side), type, std::countr_zero(b), flip));
    sumColumns(inputBias, acc.values[viewer], columns, count, nullptr, 0);
    acc.flip[viewer] = int8_t(flip);
}

void ChessNetwork::refresh(const ChessBoard& board, ChessAccumulator& acc) const {
    refresh(board, WHITE, acc);
    refresh(board, BLACK, acc);
}

namespace {

// One viewer's half after a move: parent's plus the changes.
[[gnu::always_inline]] inline void updateHalf(const ChessNetwork& net, const ChessAccumulator& parent,
                                              const PieceChanges& changes, Side viewer, ChessAccumulator& acc) {
    const int flip = parent.flip[viewer];
    const int16_t* added[2];
    const int16_t* removed[2];
    for (int i = 0; i < changes.addedCount; i++) {
        const auto& p = changes.added[i];
        added[i] = column(net, featureIndex(viewer, Side(p.side), p.type, p.square, flip));
    }
    for (int i = 0; i < changes.removedCount; i++) {
        const auto& p = changes.removed[i];
        removed[i] = column(net, featureIndex(viewer, Side(p.side), p.type, p.square, flip));
    }
    sumColumns(parent.values[viewer], acc.values[viewer], added, changes.addedCount, removed, changes.removedCount);
    acc.flip[viewer] = int8_t(flip);
}

}  // namespace

void ChessNetwork::update(const ChessAccumulator& parent, const PieceChanges& changes, Side viewer,
                          ChessAccumulator& acc) const {
    updateHalf(*this, parent, changes, viewer, acc);
}

void ChessNetwork::update(const ChessAccumulator& parent, const PieceChanges& changes, ChessAccumulator& acc) const {
    for (const Side viewer : {WHITE, BLACK}) updateHalf(*this, parent, changes, viewer, acc);
}

// The output layer: the sum over both halves of (c * c >> 1) * w with
// c = clamp(a, 0, QA). The vector code squares c in int16 lanes (c * c <
// 65536 as an unsigned number), halves it (< 32768, a signed int16 again)
// and multiplies by w into int32 pairs. The steps take turns over
// REGISTERS sums, so that each int32 lane gathers at most LANE_PRODUCTS
// products, at most LANE_PRODUCTS * 32512 * 1024 < 2^31: no overflow, the
// same sum as the plain code.
namespace {

inline int finish(int64_t sum, int32_t outputBias) {
    return int((sum * 2 / QA + outputBias) * SCALE / (QA * QB));
}

#if defined(__AVX2__) || defined(__SSE2__)
// Products a lane takes over both halves: two a step, one step for every
// LANES neurons.
constexpr int LANE_STEPS = 2 * HIDDEN / LANES;
constexpr int REGISTERS = std::max(1, 2 * LANE_STEPS / LANE_PRODUCTS);
static_assert(2 * LANE_STEPS <= REGISTERS * LANE_PRODUCTS && LANE_STEPS % REGISTERS == 0,
              "the products of a lane fit its int32");
#endif

}  // namespace

int ChessNetwork::evaluate(const ChessAccumulator& acc, Side sideToMove, int bucket) const {
#if defined(__AVX2__) || defined(__SSE2__)
    const int16_t* halves[2] = {acc.values[sideToMove], acc.values[~sideToMove]};
    const int16_t* const output = outputWeights + size_t(bucket) * 2 * HIDDEN;
#if defined(__AVX2__)
    const Vector zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(QA);
    auto product = [&](Vector v, Vector w) {
        v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
        return _mm256_madd_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(v, v), 1), w);
    };
    auto add32 = [](Vector a, Vector b) { return _mm256_add_epi32(a, b); };
#else
    const Vector zero = _mm_setzero_si128(), top = _mm_set1_epi16(QA);
    auto product = [&](Vector v, Vector w) {
        v = _mm_min_epi16(_mm_max_epi16(v, zero), top);
        return _mm_madd_epi16(_mm_srli_epi16(_mm_mullo_epi16(v, v), 1), w);
    };
    auto add32 = [](Vector a, Vector b) { return _mm_add_epi32(a, b); };
#endif
    Vector totals[REGISTERS];
    for (Vector& t : totals) t = zero;
    int step = 0;
    for (int h = 0; h < 2; h++) {
        const int16_t* weights = output + h * HIDDEN;
        for (int i = 0; i < HIDDEN; i += LANES, step++) {
            Vector& total = totals[step % REGISTERS];
            total = add32(total, product(loadLanes(halves[h] + i), loadLanes(weights + i)));
        }
    }
    int64_t sum = 0;
    for (const Vector& t : totals) {
        alignas(32) int32_t lanes[LANES / 2];
        std::memcpy(lanes, &t, sizeof t);
        for (int32_t l : lanes) sum += l;
    }
    return finish(sum, outputBias[bucket]);
#else
    return evaluateReference(acc, sideToMove, bucket);
#endif
}

int ChessNetwork::evaluateReference(const ChessAccumulator& acc, Side sideToMove, int bucket) const {
    const int16_t* halves[2] = {acc.values[sideToMove], acc.values[~sideToMove]};
    const int16_t* const output = outputWeights + size_t(bucket) * 2 * HIDDEN;
    int64_t sum = 0;
    for (int h = 0; h < 2; h++)
        for (int i = 0; i < HIDDEN; i++) {
            const int c = std::clamp<int>(halves[h][i], 0, QA);
            sum += int64_t((c * c) >> 1) * output[h * HIDDEN + i];
        }
    return finish(sum, outputBias[bucket]);
}

int ChessNetwork::evaluate(const ChessBoard& board) const {
    ChessAccumulator acc;
    refresh(board, acc);
    return evaluate(acc, board.side, bucketOf(board));
}

void ChessNetworkStack::reset(const ChessNetwork& network, const ChessBoard& board, int distance) {
    if (!entries) entries.reset(new Entry[SIZE]);
    net = &network;
    refreshDistance = distance;
    top = entries.get();
    net->refresh(board, top->acc);
    top->computed[WHITE] = top->computed[BLACK] = true;
}

// Both halves from the entry from on, each move's changes worked out once.
void ChessNetworkStack::updateBoth(Entry* from) {
    for (Entry* e = from; e != top; e++) {
        Entry& next = *(e + 1);
        if (next.move.isNull())
            next.acc = e->acc;
        else
            net->update(e->acc, movedPieces(next.move, next.mover), next.acc);
        next.computed[WHITE] = next.computed[BLACK] = true;
    }
}

const ChessAccumulator& ChessNetworkStack::current(const ChessBoard& board) {
    if (top->computed[WHITE] && top->computed[BLACK]) return top->acc;
    if (!net->mirrored) {
        // The halves are always computed together.
        Entry* e = top;
        while (!e->computed[WHITE]) e--;
        if (top - e > refreshDistance) {
            net->refresh(board, top->acc);
            top->computed[WHITE] = top->computed[BLACK] = true;
        } else {
            updateBoth(e);
        }
        return top->acc;
    }
    // For each viewer: the last entry where its half is computed, and
    // whether its half is started afresh instead.
    Entry* from[2];
    bool refresh[2];
    for (const Side viewer : {WHITE, BLACK}) {
        Entry* e = top;
        bool wingChanged = false;
        for (; !e->computed[viewer]; e--)
            wingChanged |= e->mover == viewer && Nnue::kingChangesWing(e->move, viewer);
        from[viewer] = e;
        refresh[viewer] = wingChanged || top - e > refreshDistance;
    }
    if (!refresh[WHITE] && !refresh[BLACK] && from[WHITE] == from[BLACK]) {
        updateBoth(from[WHITE]);
        return top->acc;
    }
    for (const Side viewer : {WHITE, BLACK}) {
        if (top->computed[viewer]) continue;
        if (refresh[viewer]) {
            net->refresh(board, viewer, top->acc);
        } else {
            for (Entry* e = from[viewer]; e != top; e++) {
                Entry& next = *(e + 1);
                if (next.move.isNull()) {
                    std::copy_n(e->acc.values[viewer], HIDDEN, next.acc.values[viewer]);
                    next.acc.flip[viewer] = e->acc.flip[viewer];
                } else {
                    net->update(e->acc, movedPieces(next.move, next.mover), viewer, next.acc);
                }
                next.computed[viewer] = true;
            }
        }
        top->computed[viewer] = true;
    }
    return top->acc;
}

int ChessNetworkStack::evaluate(const ChessBoard& board) {
    return net->evaluate(current(board), board.side, net->bucketOf(board));
}
