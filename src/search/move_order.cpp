/*
 * Hands a node its moves one at a time, in stages, so that a cut-off on an early move saves
 * generating and scoring the later ones. Out of check the path runs from ttMove through good noisy
 * moves, killers, counter move and quiets to the deferred noisy moves; in check all evasions form
 * a single scored list. A noisy-only order ends after the noisy moves that meet a threshold. The
 * stages share one move array and its indexes, so each stage relies on what the one before left
 * there.
 */
#include "search/move_order.h"

#include "movegen/movegen.h"
#include "search/search_params.h"

using Velmor::pieceValueSee;

// Noisy moves: the victim first (SearchParams::OrderVictimWeight), then the
// capture history; a queen promotion counts as winning a queen less a pawn.
using SearchParams::OrderVictimWeight;

ChessMoveOrder::ChessMoveOrder(const ChessNodeHistory& history, ChessMove ttMove, bool inCheck,
                               const ChessCheckInfo* checks)
    : stage(inCheck ? EVASION_TT_MOVE : TT_MOVE), ttMove(ttMove), history(history), checks(checks) {
    // Evasions are generated and scored together, so killers and the counter move are needed only
    // out of check. Each is blanked if it repeats ttMove or an earlier one, so no move is returned
    // twice.
    if (!inCheck) {
        killer1 = history.killer(0);
        killer2 = history.killer(1);
        counterMove = history.counterMove();
        if (killer1 == ttMove) killer1 = ChessMove();
        if (killer2 == ttMove || killer2 == killer1) killer2 = ChessMove();
        if (counterMove == ttMove || counterMove == killer1 || counterMove == killer2) counterMove = ChessMove();
    }
}

ChessMoveOrder ChessMoveOrder::noisyOnly(const ChessNodeHistory& history, ChessMove ttMove, bool inCheck,
                                         int seeThreshold) {
    // In check this still yields quiet evasions, and seeThreshold plays no part. Out of check a
    // quiet ttMove is dropped, while a noisy one is returned without the threshold test. Neither
    // path reaches the killer or quiet stages, so those fields are left unset.
    ChessMoveOrder order;
    order.history = history;
    order.seeThreshold = seeThreshold;
    if (inCheck) {
        order.stage = EVASION_TT_MOVE;
        order.ttMove = ttMove;
    } else {
        order.stage = NOISY_TT_MOVE;
        order.ttMove = ttMove.isNoisy() ? ttMove : ChessMove();
    }
    return order;
}

// One step of a selection sort: the best entry of [nextIndex, end) is swapped to the front and
// consumed. Needs nextIndex < end. Values 3, 9, 9, 5 become 9, 3, 9, 5, the first of equals
// winning.
ChessMoveSortEntry ChessMoveOrder::pickBest(int end) {
    int best = nextIndex;
    for (int i = nextIndex + 1; i < end; i++)
        if (moves.entries[i].value > moves.entries[best].value) best = i;
    std::swap(moves.entries[best], moves.entries[nextIndex]);
    return moves.entries[nextIndex++];
}

void ChessMoveOrder::scoreNoisy(int start, int end) {
    for (int i = start; i < end; i++) {
        const ChessMove m = moves.entries[i].move;
        // Capture history spans -16384 to 16384, so it can reverse two victims only when their
        // weighted values differ by less than 32768.
        int value = OrderVictimWeight * pieceValueSee[m.captured()] + history.captureScore(m);
        if (m.promotion() == QUEEN) value += OrderVictimWeight * (pieceValueSee[QUEEN] - pieceValueSee[PAWN]);
        moves.entries[i].value = value;
    }
}

void ChessMoveOrder::scoreQuiets(int start, int end) {
    for (int i = start; i < end; i++) moves.entries[i].value = history.quietScore(moves.entries[i].move);
}

void ChessMoveOrder::scoreEvasions() {
    // Noisy evasions before quiet ones, each kind by its own measure.
    constexpr int NOISY = 1 << 24;
    for (int i = 0; i < moves.end; i++) {
        const ChessMove m = moves.entries[i].move;
        // A quiet score sums at most three history entries, so it stays within 49152, far below
        // the offset of 16777216. The attacker's value is subtracted unweighted, which favours the
        // cheaper attacker of the same victim.
        moves.entries[i].value = m.isNoisy() ? NOISY + OrderVictimWeight * pieceValueSee[m.captured()] -
                                                     pieceValueSee[m.piece()] + history.captureScore(m)
                                               : history.quietScore(m);
    }
}

