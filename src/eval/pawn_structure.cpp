#include "eval/pawn_structure.h"

#include <array>
#include <cstdlib>
#include <new>

#include "eval/eval.h"

// ---- The table -------------------------------------------------------------

void ChessPawnHashTable::FreeDeleter::operator()(ChessPawnHashEntry* p) const {
    std::free(p);
}

ChessPawnHashTable::ChessPawnHashTable() {
    // calloc hands out zeroed pages lazily, so a new table costs next to
    // nothing until it is used.
    auto* memory = static_cast<ChessPawnHashEntry*>(std::calloc(ENTRY_COUNT, sizeof(ChessPawnHashEntry)));
    if (!memory) throw std::bad_alloc();
    entries.reset(memory);
}

void ChessPawnHashTable::clear() {
    for (size_t i = 0; i < ENTRY_COUNT; i++) entries[i] = ChessPawnHashEntry{};
}

// ---- Pawn structure --------------------------------------------------------

namespace {

constexpr uint64_t FILE_A = 0x0101010101010101ULL;

struct PawnMasks {
    uint64_t front[2][64];      // same file, strictly ahead
    uint64_t frontSpan[2][64];  // own and adjacent files, strictly ahead
    uint64_t support[2][64];    // adjacent files, on the pawn's rank or behind
    uint64_t adjacentFiles[8];
};

constexpr PawnMasks pawn_masks = [] {
    PawnMasks m{};
    for (int f = 0; f < 8; f++) {
        if (f > 0) m.adjacentFiles[f] |= FILE_A << (f - 1);
        if (f < 7) m.adjacentFiles[f] |= FILE_A << (f + 1);
    }
    for (int sq = 0; sq < 64; sq++) {
        const int f = sq & 7, r = sq >> 3;
        for (int other = 0; other < 64; other++) {
            const int of = other & 7, orank = other >> 3;
            const uint64_t bit = uint64_t(1) << other;
            const bool nearFile = of >= f - 1 && of <= f + 1;
            const bool adjacent = nearFile && of != f;
            if (orank > r && of == f) m.front[WHITE][sq] |= bit;
            if (orank < r && of == f) m.front[BLACK][sq] |= bit;
            if (orank > r && nearFile) m.frontSpan[WHITE][sq] |= bit;
            if (orank < r && nearFile) m.frontSpan[BLACK][sq] |= bit;
            if (orank <= r && adjacent) m.support[WHITE][sq] |= bit;
            if (orank >= r && adjacent) m.support[BLACK][sq] |= bit;
        }
    }
    return m;
}();

inline uint64_t pawnAttackSet(uint64_t pawns, Side s) {
    const uint64_t notA = ~FILE_A, notH = ~(FILE_A << 7);
    return s == WHITE ? ((pawns & notA) << 7) | ((pawns & notH) << 9) : ((pawns & notA) >> 9) | ((pawns & notH) >> 7);
}

inline int distance(int a, int b) {
    const int df = std::abs((a & 7) - (b & 7)), dr = std::abs((a >> 3) - (b >> 3));
    return df > dr ? df : dr;
}

}  // namespace

ChessPawnHashEntry ChessEval::computePawnStructure(const ChessBoard& board) const {
    return pawnStructure<false>(board, nullptr);
}

