#include "eval/kpk_bitbase.h"

#include <array>
#include <mutex>
#include <vector>

#include "board/types.h"

namespace BitBases {

uint32_t bitbaseKpk[KPK_WORD_COUNT];

namespace {

// Results of the analysis. UNKNOWN positions left when nothing changes any
// more are draws: the attacker cannot force progress from them.
enum : uint8_t { UNKNOWN = 0, INVALID, DRAW, WIN };

constexpr uint64_t bit(int sq) {
    return uint64_t(1) << sq;
}

// Squares next to each square. Built here rather than taken from the
// board's attack tables so that the analysis does not depend on the order
// in which start-up tables are filled.
struct Neighbours {
    int count = 0;
    int square[8] = {};
};

constexpr std::array<Neighbours, 64> neighbours = [] {
    std::array<Neighbours, 64> t{};
    for (int sq = 0; sq < 64; sq++)
        for (int to = 0; to < 64; to++)
            if (to != sq && squareDistance(sq, to) == 1) t[sq].square[t[sq].count++] = to;
    return t;
}();

// Squares a white pawn on sq attacks.
constexpr uint64_t pawnAttacks(int sq) {
    uint64_t a = 0;
    if ((sq & 7) > 0 && sq < 56) a |= bit(sq + 7);
    if ((sq & 7) < 7 && sq < 56) a |= bit(sq + 9);
    return a;
}

// Ray attacks of a rook (and of a bishop when diagonals is set) with the
// given blockers.
uint64_t sliderAttacks(int sq, uint64_t blockers, bool diagonals) {
    static constexpr int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    uint64_t attacks = 0;
    for (int d = 0; d < (diagonals ? 8 : 4); d++) {
        int f = (sq & 7) + steps[d][0], r = (sq >> 3) + steps[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            attacks |= bit(r * 8 + f);
            if (blockers & bit(r * 8 + f)) break;
            f += steps[d][0];
            r += steps[d][1];
        }
    }
    return attacks;
}

// The pawn has just reached the empty square q. King and queen (or king and
// rook) against king is won unless the defender, to move, takes the new
// piece or is stalemated; the attacker picks the better of the two.
bool promotionWins(int attackingKing, int defendingKing, int q) {
    for (bool queen : {true, false}) {
        // The defending king does not shield the squares behind it.
        const uint64_t attacked = sliderAttacks(q, bit(attackingKing), queen);
        bool canCapture = false, canMove = false;
        const Neighbours& n = neighbours[defendingKing];
        for (int i = 0; i < n.count; i++) {
            const int to = n.square[i];
            if (squareDistance(to, attackingKing) <= 1) continue;
            if (to == q)
                canCapture = true;
            else if (!(attacked & bit(to)))
                canMove = true;
        }
        const bool inCheck = attacked & bit(defendingKing);
        if (!canCapture && (canMove || inCheck)) return true;
    }
    return false;
}

class KPKSolver {
public:
    KPKSolver() : state(KPK_INDEX_COUNT, INVALID) {}

    void solve() {
        // A pawn only moves forward, so each rank depends only on itself and
        // on the ranks above it: solve the ranks from the seventh down.
        std::vector<int> pending;
        for (int rank = 6; rank >= 1; rank--) {
            pending.clear();
            for (int stm = 0; stm < 2; stm++)
                for (int file = 0; file < 4; file++)
                    for (int wk = 0; wk < 64; wk++)
                        for (int bk = 0; bk < 64; bk++) {
                            const int pawn = rank * 8 + file;
                            if (wk == bk || wk == pawn || bk == pawn || squareDistance(wk, bk) <= 1) continue;
                            // The defender cannot be in check with the attacker to move.
                            if (stm && (pawnAttacks(pawn) & bit(bk))) continue;
                            const int index = kpkIndex(bk, wk, file, rank, stm != 0);
                            state[index] = UNKNOWN;
                            pending.push_back(index);
                        }
            bool changed = true;
            while (changed) {
                changed = false;
                size_t kept = 0;
                for (const int index : pending) {
                    const uint8_t result = classify(index);
                    if (result == UNKNOWN) {
                        pending[kept++] = index;
                    } else {
                        state[index] = result;
                        changed = true;
                    }
                }
                pending.resize(kept);
            }
            for (const int index : pending) state[index] = DRAW;
        }
    }

    void store(uint32_t* words) const {
        for (int w = 0; w < KPK_WORD_COUNT; w++) words[w] = 0;
        for (int i = 0; i < KPK_INDEX_COUNT; i++)
            if (state[i] == WIN) words[i >> 5] |= uint32_t(1) << (i & 31);
    }

private:
    uint8_t classify(int index) const {
        const int bk = index & 63, wk = (index >> 6) & 63, file = (index >> 12) & 3, rank = (index >> 14) & 7;
        const int pawn = rank * 8 + file;
        return (index >> 17) ? attackerMoves(bk, wk, file, rank, pawn) : defenderMoves(bk, wk, file, rank, pawn);
    }

    // Won when one move reaches a won position; drawn when all moves reach
    // drawn ones (or there is no move: stalemate).
    uint8_t attackerMoves(int bk, int wk, int file, int rank, int pawn) const {
        bool open = false;
        const Neighbours& n = neighbours[wk];
        for (int i = 0; i < n.count; i++) {
            const int to = n.square[i];
            if (to == pawn || squareDistance(to, bk) <= 1) continue;
            const uint8_t s = state[kpkIndex(bk, to, file, rank, false)];
            if (s == WIN) return WIN;
            open |= s == UNKNOWN;
        }
        const int stop = pawn + 8;
        if (stop != wk && stop != bk) {
            if (rank == 6) {
                if (promotionWins(wk, bk, stop)) return WIN;
            } else {
                const uint8_t s = state[kpkIndex(bk, wk, file, rank + 1, false)];
                if (s == WIN) return WIN;
                open |= s == UNKNOWN;
                if (rank == 1 && stop + 8 != wk && stop + 8 != bk) {
                    const uint8_t s2 = state[kpkIndex(bk, wk, file, 3, false)];
                    if (s2 == WIN) return WIN;
                    open |= s2 == UNKNOWN;
                }
            }
        }
        return open ? UNKNOWN : DRAW;
    }

    // Drawn when one move reaches a drawn position (taking an unguarded
    // pawn is one); won when every move reaches a won one. Without a move
    // the defender is mated when in check and stalemated otherwise.
    uint8_t defenderMoves(int bk, int wk, int file, int rank, int pawn) const {
        const uint64_t guarded = pawnAttacks(pawn);
        bool open = false, anyMove = false;
        const Neighbours& n = neighbours[bk];
        for (int i = 0; i < n.count; i++) {
            const int to = n.square[i];
            if (squareDistance(to, wk) <= 1 || (guarded & bit(to))) continue;
            if (to == pawn) return DRAW;
            anyMove = true;
            const uint8_t s = state[kpkIndex(to, wk, file, rank, true)];
            if (s == DRAW) return DRAW;
            open |= s == UNKNOWN;
        }
        if (!anyMove) return (guarded & bit(bk)) ? WIN : DRAW;
        return open ? UNKNOWN : WIN;
    }

    std::vector<uint8_t> state;
};

}  // namespace

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        KPKSolver solver;
        solver.solve();
        solver.store(bitbaseKpk);
    });
}

}  // namespace BitBases
