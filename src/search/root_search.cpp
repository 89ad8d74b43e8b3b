// Iterative deepening at the root: root ordering, aspiration windows,
// several lines (MultiPV), the reports and the soft limits of a clock.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "movegen/movegen.h"
#include "search/multipv.h"
#include "search/search.h"

using namespace Velmor;
using namespace SearchParams;

void ChessMultiPV::sortMultiPVLines() {
    std::stable_sort(entries.begin(), entries.end(), [](const ChessMultiPVEntry& a, const ChessMultiPVEntry& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.score > b.score;
    });
}

namespace {

int rootMoveValue(ChessBoard& board, const ChessEval& eval, ChessPawnHashTable& pawns, ChessMove m) {
    if (isTactical(m)) {
        // Most valuable victim, least valuable attacker; losing ones after the quiets.
        const int mvv = 8 * piece_value_see[m.captured()] - piece_value_see[m.piece()] / 8;
        if (piece_value_see[m.captured()] < piece_value_see[m.piece()])
            return board.staticExchangeEvaluation(m) < 0 ? mvv / 8 : mvv + 80000;
        return mvv + 80000;
    }
    if (m.isCastling()) return 100000;
    ChessMoveRec rec;
    board.makeMove(m, rec);
    const int value = 4000 - eval.evaluateInPlay(board, pawns);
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

ChessMove ChessSearch::ponderFromTable(ChessMove best) {
    // A line cut short (a fail high whose re-search the clock ended) holds
    // only the move: the expected reply is the table's move of the position
    // after it, when that is a legal move there.
    ChessMoveRec rec;
    board.makeMove(best, rec);
    ChessMove reply;
    ChessHashHit hit;
    if (context.hashTable.probe(board.hashKey, hit)) {
        const ChessMove stored = board.expandMove(hit.compactMove());
        ChessMoveSortList legal;
        const int count = ChessMoveGen::generateLegalMoves(board, legal, board.inCheck());
        for (int i = 0; i < count && !stored.isNull(); i++)
            if (legal.entries[i].move == stored) reply = stored;
    }
    board.unMakeMove(best, rec);
    return reply;
}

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
    thread.publishResult(ChessSearchResult());
    // Every thread stops at the depth limit; a Lazy SMP helper that gets
    // there first ends the search for all (its result takes part in the
    // vote), so that a main thread slowed down by a busy core does not hold
    // the others back.
    const int lastIteration = control.maxDepth;
    const bool inCheck = board.inCheck();
    ChessSearchStack* ss = rootStack();
    ss->inCheck = inCheck;
    ss->staticEval = inCheck ? ChessSearchStack::NO_EVAL : evaluate();
    bool reports = false;
    // The main thread's time management: its completed iterations, and the
    // nodes spent on each root move.
    ChessIterationClock iterationClock;
    std::vector<std::pair<ChessMove, uint64_t>> rootNodes;
    for (int r = 0; r < rootCount; r++) rootNodes.emplace_back(root.moves.entries[r].move, 0);
    auto nodesOf = [&](ChessMove m) -> uint64_t& {
        return std::find_if(rootNodes.begin(), rootNodes.end(), [m](const auto& e) { return e.first == m; })->second;
    };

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
            // Aspiration: a window around the last score, widened geometrically
            // on the side that fails.
            int delta = AspirationWindow;
            int alpha = -Score::INFINITE, beta = Score::INFINITE;
            if (d >= AspirationDepth && !Score::isMate(line.previousScore)) {
                alpha = std::max(line.previousScore - delta, -Score::INFINITE);
                beta = std::min(line.previousScore + delta, int(Score::INFINITE));
            }
            // The root moves of earlier lines are not searched again.
            ChessMove excluded[32];
            int excludedCount = 0;
            for (int p = 0; p < k; p++)
                if (lines.entries[p].pvLength > 0) excluded[excludedCount++] = lines.entries[p].pv[0];

            ChessSearchNode node;
            node.isRoot = true;
            node.depth = d;
            node.ply = 0;
            node.pvNode = true;
            node.inCheck = inCheck;
            node.staticEval = ss->staticEval;
            node.exposing = board.exposingSquares(inCheck);
            node.order = &iteration;
            node.excluded = excluded;
            node.excludedCount = excludedCount;

            for (;;) {
                // One pass over the root moves with the window (alpha, beta).
                pvLength[0] = 0;
                if (isMain && reports) context.reporter->reportDepth(d);
                node.alpha = alpha;
                node.beta = beta;
                ChessMove bestMove;
                ChessMove quiets[64];
                int quietCount = 0;
                int searched = 0;
                int completed = 0;
                int passAlpha = alpha;
                int bestScore = -Score::INFINITE;
                bool failHigh = false;
                for (int j = 0; j < iteration.moveCount; j++) {
                    const ChessMove move = iteration.moves.entries[j].move;
                    if (node.isExcluded(move)) continue;
                    if (checkNodeLimit && nodeBudgetReached()) {
                        control.stop = true;
                        break;
                    }
                    if (isMain && reports) context.reporter->reportRootMove(move, searched + 1);
                    const uint64_t nodesBefore = thread.nodes.load(std::memory_order_relaxed);
                    int v;
                    searchMove(node, move, 0, searched, passAlpha, bestScore, nullptr, v);
                    if (isMain) nodesOf(move) += thread.nodes.load(std::memory_order_relaxed) - nodesBefore;
                    searched++;
                    if (stopping() || thread.cutoff()) break;
                    completed++;
                    bestScore = std::max(bestScore, v);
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
                if (failHigh && !bestMove.isCapture() && !bestMove.promotion())
                    nodeHistory(ss).updateAfterCutoff(bestMove, quiets, quietCount, nullptr, 0, d);
                if (!stopping())
                    context.hashTable.addNode(board.hashKey, bestMove, passAlpha, ss->staticEval, d, 0,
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

                // Aspiration: widen the side that failed; a move that fails
                // high is searched first next time. A pass with the whole
                // window open is final whatever its score, so that the loop
                // ends even for scores at the window's ends.
                HashNodeType bound;
                const bool fullWindow = alpha <= -Score::INFINITE && beta >= Score::INFINITE;
                if (fullWindow) {
                    if (isMain && pvLength[0] > 0) sendLines(0);
                    break;
                }
                if (failHigh) {
                    bound = HashNodeType::LowerBound;
                    beta = std::min(beta + delta, int(Score::INFINITE));
                    moveToFront(iteration.moves, iteration.moveCount, bestMove);
                } else if (passAlpha <= alpha) {
                    bound = HashNodeType::UpperBound;
                    beta = (alpha + beta) / 2;
                    alpha = std::max(alpha - delta, -Score::INFINITE);
                } else {
                    if (isMain && pvLength[0] > 0) sendLines(0);
                    break;
                }
                delta += delta / 2;
                if (delta > 1000 || Score::isMate(passAlpha)) {
                    alpha = -Score::INFINITE;
                    beta = Score::INFINITE;
                }
                if (isMain && (reports || settings.reportAllLines)) sendLines(int(bound));
            }
            if (stopping()) break;
        }

        // The result of the thread.
        if (lineCount > 1) lines.sortMultiPVLines();
        const ChessMultiPVEntry& first = lines.entries[0];
        if (first.pvLength > 0) {
            ChessSearchResult result;
            result.best = first.pv[0];
            result.ponder = first.pvLength > 1 ? first.pv[1] : ponderFromTable(first.pv[0]);
            result.depth = d;
            result.score = first.score;
            result.pvLength = first.pvLength;
            std::copy(first.pv, first.pv + first.pvLength, result.pv);
            thread.publishResult(result);
            thread.completedDepth.store(d, std::memory_order_relaxed);
            moveToFront(root.moves, rootCount, first.pv[0]);
        }
        if (stopping()) break;

        // Soft limits of a clock: no new iteration once the share of the
        // clock is spent, scaled by how settled the search looks.
        if (isMain && clockMode && !control.pondering && first.pvLength > 0) {
            uint64_t total = 0;
            for (const auto& e : rootNodes) total += e.second;
            const double bestShare = total ? double(nodesOf(first.pv[0])) / double(total) : 0.5;
            iterationClock.completed(d, first.pv[0], first.score, bestShare);
            if (rootCount == 1 || iterationClock.pastSoftLimit(control.elapsedMs(), control.softLimit))
                control.stop = true;
        }
        // The depth limit, or the mate the request asked for, proven.
        if (d >= lastIteration || control.mateFound(thread.result.score)) {
            if (!isMain) control.stop = true;
            break;
        }
        if (stopping()) break;
    }

    // An answer is always given while legal moves exist, even when the search
    // stopped before its first move was searched.
    if (thread.result.best.isNull() && rootCount > 0) {
        ChessSearchResult result = thread.result;
        result.best = root.moves.entries[0].move;
        thread.publishResult(result);
    }

    if (isMain) control.awaitFrontEnd();
}
