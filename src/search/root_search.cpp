// The root of a search request: preparation on the main search thread
// (legal moves, book, tablebase filter, limits) and iterative deepening
// with aspiration windows and several lines.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/multipv.h"
#include "search/search.h"
#include "smp/search_thread.h"
#include "smp/ybwc.h"

using namespace Velmor;

void ChessMultiPV::sortMultiPVLines() {
    std::stable_sort(entries.begin(), entries.end(), [](const ChessMultiPVEntry& a, const ChessMultiPVEntry& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.score > b.score;
    });
}

bool ChessEngine::search(ChessMoveOrder& root) {
    // 1. The side the engine plays, for draw scores and personalities.
    engineSide = board.side;
    eval.ownSide = board.side;

    // 2. Legal root moves.
    root.moveCount = ChessMoveGen::generateLegalMoves(board, root.moves, board.inCheck());
    if (root.moveCount == 0) {
        notifyEndSearch(ChessMove(), ChessMove(), 0, 0, 0, 0);
        return false;
    }

    // 3. Opening book.
    if (ownBook && !pondering && gameMoves.size() < 20 && searchMode != MODE_INFINITE && book.isOpen()) {
        const ChessMove bookMove = book.findBookMove(board, root.moves, root.moveCount);
        if (!bookMove.isNull()) {
            notifyEndSearch(bookMove, ChessMove(), 1, 1, 0, 0);
            pondering = false;
            return false;
        }
    }

    // 4. Tablebases at the root.
    filterRootMoves(root);

    // 5. Limits.
    setupLimits();

    // 6. A new table generation.
    hashTable.newGeneration();
    return true;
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
    const bool isMain = thread->index == 0;
    const int rootCount = root.moveCount;

    // Root ordering.
    for (int i = 0; i < rootCount; i++)
        root.moves.entries[i].value = rootMoveValue(board, *eval, thread->pawnHashTable, root.moves.entries[i].move);
    root.moves.sort(0, rootCount);

    const int lineCount =
        !isMain || engine->searchMode == ChessEngine::MODE_CLOCK ? 1 : std::min({engine->multiPV, rootCount, 32});
    ChessMultiPV lines;
    lines.entries.resize(lineCount);
    thread->resultBest = ChessMove();
    thread->resultPonder = ChessMove();
    thread->resultDepth = 0;
    thread->resultScore = 0;
    const int lastIteration = isMain ? engine->maxDepth : 128;
    const bool inCheck = board.inCheck();
    bool reports = false;

    // Reports every line, sorted, without disturbing the order in which the
    // lines of the current iteration are searched.
    auto sendLines = [&](int bound) {
        ChessMultiPV sorted = lines;
        if (lineCount > 1) sorted.sortMultiPVLines();
        const unsigned long nodes = threadList->totalNodes();
        const unsigned long elapsed = engine->elapsedMs();
        const int seldepth = threadList->maxSeldepth();
        const unsigned long tbhits = threadList->totalTbHits();
        for (int k = 0; k < lineCount; k++) {
            const ChessMultiPVEntry& e = sorted.entries[k];
            if (e.pvLength == 0) continue;  // a line not searched yet has nothing to show
            engine->notifyMultiPV(lineCount == 1 ? 0 : k + 1, e.depth, e.score, e.pv, e.pvLength, nodes, elapsed,
                                  seldepth, bound, tbhits);
        }
    };

    for (int d = 1; lastIteration >= 1; d = std::min(d + 1, 128)) {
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
            for (;;) {
                // One pass over the root moves with the window (alpha, beta).
                const int windowAlpha = alpha;
                pvLength[0] = 0;
                if (isMain && reports) engine->notifyInfoDepth(d);
                ChessMove bestMove;
                ChessMove quiets[64];
                int quietCount = 0;
                int searched = 0;
                int completed = 0;
                int passAlpha = alpha;
                bool failHigh = false;
                for (int j = 0; j < iteration.moveCount; j++) {
                    const ChessMove move = iteration.moves.entries[j].move;
                    if (std::find(excluded, excluded + excludedCount, move) != excluded + excludedCount) continue;
                    if (checkNodeLimit && engine->nodeBudgetReached()) {
                        threadList->stop = true;
                        break;
                    }
                    pushKey(board.hashKey);
                    ChessMoveRec rec;
                    board.makeMove(move, rec);
                    movesPlayed[0] = move;
                    thread->nodes.fetch_add(1, std::memory_order_relaxed);
                    searched++;
                    if (isMain && reports) engine->notifySearchRootMove(move, searched);
                    const Side us = ~board.side;
                    const bool givesCheck = board.isAttacked(board.kingSquare[board.side], us);
                    int extension = (givesCheck ? 2 : 0) +
                                    (move.piece() == PAWN && rankOf(move.to()) == (us == WHITE ? 6 : 1) ? 2 : 0) +
                                    (rootCount == 1 ? 2 : 0);
                    const int childDepth = 2 * d - 2 + std::min(extension, 2);
                    int v;
                    if (searched == 1) {
                        v = -search(-beta, -passAlpha, childDepth, 1, true, givesCheck);
                    } else {
                        v = -search(-passAlpha - 1, -passAlpha, childDepth, 1, false, givesCheck);
                        if (v > passAlpha && v < beta) v = -search(-beta, -passAlpha, childDepth, 1, true, givesCheck);
                    }
                    board.unMakeMove(move, rec);
                    popKey();
                    if (stopping() || thread->cutoff()) break;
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
                        remaining += std::find(excluded, excluded + excludedCount, iteration.moves.entries[r].move) ==
                                     excluded + excludedCount;
                    if (remaining >= 2 && ChessSearchYBWC::worthSplitting(*this, 2 * d)) {
                        int bestScore = passAlpha;
                        ChessSearchYBWC::splitSearch(this, &iteration, passAlpha, beta, 2 * d, 0, j + 1, true, inCheck,
                                                     true, false, 0, &bestScore, &bestMove, excluded, excludedCount);
                        if (stopping()) break;
                        passAlpha = std::max(passAlpha, bestScore);
                        failHigh = passAlpha >= beta;
                        break;
                    }
                }
                if (failHigh && !bestMove.isCapture() && !bestMove.promotion() && !inCheck)
                    updateQuietStats(0, 2 * d, bestMove, quiets, quietCount, false);
                if (!stopping())
                    hashTable->addNode(board.hashKey, bestMove, passAlpha, 2 * d, 0,
                                       failHigh ? lowerBound : (bestMove.isNull() ? upperBound : exact));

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
                if (isMain && engine->elapsedMs() > 3000) {
                    engine->notifyHashFull(hashTable->fillLevel());
                    reports = true;
                }

                // Aspiration: widen the side that failed.
                int bound = 0;
                if (failHigh) {
                    bound = lowerBound;
                    beta = 2 * delta <= 640 ? std::min(beta + delta, int(Score::INFINITE)) : int(Score::INFINITE);
                } else if (passAlpha <= windowAlpha) {
                    bound = upperBound;
                    alpha = 2 * delta <= 640 ? std::max(alpha - delta, -Score::INFINITE) : -Score::INFINITE;
                } else {
                    if (isMain && pvLength[0] > 0) sendLines(0);
                    break;
                }
                delta *= 2;
                if (std::abs(passAlpha) >= Score::MATE_BOUND) {
                    alpha = -Score::INFINITE;
                    beta = Score::INFINITE;
                }
                if (isMain && (reports || engine->reportAllLines)) sendLines(bound);
            }
            if (stopping()) break;
        }

        // Soft limits of clock mode.
        if (isMain && engine->searchMode == ChessEngine::MODE_CLOCK && !engine->pondering && !stopping()) {
            if (rootCount == 1) threadList->stop = true;
            if (d >= 6 && std::abs(lines.entries[0].score) > Score::TB_WIN) threadList->stop = true;
            if (d > 1 && double(engine->elapsedMs()) > 0.6 * double(engine->timeLimit)) threadList->stop = true;
        }

        // The result of the thread.
        if (lineCount > 1) lines.sortMultiPVLines();
        const ChessMultiPVEntry& first = lines.entries[0];
        if (first.pvLength > 0) {
            thread->resultBest = first.pv[0];
            thread->resultPonder = first.pvLength > 1 ? first.pv[1] : ChessMove();
            thread->resultDepth = d;
            thread->resultScore = first.score;
            moveToFront(root.moves, rootCount, first.pv[0]);
        }
        // A helper thread keeps repeating its last iteration until stopped.
        if (stopping() || (isMain && d >= lastIteration)) break;
    }

    // An answer is always given while legal moves exist, even when the search
    // stopped before its first move was searched.
    if (thread->resultBest.isNull() && rootCount > 0) thread->resultBest = root.moves.entries[0].move;

    if (isMain) {
        // A ponder search waits for "ponderhit" or "stop".
        while (engine->pondering && !stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        engine->pondering = false;
        threadList->stop = true;
    }
}
