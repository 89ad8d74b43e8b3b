// The principal-variation search of one thread: the full-width nodes, the
// work of one move (shared by every node, the root and the split points) and
// the quiescence search.
#include <algorithm>
#include <cmath>

#include "movegen/movegen.h"
#include "search/search.h"

using namespace Velmor;

int ChessSearch::lmr_reduction[64][64];

void ChessSearch::initTables() {
    for (int d = 0; d < 64; d++) {
        for (int m = 0; m < 64; m++) {
            int r = 0;
            if (d > 0 && m > 0) r = int(std::floor(std::log(double(d)) * std::log(double(m)) / 2.3));
            lmr_reduction[d][m] = std::clamp(r, 0, 10);
        }
    }
}

ChessSearch::ChessSearch(ChessSearchContext& context, ChessSearchWorker& thread, bool checkNodeLimit,
                         const ChessBoard& position, const uint64_t* keys, int keyCount)
    : context(context), thread(thread), board(position), positionCount(keyCount), checkNodeLimit(checkNodeLimit) {
    std::copy(keys, keys + keyCount, positionKeys);
    std::fill(pvLength, pvLength + MAX_PLY, 0);
    std::fill(movesPlayed, movesPlayed + MAX_PLY, ChessMove());
}

bool ChessSearchNode::isExcluded(ChessMove m) const {
    return std::find(excluded, excluded + excludedCount, m) != excluded + excludedCount;
}

int ChessSearch::drawScore() const {
    const int contempt = context.eval.DrawScore;
    return board.side == context.engineSide ? -contempt : contempt;
}

bool ChessSearch::isRepetition() const {
    const int limit = std::min(int(board.fiftyMoveCounter) + 1, positionCount);
    for (int d = 4; d <= limit; d += 2)
        if (positionKeys[positionCount - d] == board.hashKey) return true;
    return false;
}

int ChessSearch::evaluate(int alpha, int beta) {
    return context.eval.evaluate(board, thread.pawnHashTable, alpha, beta);
}

bool ChessSearch::isCheckmated() const {
    return board.inCheck() && ChessMoveGen::countLegalMoves(board) == 0;
}

void ChessSearch::updatePV(int ply, ChessMove move) {
    pv[ply][0] = move;
    const int childLength = ply + 1 < MAX_PLY ? std::min(pvLength[ply + 1], MAX_PLY - 1) : 0;
    for (int i = 0; i < childLength; i++) pv[ply][i + 1] = pv[ply + 1][i];
    pvLength[ply] = childLength + 1;
}

void ChessSearch::updateQuietStats(int ply, int depth, ChessMove best, const ChessMove* quiets, int quietCount,
                                   bool counterMove) {
    ChessMove* killers = thread.killers[ply];
    if (killers[0] != best) {
        killers[1] = killers[0];
        killers[0] = best;
    }
    // Relaxed atomic access: a split point's shared picker may read this
    // thread's history meanwhile.
    const int d = depth / 2;
    const int bonus = d * d;
    std::atomic_ref<uint16_t> h(thread.history[board.side][best.piece()][best.to()]);
    const int value = h.load(std::memory_order_relaxed);
    if (value + bonus < 64000) h.store(uint16_t(value + bonus), std::memory_order_relaxed);
    for (int i = 0; i < quietCount; i++) {
        std::atomic_ref<uint16_t> q(thread.history[board.side][quiets[i].piece()][quiets[i].to()]);
        const int old = q.load(std::memory_order_relaxed);
        if (old >= bonus) q.store(uint16_t(old - bonus), std::memory_order_relaxed);
    }
    if (counterMove && ply > 0 && !movesPlayed[ply - 1].isNull()) {
        const ChessMove prev = movesPlayed[ply - 1];
        thread.counterMoves[board.side][prev.from()][prev.to()] = best;
    }
}

bool ChessSearch::limitsAllowNode() {
    if (!thread.isMain()) return !stopping();
    auto totalNodes = [this] { return context.totalNodes(); };
    if (context.strength.speedLimit && !stopping()) context.control.throttleSpeed(context.strength, totalNodes);
    return context.control.checkLimits(totalNodes);
}

bool ChessSearch::mainThreadLimitsAllow() {
    return context.control.checkLimits([this] { return context.totalNodes(); });
}

bool ChessSearch::nodeBudgetReached() const {
    return context.totalNodes() >= context.control.nodeBudget(context.strength);
}

