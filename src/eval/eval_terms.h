#pragma once

#include <array>

// A middle-game / endgame pair of centipawn values.
struct EvalPair {
    int mid;
    int end;
    constexpr bool operator==(const EvalPair&) const = default;
};

// Every parameter of the evaluation once, as (middle game, endgame) pairs:
// a name and how many pairs it has. Penalties are negative and every term
// is added. Square tables have 64 entries read as the board is printed from
// White's side (index 0 is a8, 63 is h1): a white piece on square sq (a1 = 0)
// reads entry sq ^ 56, a black one entry sq. Tables "by rank" are indexed by
// the rank counted from the piece's own side (0 = its first rank).
//
// The built-in values are in eval_defaults.inc, written by the tuner.
#define VELMOR_EVAL_TERMS(X)                                                                          \
    X(PieceValue, 5)          /* pawn, knight, bishop, rook, queen */                                 \
    X(PawnPsqt, 64)                                                                                   \
    X(KnightPsqt, 64)                                                                                 \
    X(BishopPsqt, 64)                                                                                 \
    X(RookPsqt, 64)                                                                                   \
    X(QueenPsqt, 64)                                                                                  \
    X(KingPsqt, 64)                                                                                   \
    X(KnightOutpost, 64)      /* out of reach of enemy pawns, guarded by an own pawn */               \
    X(KnightMobility, 9)      /* by squares reached in the mobility area */                           \
    X(BishopMobility, 14)                                                                             \
    X(RookMobility, 15)                                                                               \
    X(QueenMobility, 28)                                                                              \
    X(BishopPair, 1)                                                                                  \
    X(PawnDoubled, 1)         /* a pawn with an own pawn ahead on its file */                         \
    X(PawnIsolated, 1)                                                                                \
    X(PawnBackward, 1)        /* not free, unsupported, its stop square attacked by an enemy pawn */ \
    X(PassedPawn, 8)          /* by rank */                                                           \
    X(PassedPawnFreeStop, 8)  /* by rank: the square ahead is empty */                                \
    X(PassedPawnEnemyKing, 8) /* by rank, per square of the enemy king's distance beyond 1 */         \
    X(PassedPawnOwnKing, 8)   /* by rank, per square of the own king's distance beyond 1 */           \
    X(RookOpenFile, 1)                                                                                \
    X(RookSemiOpenFile, 1)                                                                            \
    X(Rook7thRank, 1)         /* with the enemy king on its back rank or enemy pawns on the 7th */    \
    X(TrappedKnight, 1)                                                                               \
    X(TrappedBishop, 1)                                                                               \
    X(TrappedRook, 1)         /* shut in on its back rank by the uncastled king */                    \
    X(BlockedCenterPawn, 1)   /* d/e pawn on its start square, the square ahead occupied */          \
    X(KingShield, 8)          /* per file around a king on its first two ranks: rank of the nearest \
                                 own pawn, 0 = none; weighted by the enemy's material */              \
    X(KingDanger, 32)         /* by attack units on the king's squares (capped at 31); weighted by \
                                 the enemy's material */                                              \
    X(Tempo, 1)

// Indices into the parameter table: EvalTerm::KnightMobility + 3 is the
// knight's value with three squares.
namespace EvalTerm {
enum Index : int {
#define VELMOR_TERM_INDEX(name, count) name, name##_last_ = name + (count) - 1,
    VELMOR_EVAL_TERMS(VELMOR_TERM_INDEX)
#undef VELMOR_TERM_INDEX
        COUNT
};

struct Info {
    const char* name;
    int first;
    int count;
};

inline constexpr Info list[] = {
#define VELMOR_TERM_INFO(name, count) {#name, name, count},
    VELMOR_EVAL_TERMS(VELMOR_TERM_INFO)
#undef VELMOR_TERM_INFO
};

}  // namespace EvalTerm

// Attack units per attacked square next to the enemy king, for knight,
// bishop, rook and queen (the index of KingDanger; not a tuned pair).
inline constexpr int king_attack_weight[4] = {2, 2, 3, 5};

// The built-in parameters, in the order of VELMOR_EVAL_TERMS.
const std::array<EvalPair, EvalTerm::COUNT>& evalDefaults();
