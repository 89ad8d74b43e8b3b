#include "search/move_order.h"

#include "movegen/movegen.h"

using Velmor::mvv_lva;
using Velmor::piece_value_see;

void ChessMoveOrder::scoreCaptures(int start) {
    for (int i = start; i < moves.end; i++) {
        const ChessMove m = moves.entries[i].move;
        moves.entries[i].value = isTactical(m) ? mvv_lva[m.captured()][m.piece()] + 80000 : 4000;
    }
    moves.sort(start, moves.end - start);
}

void ChessMoveOrder::scoreQuiets(const ChessBoard& board, int start) {
    for (int i = start; i < moves.end; i++) moves.entries[i].value = historyValue(board, moves.entries[i].move) + 4000;
    moves.sort(start, moves.end - start);
}

void ChessMoveOrder::scoreEvasions(const ChessBoard& board, bool withKillers) {
    for (int i = 0; i < moves.end; i++) {
        const ChessMove m = moves.entries[i].move;
        int value;
        if (isTactical(m))
            value = mvv_lva[m.captured()][m.piece()] + 80000;
        else if (withKillers && m == killer1)
            value = 70001;
        else if (withKillers && m == killer2)
            value = 70002;
        else
            value = historyValue(board, m) + 4000;
        moves.entries[i].value = value;
    }
    moves.sort(0, moves.end);
}

void ChessMoveOrder::orderMovesQuiescent(ChessMoveSortList& list, int count) {
    for (int i = 0; i < count; i++) {
        const ChessMove m = list.entries[i].move;
        list.entries[i].value = piece_value_see[m.captured()] < piece_value_see[m.piece()]
                                    ? 2000
                                    : mvv_lva[m.captured()][m.piece()] + 80000;
    }
    list.sort(0, count);
}

// Quiet moves that give check, directly or by uncovering a slider.
int ChessMoveOrder::generateQuietChecks(const ChessBoard& board) {
    using namespace BitBoards;
    const Side us = board.side, them = ~us;
    const Square king = board.kingSquare[them];
    const uint64_t occupancy = board.bitboardAll;
    const uint64_t* own = board.bitboardPiece[us];

    uint64_t checkSquares[8] = {};
    checkSquares[PAWN] = pawn_attack[them][king];
    checkSquares[KNIGHT] = knight_attack[king];
    checkSquares[BISHOP] = bishopAttacks(king, occupancy);
    checkSquares[ROOK] = rookAttacks(king, occupancy);
    checkSquares[QUEEN] = checkSquares[BISHOP] | checkSquares[ROOK];

    // Own pieces standing alone between an own slider and the enemy king.
    uint64_t discoverers = 0;
    uint64_t sliders =
        (rookAttacks(king, 0) & (own[ROOK] | own[QUEEN])) | (bishopAttacks(king, 0) & (own[BISHOP] | own[QUEEN]));
    while (sliders) {
        const uint64_t blockers = between[king][popLsb(sliders)] & occupancy;
        if (blockers && !(blockers & (blockers - 1))) discoverers |= blockers & board.bitboardSide[us];
    }

    ChessMoveSortList all;
    ChessMoveGen::generateAllQuiets(board, all);
    moves.end = 0;
    for (int i = 0; i < all.end; i++) {
        const ChessMove m = all.entries[i].move;
        if (m.isCastling()) continue;
        const Square from = m.from(), to = m.to();
        bool check = (checkSquares[m.piece()] & square[to]) != 0;
        if (!check && (discoverers & square[from])) {
            // Uncovered unless the piece stays on the line to the king.
            const bool onLine = (between[king][from] & square[to]) || (between[king][to] & square[from]);
            check = !onLine;
        }
        if (check) moves.add(m);
    }
    return moves.end;
}

