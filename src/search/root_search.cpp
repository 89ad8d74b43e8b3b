// Iterative deepening at the root: root ordering, aspiration windows,
// several lines (MultiPV), the reports and the soft limits of a clock.
#include <algorithm>
#include <chrono>
#include <thread>

#include "movegen/movegen.h"
#include "search/multipv.h"
#include "search/search.h"

using namespace Velmor;

void ChessMultiPV::sortMultiPVLines() {
    std::stable_sort(entries.begin(), entries.end(), [](const ChessMultiPVEntry& a, const ChessMultiPVEntry& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.score > b.score;
    });
}

namespace {

int rootMoveValue(ChessBoard& board, const ChessEval& eval, ChessPawnHashTable& pawns, ChessMove m) {
    if (isTactical(m)) {
        const int mvv = mvv_lva[m.captured()][m.piece()];
        if (piece_value_see[m.captured()] < piece_value_see[m.piece()])
            return board.staticExchangeEvaluation(m) < 0 ? mvv + 2000 : mvv + 80000;
        return mvv + 80000;
    }
    if (m.isCastling()) return 100000;
    ChessMoveRec rec;
    board.makeMove(m, rec);
    const int value = 4000 - eval.evaluate(board, pawns, -Score::MATE, Score::MATE);
    board.unMakeMove(m, rec);
    return value;
}

// Moves the given move to the front, the others keeping their order.
void moveToFront(ChessMoveSortList& list, int count, ChessMove m) {
    for (int i = 0; i < count; i++) {
        if (list.entries[i].move != m) continue;
        const ChessMoveSortEntry e = list.entries[i];
        for (int j = i; j > 0; j--) list.entries[j] = list.entries[j - 1];
        list.entries[0] = e;
        return;
    }
}

}  // namespace