template <bool Trace>
ChessPawnHashEntry ChessEval::pawnStructure(const ChessBoard& board, ChessEvalTrace* trace) const {
    using namespace EvalTerm;
    ChessPawnHashEntry result{board.pawnHashKey, 0, 0, 0, 0};
    const uint64_t pawns[2] = {board.bitboardPiece[BLACK][PAWN], board.bitboardPiece[WHITE][PAWN]};
    const uint64_t attacks[2] = {pawnAttackSet(pawns[BLACK], BLACK), pawnAttackSet(pawns[WHITE], WHITE)};
    const int endMaterial = piecesValueEnd[PAWN] - piecesValue[PAWN];
    uint64_t passed[2] = {0, 0};

    for (const Side s : {WHITE, BLACK}) {
        const uint64_t own = pawns[s], enemy = pawns[~s];
        int mid = 0, end = 0;
        auto add = [&](int index) {
            mid += params[index].mid;
            end += params[index].end;
            if constexpr (Trace) trace->uses[index][s] += 1;
        };
        for (uint64_t b = own; b;) {
            const Square sq = BitBoards::popLsb(b);
            const uint64_t bit = uint64_t(1) << sq;
            mid += psqt[s][PAWN][sq].mid;
            end += psqt[s][PAWN][sq].end + endMaterial;
            if constexpr (Trace) trace->uses[PawnPsqt + (sq ^ (s == WHITE ? 56 : 0))][s] += 1;

            const bool free = !(enemy & pawn_masks.frontSpan[s][sq]);
            const bool doubled = own & pawn_masks.front[s][sq];
            const bool isolated = !(own & pawn_masks.adjacentFiles[fileOf(sq)]);
            const bool unsupported = !(own & pawn_masks.support[s][sq]);
            const uint64_t stop = s == WHITE ? bit << 8 : bit >> 8;
            const bool stopAttacked = attacks[~s] & stop;

            if (doubled) add(PawnDoubled);
            if (isolated)
                add(PawnIsolated);
            else if (!free && unsupported && stopAttacked)
                add(PawnBackward);
            const bool phalanx = own & pawn_masks.adjacentFiles[fileOf(sq)] & BitBoards::rank[rankOf(sq)];
            if (phalanx || (attacks[s] & bit)) add(PawnConnected + (sq ^ (s == WHITE ? 56 : 0)));
            // Of several free pawns on one file only the front one is passed.
            if (free && !doubled) passed[s] |= bit;
        }
        const int sign = s == WHITE ? 1 : -1;
        result.mid += sign * mid;
        result.end += sign * end;
    }
    result.passedBlack = passed[BLACK];
    result.passedWhite = passed[WHITE];
    return result;
}

template ChessPawnHashEntry ChessEval::pawnStructure<true>(const ChessBoard&, ChessEvalTrace*) const;

const ChessPawnHashEntry& ChessEval::evalPawnStructure(const ChessBoard& board, ChessPawnHashTable& pawnTable) const {
    static constexpr ChessPawnHashEntry no_pawns{0, 0, 0, 0, 0};
    if (!board.pawnHashKey) return no_pawns;
    // The stored key carries the parameter stamp, so entries computed with
    // other pawn parameters are not taken for current ones.
    const uint64_t key = board.pawnHashKey ^ pawnParameterStamp;
    ChessPawnHashEntry& entry = pawnTable.entryFor(board.pawnHashKey);
    if (entry.key != key) {
        entry = computePawnStructure(board);
        entry.key = key;
    }
    return entry;
}

void ChessEval::evalPassedPawns(const ChessBoard& board, uint64_t passedWhite, uint64_t passedBlack, int& mid,
                                int& end) const {
    passedPawns<false>(board, passedWhite, passedBlack, mid, end, nullptr);
}

template <bool Trace>
void ChessEval::passedPawns(const ChessBoard& board, uint64_t passedWhite, uint64_t passedBlack, int& mid, int& end,
                            ChessEvalTrace* trace) const {
    using namespace EvalTerm;
    for (const Side s : {WHITE, BLACK}) {
        const int sign = s == WHITE ? 1 : -1;
        const Square ownKing = board.kingSquare[s], enemyKing = board.kingSquare[~s];
        int m = 0, e = 0;
        auto add = [&](int index, int times) {
            m += times * params[index].mid;
            e += times * params[index].end;
            if constexpr (Trace) trace->uses[index][s] += float(times);
        };
        for (uint64_t b = s == WHITE ? passedWhite : passedBlack; b;) {
            const Square sq = BitBoards::popLsb(b);
            const int r = s == WHITE ? rankOf(sq) : 7 - rankOf(sq);
            add(PassedPawn + r, 1);
            const Square stop = s == WHITE ? sq + 8 : sq - 8;
            if (stop >= 0 && stop < 64 && !board.pieces[stop]) add(PassedPawnFreeStop + r, 1);
            add(PassedPawnEnemyKing + r, distance(enemyKing, sq) - 1);
            add(PassedPawnOwnKing + r, distance(ownKing, sq) - 1);
        }
        mid += sign * m;
        end += sign * e;
    }
}

template void ChessEval::passedPawns<true>(const ChessBoard&, uint64_t, uint64_t, int&, int&, ChessEvalTrace*) const;