namespace {

// A pawn move from the pawn's own fifth rank or beyond.
inline bool advancedPawnMove(ChessMove m, Side s) {
    return m.piece() == PAWN && (s == WHITE ? rankOf(m.from()) >= 4 : rankOf(m.from()) <= 3);
}

// A pawn arriving on its seventh rank.
inline bool pawnToSeventh(ChessMove m, Side s) {
    return m.piece() == PAWN && rankOf(m.to()) == (s == WHITE ? 6 : 1);
}

inline bool isQuiet(ChessMove m) {
    return !m.isCapture() && !m.promotion();
}

}  // namespace

ChessSearch::MoveOutcome ChessSearch::searchMove(const ChessSearchNode& node, ChessMove move, int stage, int moveCount,
                                                 int alpha, const std::atomic<int>* sharedAlpha, int& score) {
    return searchMoveInline(node, move, stage, moveCount, alpha, sharedAlpha, score);
}

inline ChessSearch::MoveOutcome ChessSearch::searchMoveInline(const ChessSearchNode& node, ChessMove move, int stage,
                                                              int moveCount, int alpha,
                                                              const std::atomic<int>* sharedAlpha, int& score) {
    const int beta = node.beta, depth = node.depth, ply = node.ply;
    const Side us = board.side;

    // Make it; a move that leaves the own king attacked is not counted.
    ChessMoveRec rec;
    board.makeMove(move, rec);
    if (board.leftKingAttacked(move, node.exposing, us)) {
        board.unMakeMove(move, rec);
        return MoveOutcome::Illegal;
    }
    movesPlayed[ply] = move;
    const bool givesCheck = board.isAttacked(board.kingSquare[~us], us);

    // Extension: a check, a pawn reaching its seventh rank and the root's
    // only move keep the depth. The pawn also escapes every pruning and
    // reduction.
    const bool seventh = pawnToSeventh(move, us);
    const int newDepth = depth - 2 + (givesCheck || seventh || node.singleReply ? 2 : 0);
    // The child probes the table first thing (the quiescence search does
    // not): its bucket is fetched while the pruning tests run.
    if (newDepth >= 2) context.hashTable.prefetch(board.hashKey);

    if (!seventh && !givesCheck) {
        // Futility pruning: a quiet move cannot lift a hopeless static score.
        const bool prunable = isQuiet(move) && !advancedPawnMove(move, us);
        if (node.futility && moveCount > 0 && prunable) {
            board.unMakeMove(move, rec);
            return MoveOutcome::Pruned;
        }
        // Late-move pruning: late quiet moves of a shallow non-PV node.
        if (stage == ChessMoveOrder::QUIETS && !node.pvNode && !node.inCheck && !advancedPawnMove(move, us) &&
            depth < 32 && moveCount > lmp_count[depth / 2]) {
            board.unMakeMove(move, rec);
            return MoveOutcome::Pruned;
        }
    }

    // Search it: the first move with the full window; the others with a null
    // window (reduced first when late and quiet), then again with the full
    // window when they beat alpha.
    thread.nodes.fetch_add(1, std::memory_order_relaxed);
    pushKey(rec.hashKey);
    int v;
    if (moveCount == 0) {
        v = -search(-beta, -alpha, newDepth, ply + 1, node.pvNode, givesCheck);
    } else {
        v = alpha + 1;
        if (node.lmrAllowed && moveCount > 2 && !givesCheck && stage == ChessMoveOrder::QUIETS && !seventh) {
            const int r = lmr_reduction[std::min(depth / 2, 63)][std::min(moveCount, 63)] + (node.pvNode ? 0 : 1);
            if (r > 0) v = -search(-alpha - 1, -alpha, newDepth - 2 * r, ply + 1, false, false);
        }
        if (v > alpha) {
            v = -search(-alpha - 1, -alpha, newDepth, ply + 1, false, givesCheck);
            if (v > alpha && v < beta) {
                // Another thread of a split point may have raised the bound meanwhile.
                if (sharedAlpha) {
                    const int best = sharedAlpha->load();
                    if (best > alpha && best < beta) alpha = best;
                }
                v = -search(-beta, -alpha, newDepth, ply + 1, node.pvNode, givesCheck);
            }
        }
    }
    board.unMakeMove(move, rec);
    popKey();
    score = v;
    return MoveOutcome::Searched;
}

