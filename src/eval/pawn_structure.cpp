/*
 * Scores the pawn structure of both sides, finds their passed pawns, and caches the result by pawn
 * key. evalPawnStructure is the cached way in: it picks a slot, compares the key, and on a
 * mismatch overwrites the slot through computePawnStructure. The scoring itself is a template, so
 * that the same code can also record its terms. It tests each pawn against masks built at compile
 * time. The returned reference points into the table and changes when another position takes the
 * slot.
 */
#include "eval/pawn_structure.h"

#include <array>
#include <cstdlib>
#include <new>

#include "eval/eval.h"

// ---- The table -------------------------------------------------------------

void ChessPawnHashTable::FreeDeleter::operator()(ChessPawnHashEntry* p) const {
    // Memory from calloc has to go back through free; delete[] on it would be undefined.
    std::free(p);
}

ChessPawnHashTable::ChessPawnHashTable() {
    // calloc hands out zeroed pages lazily, so a new table costs next to
    // nothing until it is used.
    auto* memory = static_cast<ChessPawnHashEntry*>(std::calloc(ENTRY_COUNT, sizeof(ChessPawnHashEntry)));
    // calloc reports failure with null; throwing here means that no table exists without its
    // memory.
    if (!memory) throw std::bad_alloc();
    entries.reset(memory);
}

void ChessPawnHashTable::clear() {
    for (size_t i = 0; i < ENTRY_COUNT; i++) entries[i] = ChessPawnHashEntry{};
}

// ---- Pawn structure --------------------------------------------------------

namespace {

struct PawnMasks {
    uint64_t front[2][64];      // same file, strictly ahead
    uint64_t frontSpan[2][64];  // own and adjacent files, strictly ahead
    uint64_t support[2][64];    // adjacent files, on the pawn's rank or behind
};

// Compares all 64 * 64 pairs of squares during compilation, so nothing is initialised at run time.
constexpr PawnMasks pawnMasks = [] {
    PawnMasks m{};
    for (int sq = 0; sq < 64; sq++) {
        const int f = sq & 7, r = sq >> 3;
        for (int other = 0; other < 64; other++) {
            const int of = other & 7, orank = other >> 3;
            const uint64_t bit = uint64_t(1) << other;
            // Comparing file numbers rules out wrapping round the board's edge: for file a the
            // lower bound is -1, which no square has.
            const bool nearFile = of >= f - 1 && of <= f + 1;
            const bool adjacent = nearFile && of != f;
            if (orank > r && of == f) m.front[WHITE][sq] |= bit;
            if (orank < r && of == f) m.front[BLACK][sq] |= bit;
            if (orank > r && nearFile) m.frontSpan[WHITE][sq] |= bit;
            if (orank < r && nearFile) m.frontSpan[BLACK][sq] |= bit;
            // The pawn's own rank counts: for White on e4 the mask holds d1 to d4 and f1 to f4.
            if (orank <= r && adjacent) m.support[WHITE][sq] |= bit;
            if (orank >= r && adjacent) m.support[BLACK][sq] |= bit;
        }
    }
    return m;
}();

}  // namespace

ChessPawnHashEntry ChessEval::computePawnStructure(const ChessBoard& board) const {
    EvalPair sides[2];
    return pawnStructure<false>(board, ChessTermAdder<false>{params, nullptr}, sides);
}

template <bool Trace>
ChessPawnHashEntry ChessEval::pawnStructure(const ChessBoard& board, const ChessTermAdder<Trace>& add,
                                            EvalPair (&sides)[2]) const {
    using namespace EvalTerm;
    using BitBoards::filesAround;
    // Listed Black first because the arrays are indexed by Side.
    const uint64_t pawns[2] = {board.bitboardPiece[BLACK][PAWN], board.bitboardPiece[WHITE][PAWN]};
    const uint64_t attacks[2] = {BitBoards::pawnAttackSet(pawns[BLACK], BLACK),
                                 BitBoards::pawnAttackSet(pawns[WHITE], WHITE)};
    uint64_t passed[2] = {0, 0};

    for (const Side s : {WHITE, BLACK}) {
        const uint64_t own = pawns[s], enemy = pawns[~s];
        // Turns White's squares over so that mirrored pawns share a term: White's e4 (28) becomes
        // 28 ^ 56 = 36, the number of Black's e5.
        const int flip = s == WHITE ? 56 : 0;
        EvalPair sum{0, 0};
        for (uint64_t b = own; b;) {
            const Square sq = BitBoards::popLsb(b);
            const uint64_t bit = uint64_t(1) << sq;
            add(sum, s, PawnPsqt + (sq ^ flip), psqt[s][PAWN][sq]);

            const bool free = !(enemy & pawnMasks.frontSpan[s][sq]);
            // True for the rear pawn: with White pawns on e2 and e4, e2 is doubled and e4 is not.
            const bool doubled = own & pawnMasks.front[s][sq];
            const bool isolated = !(own & filesAround[fileOf(sq)]);
            const bool unsupported = !(own & pawnMasks.support[s][sq]);
            const uint64_t stop = s == WHITE ? bit << 8 : bit >> 8;
            const bool stopAttacked = attacks[~s] & stop;

            if (doubled) add(sum, s, PawnDoubled);
            // An isolated pawn has no support either, so the else keeps it from being counted as
            // backward as well.
            if (isolated)
                add(sum, s, PawnIsolated);
            else if (!free && unsupported && stopAttacked)
                add(sum, s, PawnBackward);
            const bool phalanx = own & filesAround[fileOf(sq)] & BitBoards::rank[rankOf(sq)];
            if (phalanx || (attacks[s] & bit)) add(sum, s, PawnConnected + (sq ^ flip));
            // Of several free pawns on one file only the front one is passed.
            if (free && !doubled) passed[s] |= bit;
        }
        sides[s] = sum;
    }
    const EvalPair balance = sides[WHITE] - sides[BLACK];
    return ChessPawnHashEntry{board.pawnHashKey, passed[BLACK], passed[WHITE], balance.mid, balance.end};
}

// Instantiated here because the body is not in a header; the untraced version arises from its use
// above.
template ChessPawnHashEntry ChessEval::pawnStructure<true>(const ChessBoard&, const ChessTermAdder<true>&,
                                                           EvalPair (&)[2]) const;

const ChessPawnHashEntry& ChessEval::evalPawnStructure(const ChessBoard& board, ChessPawnHashTable& pawnTable) const {
    static constexpr ChessPawnHashEntry noPawns{0, 0, 0, 0, 0};
    if (!board.pawnHashKey) return noPawns;
    // The stored key carries the parameter stamp, so entries computed with
    // other pawn parameters are not taken for current ones.
    const uint64_t key = board.pawnHashKey ^ pawnParameterStamp;
    // The slot is chosen by the plain key, the match by the stamped one, so a changed parameter
    // set reuses the same slots.
    ChessPawnHashEntry& entry = pawnTable.entryFor(board.pawnHashKey);
    if (entry.key != key) {
        entry = computePawnStructure(board);
        // Has to follow the assignment, which leaves the unstamped key in the entry.
        entry.key = key;
    }
    return entry;
}
