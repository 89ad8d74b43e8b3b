#pragma once

#include "board/board.h"

// Pseudo-legal move generation in stages, templated on the side to move.
// Every function appends to the list and returns how many moves it added;
// squares are visited in ascending order. Callers reject moves that leave
// their own king attacked (only evasion king moves are fully legal).
namespace MoveGen {

// Which promotions a generator produces: every piece (queen, rook, knight,
// bishop) or the queen only (the quiescence search).
enum class Promotions { All, QueenOnly };

template <Side S>
int generateMovesPieces(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S>
int generateCapturesPawn(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S, Promotions GenPromotion>
int generateCapturesPromotions(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S>
int generateMovesPawn(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S>
int generateAllQuietsFor(const ChessBoard& board, ChessMoveSortList& list);
// The moves that can answer a check.
template <Promotions GenPromotion>
int generateKingEvasions(const ChessBoard& board, ChessMoveSortList& list);

// All captures and all promotions (every promotion piece).
int generateCaptures(const ChessBoard& board, ChessMoveSortList& list);
// Captures and promotions for the quiescence search: promotions to a queen only.
int generateQuietCaptures(const ChessBoard& board, ChessMoveSortList& list);
// Castling and every non-capturing, non-promoting move.
int generateAllQuiets(const ChessBoard& board, ChessMoveSortList& list);
// Every legal move (the list is reset first).
int generateLegalMoves(const ChessBoard& board, ChessMoveSortList& list, bool inCheck);
int countLegalMoves(const ChessBoard& board);

// The complete pseudo-legal set: evasions in check, else captures then quiets.
inline int generateAllMoves(const ChessBoard& board, ChessMoveSortList& list, bool inCheck) {
    if (inCheck) return generateKingEvasions<Promotions::All>(board, list);
    int n = generateCaptures(board, list);
    return n + generateAllQuiets(board, list);
}

}  // namespace MoveGen