int ChessSearch::search(int alpha, int beta, int depth, int ply, bool pvNode, bool inCheck) {
    // 1. Horizon: the quiescence search takes over.
    if (depth < 2) return ply < MAX_PLY - 1 ? searchQuiescent(alpha, beta, 0, ply, pvNode, inCheck) : drawScore();

    // 2-3. Limits.
    pvLength[ply] = 0;
    if (!limitsAllowNode()) return 0;

    // 4. Too deep: static evaluation.
    if (ply > MAX_PLY - 2) return evaluate(alpha, beta);

    // 5. Draws by material, the fifty-move rule and repetition.
    if (isDrawn(inCheck)) return drawScore();

    // 6. Selective depth.
    if (ply > thread.seldepth.load(std::memory_order_relaxed)) thread.seldepth.exchange(ply);

    // 7. Mate-distance pruning.
    alpha = std::max(alpha, ply - Score::MATE);
    beta = std::min(beta, Score::MATE - ply);
    if (alpha >= beta) return alpha;

    // 8. Transposition table.
    ChessHashTable& hashTable = context.hashTable;
    ChessMove hashMove;
    ChessHashHit hit;
    if (hashTable.probe(board.hashKey, hit)) {
        hashMove = hit.move();
        if (hit.depth() >= depth) {
            const int score = ChessHashTable::scoreFromTable(hit.rawScore(), ply);
            const HashNodeType type = hit.type();
            if ((type == HashNodeType::UpperBound && score <= alpha) ||
                (type == HashNodeType::LowerBound && score >= beta) || type == HashNodeType::Exact) {
                if (hit.age() != hashTable.age) hashTable.refresh(board.hashKey, hit);
                return score;
            }
        }
    }

    // 9. Tablebases.
    int tbScore;
    if (context.probeLimit > 0 && probeTablebases(depth, ply, alpha, beta, tbScore)) return tbScore;

    // 10. Pruning before the moves, at non-PV nodes out of check.
    constexpr int NO_EVAL = -Score::INFINITE - 1;
    int staticEval = NO_EVAL;
    if (!pvNode && !inCheck) {
        if (depth < 8) {
            staticEval = evaluate(alpha, beta);
            // Razoring: far below beta, only captures can still help.
            const int razor = razor_margin[depth / 2];
            if (staticEval + razor < beta) {
                const int t = beta - razor;
                const int v = searchQuiescent(t - 1, t, 0, ply, false, false);
                if (v < t) return v;
            }
            // Static null move: far above beta, the opponent's move will not
            // bring the score down enough.
            if (beta >= -Score::TB_WIN && beta <= Score::TB_WIN && staticEval - futility_margin[depth / 2] >= beta)
                return staticEval;
        }
        // Null move: passing still fails high, so a move will too. Never
        // twice in a row, nor with pawns alone (zugzwang).
        if ((ply == 0 || !movesPlayed[ply - 1].isNull()) && board.gamePhase[board.side] != 0 && depth >= 4 &&
            context.settings.useNullMovePruning) {
            ChessMoveRec rec;
            pushKey(board.hashKey);
            board.makeNullMove(rec);
            hashTable.prefetch(board.hashKey);
            movesPlayed[ply] = ChessMove();
            const int v = -search(-beta, -beta + 1, depth - 8 - 2 * (depth / 16), ply + 1, false, false);
            board.unMakeNullMove(rec);
            popKey();
            if (stopping()) return 0;
            if (v >= beta) return v;
        }
    }

    // 11. Internal iterative deepening: a PV node without a hash move
    // searches shallower first to find one.
    if (pvNode && !inCheck && hashMove.isNull() && depth >= 10) {
        search(alpha, beta, depth - 4, ply, true, false);
        if (hashTable.probe(board.hashKey, hit)) hashMove = hit.move();
    }

    // 12.
    if (stopping() || thread.cutoff()) return 0;
    pvLength[ply] = 0;

    // 13. Futility flag, reductions and the move picker.
    ChessSearchNode node;
    node.beta = beta;
    node.depth = depth;
    node.ply = ply;
    node.pvNode = pvNode;
    node.inCheck = inCheck;
    if (!pvNode && !inCheck && depth < 8 && (board.gamePhase[0] || board.gamePhase[1])) {
        if (staticEval == NO_EVAL) staticEval = evaluate(alpha, beta);
        node.futility = staticEval + futility_margin[depth / 2] <= alpha;
    }
    node.lmrAllowed = depth > 5 && !inCheck && context.settings.useLMR;
    node.exposing = board.exposingSquares(inCheck);
    ChessMove counter;
    if (ply > 0 && !movesPlayed[ply - 1].isNull()) {
        const ChessMove prev = movesPlayed[ply - 1];
        counter = thread.counterMoves[board.side][prev.from()][prev.to()];
    }
    ChessMoveOrder order(&thread.history, inCheck ? ChessMoveOrder::EVASION_HASH_MOVE : ChessMoveOrder::HASH_MOVE,
                         hashMove, thread.killers[ply][0], thread.killers[ply][1], counter);
    node.order = &order;

    ChessMove bestMove;
    ChessMove quiets[64];
    int quietCount = 0;
    int moveCount = 0;
    const int startAlpha = alpha;
    int v = 0;

    // 14. The moves.
    for (ChessMove move; !(move = order.getNextMove(board)).isNull();) {
        // a. Node budget.
        if (checkNodeLimit && nodeBudgetReached()) {
            context.control.stop = true;
            return 0;
        }
        // b-g. Make, extend, prune, reduce and search it.
        const MoveOutcome outcome = searchMoveInline(node, move, order.moveStage, moveCount, alpha, nullptr, v);
        if (outcome == MoveOutcome::Illegal) continue;
        moveCount++;
        if (outcome == MoveOutcome::Pruned) continue;

        // h.
        if (stopping() || thread.cutoff()) return 0;

        // i-j. A better move; enough for a cut-off.
        if (v > alpha) {
            bestMove = move;
            alpha = v;
            if (v >= beta) break;
            if (pvNode) updatePV(ply, move);
        }
        if (isQuiet(move) && quietCount < 64) quiets[quietCount++] = move;

        // k. Idle threads share the remaining moves.
        if (thread.worthSplitting(depth)) {
            node.alpha = alpha;
            node.movesTaken = moveCount;
            node.bestScore = alpha;
            node.bestMove = bestMove;
            thread.split(*this, node);
            if (stopping() || thread.cutoff()) return 0;
            bestMove = node.bestMove;
            if (node.bestScore > alpha) alpha = node.bestScore;
            v = node.bestScore;
            break;
        }
    }

    // 16. Cut-off.
    if (alpha >= beta) {
        if (isQuiet(bestMove) && !inCheck) updateQuietStats(ply, depth, bestMove, quiets, quietCount, true);
        hashTable.addNode(board.hashKey, bestMove, v, depth, ply, HashNodeType::LowerBound);
        return v;
    }

    // 15. No legal move: mate or stalemate.
    if (moveCount == 0) return inCheck ? ply - Score::MATE : drawScore();
    const bool raised = alpha > startAlpha;
    hashTable.addNode(board.hashKey, raised ? bestMove : hashMove, alpha, depth, ply,
                      raised ? HashNodeType::Exact : HashNodeType::UpperBound);
    return alpha;
}