void ChessSearch::startSearch(ChessMoveOrder& root) {
    ChessSearchControl& control = context.control;
    const ChessSearchSettings& settings = context.settings;
    const bool isMain = thread.isMain();
    const bool clockMode = control.clockBudget;
    const int rootCount = root.moveCount;

    // Root ordering.
    for (int i = 0; i < rootCount; i++)
        root.moves.entries[i].value =
            rootMoveValue(board, context.eval, thread.pawnHashTable, root.moves.entries[i].move);
    root.moves.sort(0, rootCount);

    const int lineCount = !isMain || clockMode ? 1 : std::min({settings.multiPV, rootCount, 32});
    ChessMultiPV lines;
    lines.entries.resize(lineCount);
    thread.result = ChessSearchResult();
    // Every thread stops at the depth limit; a Lazy SMP helper that gets
    // there first ends the search for all (its result takes part in the
    // vote), so that a main thread slowed down by a busy core does not hold
    // the others back.
    const int lastIteration = control.maxDepth;
    const bool inCheck = board.inCheck();
    bool reports = false;

    // Reports every line, sorted, without disturbing the order in which the
    // lines of the current iteration are searched.
    auto sendLines = [&](int bound) {
        ChessMultiPV sorted = lines;
        if (lineCount > 1) sorted.sortMultiPVLines();
        const uint64_t nodes = context.totalNodes();
        const uint64_t elapsed = control.elapsedMs();
        const int seldepth = context.maxSeldepth();
        const uint64_t tbhits = context.totalTbHits();
        for (int k = 0; k < lineCount; k++) {
            const ChessMultiPVEntry& e = sorted.entries[k];
            if (e.pvLength == 0) continue;  // a line not searched yet has nothing to show
            context.reporter->reportLine(lineCount == 1 ? 0 : k + 1, e.depth, e.score, e.pv, e.pvLength, nodes, elapsed,
                                         seldepth, bound, tbhits);
        }
    };

    // Lazy SMP helpers of odd index start one ply ahead of the main thread;
    // from then on every thread chooses its iterations so as to stay off the
    // depths the others search (spreadIteration).
    const int firstIteration = std::min(1 + (thread.index & 1), std::max(lastIteration, 1));
    for (int d = firstIteration; lastIteration >= 1; d = std::min(d + 1, MAX_PLY)) {
        // Lazy SMP threads spread over the depths (with YBWC the other
        // threads run no iterations of their own and nothing changes). With
        // several lines the main thread reports every depth.
        if (lineCount == 1) d = spreadIteration(d, lastIteration, thread, context.workers);
        thread.iterationDepth.store(d, std::memory_order_relaxed);
        ChessMoveOrder iteration = root;
        for (auto& e : lines.entries) e.previousScore = e.score;

        for (int k = 0; k < lineCount; k++) {
            ChessMultiPVEntry& line = lines.entries[k];
            int alpha = -Score::INFINITE, beta = Score::INFINITE, delta = 30;
            if (d >= 6) {
                alpha = std::max(line.previousScore - 30, -Score::INFINITE);
                beta = std::min(line.previousScore + 30, Score::INFINITE);
            }
            // The root moves of earlier lines are not searched again.
            ChessMove excluded[32];
            int excludedCount = 0;
            for (int p = 0; p < k; p++)
                if (lines.entries[p].pvLength > 0) excluded[excludedCount++] = lines.entries[p].pv[0];

            ChessSearchNode node;
            node.isRoot = true;
            node.depth = 2 * d;
            node.ply = 0;
            node.pvNode = true;
            node.inCheck = inCheck;
            node.singleReply = rootCount == 1;
            node.exposing = board.exposingSquares(inCheck);
            node.order = &iteration;
            node.excluded = excluded;
            node.excludedCount = excludedCount;

            for (;;) {
                // One pass over the root moves with the window (alpha, beta).
                const int windowAlpha = alpha;
                pvLength[0] = 0;
                if (isMain && reports) context.reporter->reportDepth(d);
                node.beta = beta;
                ChessMove bestMove;
                ChessMove quiets[64];
                int quietCount = 0;
                int searched = 0;
                int completed = 0;
                int passAlpha = alpha;
                bool failHigh = false;
                for (int j = 0; j < iteration.moveCount; j++) {
                    const ChessMove move = iteration.moves.entries[j].move;
                    if (node.isExcluded(move)) continue;
                    if (checkNodeLimit && nodeBudgetReached()) {
                        control.stop = true;
                        break;
                    }
                    if (isMain && reports) context.reporter->reportRootMove(move, searched + 1);
                    int v;
                    searchMove(node, move, 0, searched, passAlpha, nullptr, v);
                    searched++;
                    if (stopping() || thread.cutoff()) break;
                    completed++;
                    if (v > passAlpha) {
                        bestMove = move;
                        passAlpha = v;
                        updatePV(0, move);
                        if (v >= beta) {
                            failHigh = true;
                            break;
                        }
                    } else if (!move.isCapture() && !move.promotion() && quietCount < 64) {
                        quiets[quietCount++] = move;
                    }
                    // Idle threads take over the remaining root moves.
                    int remaining = 0;
                    for (int r = j + 1; r < iteration.moveCount && remaining < 2; r++)
                        remaining += !node.isExcluded(iteration.moves.entries[r].move);
                    if (remaining >= 2 && thread.worthSplitting(node.depth)) {
                        node.movesTaken = j + 1;
                        node.alpha = passAlpha;
                        node.bestScore = passAlpha;
                        node.bestMove = bestMove;
                        thread.split(*this, node);
                        if (stopping()) break;
                        bestMove = node.bestMove;
                        passAlpha = std::max(passAlpha, node.bestScore);
                        failHigh = passAlpha >= beta;
                        break;
                    }
                }
                if (failHigh && !bestMove.isCapture() && !bestMove.promotion() && !inCheck)
                    updateQuietStats(0, node.depth, bestMove, quiets, quietCount, false);
                if (!stopping())
                    context.hashTable.addNode(board.hashKey, bestMove, passAlpha, node.depth, 0,
                                              failHigh            ? HashNodeType::LowerBound
                                              : bestMove.isNull() ? HashNodeType::UpperBound
                                                                  : HashNodeType::Exact);

                // The pass's result goes into the line (an interrupted move is ignored).
                if (!stopping() || completed > 0) line.score = passAlpha;
                if (pvLength[0] > 0) {
                    line.pvLength = pvLength[0];
                    std::copy(pv[0], pv[0] + pvLength[0], line.pv);
                    line.depth = d;
                }
                if (stopping()) {
                    if (isMain && pvLength[0] > 0) sendLines(0);
                    break;
                }
                if (isMain && control.elapsedMs() > 3000) {
                    context.reporter->reportHashFull(context.hashTable.fillLevel());
                    reports = true;
                }

                // Aspiration: widen the side that failed.
                HashNodeType bound;
                if (failHigh) {
                    bound = HashNodeType::LowerBound;
                    beta = 2 * delta <= 640 ? std::min(beta + delta, int(Score::INFINITE)) : int(Score::INFINITE);
                } else if (passAlpha <= windowAlpha) {
                    bound = HashNodeType::UpperBound;
                    alpha = 2 * delta <= 640 ? std::max(alpha - delta, -Score::INFINITE) : -Score::INFINITE;
                } else {
                    if (isMain && pvLength[0] > 0) sendLines(0);
                    break;
                }
                delta *= 2;
                if (Score::isMate(passAlpha)) {
                    alpha = -Score::INFINITE;
                    beta = Score::INFINITE;
                }
                if (isMain && (reports || settings.reportAllLines)) sendLines(int(bound));
            }
            if (stopping()) break;
        }

        // Soft limits of clock mode.
        if (isMain && clockMode && !control.pondering && !stopping()) {
            if (rootCount == 1) control.stop = true;
            if (d >= 6 && std::abs(lines.entries[0].score) > Score::TB_WIN) control.stop = true;
            if (d > 1 && double(control.elapsedMs()) > 0.6 * double(control.timeLimit)) control.stop = true;
        }

        // The result of the thread.
        if (lineCount > 1) lines.sortMultiPVLines();
        const ChessMultiPVEntry& first = lines.entries[0];
        if (first.pvLength > 0) {
            thread.result.best = first.pv[0];
            thread.result.ponder = first.pvLength > 1 ? first.pv[1] : ChessMove();
            thread.result.depth = d;
            thread.result.score = first.score;
            thread.completedDepth.store(d, std::memory_order_relaxed);
            moveToFront(root.moves, rootCount, first.pv[0]);
        }
        if (stopping()) break;
        // The depth limit, or the mate the request asked for, proven.
        if (d >= lastIteration || control.mateFound(thread.result.score)) {
            if (!isMain) control.stop = true;
            break;
        }
    }

    // An answer is always given while legal moves exist, even when the search
    // stopped before its first move was searched.
    if (thread.result.best.isNull() && rootCount > 0) thread.result.best = root.moves.entries[0].move;

    if (isMain) control.awaitFrontEnd();
}