ChessMove ChessMoveOrder::getNextMove(const ChessBoard& board) {
    for (;;) {
        switch (stage) {
            case HASH_MOVE:
            case EVASION_HASH_MOVE:
                stage++;
                if (!hashMove.isNull() && board.validMove(hashMove)) {
                    moveStage = stage - 1;
                    return hashMove;
                }
                break;

            case GENERATE_CAPTURES:
                moves.end = 0;
                moveCount = ChessMoveGen::generateCaptures(board, moves);
                scoreCaptures(0);
                nextIndex = 0;
                badCaptureCount = 0;
                stage = GOOD_CAPTURES;
                break;

            case GOOD_CAPTURES:
                while (nextIndex < moveCount) {
                    const ChessMove m = moves.entries[nextIndex++].move;
                    if (m == hashMove) continue;
                    if (piece_value_see[m.captured()] >= piece_value_see[m.piece()] ||
                        board.staticExchangeEvaluation(m) >= 0) {
                        moveStage = GOOD_CAPTURES;
                        return m;
                    }
                    // Losing captures wait until the quiet moves are done.
                    moves.entries[badCaptureCount++].move = m;
                }
                stage = KILLER_1;
                break;

            case KILLER_1:
            case KILLER_2: {
                const ChessMove killer = stage == KILLER_1 ? killer1 : killer2;
                moveStage = stage++;
                if (!killer.isNull() && killer != hashMove && board.validMove(killer)) return killer;
                break;
            }

            case COUNTER_MOVE:
                stage = GENERATE_QUIETS;
                if (!counterMove.isNull() && counterMove != hashMove && counterMove != killer1 &&
                    counterMove != killer2 && board.validMove(counterMove)) {
                    moveStage = COUNTER_MOVE;
                    return counterMove;
                }
                break;

            case GENERATE_QUIETS:
                moves.end = moveCount;
                ChessMoveGen::generateAllQuiets(board, moves);
                scoreQuiets(board, moveCount);
                nextIndex = moveCount;
                moveCount = moves.end;
                stage = QUIETS;
                break;

            case QUIETS:
                while (nextIndex < moveCount) {
                    const ChessMove m = moves.entries[nextIndex++].move;
                    if (m == hashMove || m == killer1 || m == killer2 || m == counterMove) continue;
                    moveStage = QUIETS;
                    return m;
                }
                nextIndex = 0;
                stage = BAD_CAPTURES;
                break;

            case BAD_CAPTURES:
                if (nextIndex < badCaptureCount) {
                    moveStage = BAD_CAPTURES;
                    return moves.entries[nextIndex++].move;
                }
                stage = DONE;
                break;

            case GENERATE_EVASIONS:
                moves.end = 0;
                moveCount = ChessMoveGen::generateKingEvasions<ChessMoveGen::Promotions::All>(board, moves);
                scoreEvasions(board, true);
                nextIndex = 0;
                stage = EVASIONS;
                break;

            case EVASIONS:
                while (nextIndex < moveCount) {
                    const ChessMove m = moves.entries[nextIndex++].move;
                    if (m == hashMove) continue;
                    moveStage = EVASIONS;
                    return m;
                }
                stage = DONE;
                break;

            case QS_GENERATE:
            case QS_CHECKS_GENERATE:
                moves.end = 0;
                moveCount = ChessMoveGen::generateQuietCaptures(board, moves);
                orderMovesQuiescent(moves, moveCount);
                nextIndex = 0;
                stage++;
                break;

            case QS_CAPTURES:
            case QS_CHECKS_CAPTURES:
                while (nextIndex < moveCount) {
                    const ChessMoveSortEntry& e = moves.entries[nextIndex++];
                    if (e.value > 2000 || board.staticExchangeEvaluation(e.move) >= 0) {
                        moveStage = stage;
                        return e.move;
                    }
                }
                stage = stage == QS_CAPTURES ? int(DONE) : int(QS_GENERATE_CHECKS);
                break;

            case QS_GENERATE_CHECKS:
                moveCount = generateQuietChecks(board);
                nextIndex = 0;
                stage = QS_QUIET_CHECKS;
                break;

            case QS_QUIET_CHECKS:
                while (nextIndex < moveCount) {
                    const ChessMove m = moves.entries[nextIndex++].move;
                    if (board.staticExchangeEvaluation(m) >= 0) {
                        moveStage = QS_QUIET_CHECKS;
                        return m;
                    }
                }
                stage = DONE;
                break;

            case QS_GENERATE_EVASIONS:
                moves.end = 0;
                moveCount = ChessMoveGen::generateKingEvasions<ChessMoveGen::Promotions::QueenOnly>(board, moves);
                scoreEvasions(board, false);
                nextIndex = 0;
                stage = QS_EVASIONS;
                break;

            case QS_EVASIONS:
                if (nextIndex < moveCount) {
                    moveStage = QS_EVASIONS;
                    return moves.entries[nextIndex++].move;
                }
                stage = DONE;
                break;

            default:
                return ChessMove();
        }
    }
}