int ChessSearch::searchQuiescent(int alpha, int beta, int qdepth, int ply, bool pvNode, bool inCheck) {
    pvLength[ply] = 0;
    if (thread.isMain() ? !mainThreadLimitsAllow() : stopping()) return 0;

    // Draws; the fifty-move rule yields to a checkmate.
    if (isDrawn(inCheck)) return drawScore();

    int stage;
    if (!inCheck) {
        // Stand pat.
        const int standPat = evaluate(alpha, beta);
        if (standPat >= beta) return standPat;
        if (standPat > alpha) alpha = standPat;
        stage = qdepth >= 0 ? ChessMoveOrder::QS_CHECKS_GENERATE : ChessMoveOrder::QS_GENERATE;
    } else {
        stage = ChessMoveOrder::QS_GENERATE_EVASIONS;
    }
    ChessMoveOrder order(&thread.history, stage);
    const Side us = board.side;
    const uint64_t exposing = board.exposingSquares(inCheck);
    int legal = 0;
    for (ChessMove move; !(move = order.getNextMove(board)).isNull();) {
        ChessMoveRec rec;
        board.makeMove(move, rec);
        if (board.leftKingAttacked(move, exposing, us)) {
            board.unMakeMove(move, rec);
            continue;
        }
        legal++;
        movesPlayed[ply] = move;
        thread.nodes.fetch_add(1, std::memory_order_relaxed);
        const bool givesCheck = board.isAttacked(board.kingSquare[~us], us);
        pushKey(rec.hashKey);
        const int v = ply + 1 < MAX_PLY - 1 ? -searchQuiescent(-beta, -alpha, qdepth - 1, ply + 1, pvNode, givesCheck)
                                            : -drawScore();
        board.unMakeMove(move, rec);
        popKey();
        if (stopping()) return 0;
        if (v > alpha) {
            if (v >= beta) return v;
            alpha = v;
            if (pvNode) updatePV(ply, move);
        }
    }
    if (inCheck && legal == 0) return ply - Score::MATE;
    return alpha;
}