// Resumes at the stored stage, looping until a stage yields a move; a null move means the end, and
// further calls return it again. The board must hold the same position at every call, since
// generated moves are kept between calls.
ChessMove ChessMoveOrder::getNextMove(const ChessBoard& board) {
    for (;;) {
        switch (stage) {
            case TT_MOVE:
            case EVASION_TT_MOVE:
            case NOISY_TT_MOVE: {
                const int ttStage = stage;
                stage = stage == TT_MOVE ? GENERATE_NOISY : stage == EVASION_TT_MOVE ? GENERATE_EVASIONS
                                                                                      : GENERATE_ONLY_NOISY;
                if (!ttMove.isNull() && board.validMove(ttMove)) {
                    moveStage = ttStage;
                    return ttMove;
                }
                // Only a null or invalid move gets this far, so ttMove is null from here on and
                // the later comparisons filter nothing out.
                ttMove = ttMove.isNull() || board.validMove(ttMove) ? ttMove : ChessMove();
                break;
            }

            case GENERATE_NOISY:
            case GENERATE_ONLY_NOISY:
                moves.end = 0;
                moveCount = stage == GENERATE_NOISY ? MoveGen::generateCaptures(board, moves)
                                                    : MoveGen::generateQuietCaptures(board, moves);
                scoreNoisy(0, moveCount);
                nextIndex = 0;
                badNoisyCount = 0;
                stage = stage == GENERATE_NOISY ? GOOD_NOISY : ONLY_NOISY;
                break;

            case GOOD_NOISY:
                // pickBest() has already consumed a slot before a move is deferred, so writing at
                // badNoisyCount never overwrites an entry still waiting.
                while (nextIndex < moveCount) {
                    const ChessMoveSortEntry e = pickBest(moveCount);
                    if (e.move == ttMove) continue;
                    const bool underPromotion = e.move.promotion() && e.move.promotion() != QUEEN;
                    if (!underPromotion && (pieceValueSee[e.move.captured()] >= pieceValueSee[e.move.piece()] ||
                                            board.exchangeAtLeast(e.move, 0))) {
                        moveStage = GOOD_NOISY;
                        return e.move;
                    }
                    // Losing exchanges and under-promotions wait for the end.
                    moves.entries[badNoisyCount++] = e;
                }
                stage = KILLER_1;
                break;

            case KILLER_1:
            case KILLER_2:
            case COUNTER_MOVE: {
                const ChessMove m = stage == KILLER_1 ? killer1 : stage == KILLER_2 ? killer2 : counterMove;
                // The increment steps through both killers and the counter move into
                // GENERATE_QUIETS, so these stages must keep consecutive values in this order.
                moveStage = stage++;
                // A killer was stored at another node of this ply, so it may not be playable here.
                if (!m.isNull() && m.isQuiet() && board.validMove(m) && (!skipsQuiets() || givesCheck(board, m)))
                    return m;
                break;
            }

            case GENERATE_QUIETS:
                stage = QUIETS;
                nextIndex = moveCount;
                // Quiets go behind the noisy moves, because the front of the array still holds the
                // deferred ones for BAD_NOISY.
                moves.end = moveCount;
                MoveGen::generateAllQuiets(board, moves);
                scoreQuiets(moveCount, moves.end);
                break;

            case QUIETS:
                while (nextIndex < moves.end) {
                    // Once quiets are skipped, only those that give check
                    // come, in any order.
                    const bool checksOnly = skipsQuiets();
                    const ChessMove m = checksOnly ? moves.entries[nextIndex++].move : pickBest(moves.end).move;
                    if (m == ttMove || isRefutation(m)) continue;
                    if (checksOnly && !givesCheck(board, m)) continue;
                    moveStage = QUIETS;
                    return m;
                }
                // Back to the front, where the deferred moves lie in descending score, already
                // without ttMove.
                nextIndex = 0;
                stage = BAD_NOISY;
                break;

            case BAD_NOISY:
                if (nextIndex < badNoisyCount) {
                    moveStage = BAD_NOISY;
                    return moves.entries[nextIndex++].move;
                }
                stage = DONE;
                break;

            case GENERATE_EVASIONS:
                moves.end = 0;
                moveCount = MoveGen::generateKingEvasions<MoveGen::Promotions::All>(board, moves);
                scoreEvasions();
                nextIndex = 0;
                stage = EVASIONS;
                break;

            case EVASIONS:
                while (nextIndex < moveCount) {
                    const ChessMove m = pickBest(moveCount).move;
                    if (m == ttMove) continue;
                    moveStage = EVASIONS;
                    return m;
                }
                stage = DONE;
                break;

            case ONLY_NOISY:
                // Moves that miss the threshold are dropped for good, not deferred as in
                // GOOD_NOISY. With a victim worth 300 and an attacker worth 500, a threshold of
                // -200 passes at once, while 0 needs the exchange evaluation.
                while (nextIndex < moveCount) {
                    const ChessMove m = pickBest(moveCount).move;
                    if (m == ttMove) continue;
                    // Winning at least the victim less the attacker needs no
                    // exchange evaluation.
                    if (pieceValueSee[m.captured()] - pieceValueSee[m.piece()] >= seeThreshold ||
                        board.exchangeAtLeast(m, seeThreshold)) {
                        moveStage = ONLY_NOISY;
                        return m;
                    }
                }
                stage = DONE;
                break;

            default:
                return ChessMove();
        }
    }
}
