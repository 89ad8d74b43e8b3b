#pragma once

#include <array>

// A middle-game / endgame pair of centipawn values.
struct EvalPair {
    int mid;
    int end;
    constexpr bool operator==(const EvalPair&) const = default;
    constexpr EvalPair& operator+=(const EvalPair& other) {
        mid += other.mid;
        end += other.end;
        return *this;
    }
    constexpr EvalPair operator+(const EvalPair& other) const { return {mid + other.mid, end + other.end}; }
    constexpr EvalPair operator-(const EvalPair& other) const { return {mid - other.mid, end - other.end}; }
    constexpr EvalPair operator*(int times) const { return {mid * times, end * times}; }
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
    X(Tempo, 1)                                                                                       \
    /* Threats, counted for the attacking side: */                                                  \
    X(ThreatWeakPawn, 1)      /* enemy pawn attacked, defended by nothing */                          \
    X(ThreatMinorByPawn, 1)   /* enemy knight or bishop attacked by a pawn */                         \
    X(ThreatMinorByMinor, 1)  /* enemy knight or bishop attacked by a knight or bishop */            \
    X(ThreatMinorByMajor, 1)  /* enemy minor not guarded by a pawn, attacked by a rook or queen */    \
    X(ThreatRookByLesser, 1)  /* enemy rook attacked by a pawn, knight or bishop */                   \
    X(ThreatQueenByOne, 1)    /* enemy queen attacked by anything */                                  \
    X(ThreatByKing, 1)        /* enemy minor or rook attacked by the king, defended by nothing */     \
    X(ThreatHanging, 1)       /* enemy piece (not pawn) attacked, defended by nothing */              \
    X(ThreatByPawnPush, 1)    /* enemy piece a safe pawn push would attack */                         \
    X(PawnConnected, 64)      /* a pawn beside or guarded by an own pawn, by square */                \
    X(PassedPawnSafeStop, 8)  /* by rank: the square ahead not attacked by the enemy */               \
    X(PassedPawnSafePath, 8)  /* by rank: no square ahead attacked by the enemy */                  \
    /* King danger, counted for the attacked king (see below): */                                     \
    X(SafetyKnight, 1)        /* per enemy knight attacking the king's area */                        \
    X(SafetyBishop, 1)                                                                                \
    X(SafetyRook, 1)                                                                                  \
    X(SafetyQueen, 1)                                                                                 \
    X(SafetyAttacks, 1)       /* per attack of an enemy piece on a square of the area */              \
    X(SafetyWeakSquares, 1)   /* area squares attacked, guarded at most once and only by king/queen */\
    X(SafetyNoQueen, 1)       /* the enemy has no queen */                                            \
    X(SafetyKnightCheck, 1)   /* per safe square from which an enemy knight can check */              \
    X(SafetyBishopCheck, 1)                                                                           \
    X(SafetyRookCheck, 1)                                                                             \
    X(SafetyQueenCheck, 1)                                                                            \
    X(SafetyOffset, 1)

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

// The king-danger terms (from SafetyKnight to the end of the table) are
// not added: once the enemy attacks the king's area with two pieces (or one
// besides a queen), they sum to a danger D (middle game and endgame apart),
// and the king's side loses max(D, 0)^2 / 720 in the middle game and
// max(D, 0) / 20 in the endgame.
namespace EvalTerm {
inline constexpr int SAFETY_FIRST = SafetyKnight;
inline constexpr int SAFETY_MID_DIVISOR = 720;
inline constexpr int SAFETY_END_DIVISOR = 20;
}  // namespace EvalTerm

// The built-in parameters, in the order of VELMOR_EVAL_TERMS.
const std::array<EvalPair, EvalTerm::COUNT>& evalDefaults();
