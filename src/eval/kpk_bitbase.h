#pragma once

#include <cstdint>

// Win/draw table of king and pawn against king, computed once by retrograde
// analysis.
//
// Index of a position, with the pawn's side as the attacker and the board
// turned so that the pawn is white and stands on files a..d:
//   bits 0-5   square of the defending king
//   bits 6-11  square of the attacking king
//   bits 12-13 pawn file (0..3)
//   bits 14-16 pawn rank index (1..6)
//   bit  17    1 when the attacker is to move
// Bit (i & 31) of word (i >> 5) is set when the attacker wins with best play
// (stalemate counts as a draw). Impossible positions read as draws.
namespace BitBases {

inline constexpr int KPK_INDEX_COUNT = 1 << 18;
inline constexpr int KPK_WORD_COUNT = KPK_INDEX_COUNT / 32;

extern uint32_t bitbaseKpk[KPK_WORD_COUNT];

// Fills bitbaseKpk. Safe to call from any thread and any number of times;
// only the first call does the work.
void init();

inline constexpr int kpkIndex(int defendingKing, int attackingKing, int pawnFile, int pawnRank, bool attackerToMove) {
    return defendingKing | (attackingKing << 6) | (pawnFile << 12) | (pawnRank << 14) | (int(attackerToMove) << 17);
}

inline bool probeKPK(int index) {
    return (bitbaseKpk[index >> 5] >> (index & 31)) & 1;
}

}  // namespace BitBases
