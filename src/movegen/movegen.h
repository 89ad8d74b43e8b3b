#pragma once

#include "board/board.h"

// Pseudo-legal move generation in stages, templated on the side to move.
// Every function appends to the list and returns how many moves it added;
// squares are visited in ascending order. Callers reject moves that leave
// their own king attacked (only evasion king moves are fully legal).
namespace ChessMoveGen {

// GenPromotion: 0 = queen, rook, knight, bishop; 1 = queen only.
template <Side S>
int generateMovesPieces(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S>
int generateCapturesPawn(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S, int GenPromotion>
int generateCapturesPromotions(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S>
int generateMovesPawn(const ChessBoard& board, ChessMoveSortList& list, uint64_t targets);
template <Side S>
int generateAllQuietsFor(const ChessBoard& board, ChessMoveSortList& list);
// The moves that can answer a check; with GenPromotion 1 promotions are to
// a queen only (the quiescence search).
template <int GenPromotion>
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
    if (inCheck) return generateKingEvasions<0>(board, list);
    int n = generateCaptures(board, list);
    return n + generateAllQuiets(board, list);
}

}  // namespace ChessMoveGen
