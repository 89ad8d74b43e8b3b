#include "smp/ybwc.h"

#include <algorithm>

#include "engine/engine.h"
#include "search/search.h"

using namespace Velmor;

void ChessSearchThreadYBWC::func() {
    if (index == 0)
        runMain();
    else
        runChild(nullptr);
}

bool ChessSearchThreadYBWC::cutoff() const {
    for (const ChessSearchSplitPoint* sp = activeSplitPoint.load(std::memory_order_relaxed); sp; sp = sp->parent)
        if (sp->cutoffFlag.load(std::memory_order_relaxed)) return true;
    return false;
}

bool ChessSearchThreadYBWC::isAvailable(ChessSearchThread* master) {
    if (!created || searching) return false;
    const int count = splitPointCount.load();
    if (count == 0) return true;
    // A master may only help threads that are helping it.
    return (splitPoints[count - 1].childMask.load() >> master->index) & 1;
}

void ChessSearchThreadYBWC::runSearchRequest() {
    for (ChessSearchThread* t : list->threads) {
        t->resetCounters();
        t->clearOrderingTables();
    }
    ChessMoveOrder root;
    if (!engine->search(root)) return;
    ChessSearch search(engine, this, engine->searchMode == ChessEngine::MODE_NODES || engine->strengthNodeLimit);
    search.startSearch(root);
    engine->notifyEndSearch(resultBest, resultPonder, resultDepth, list->maxSeldepth(), list->totalNodes(),
                            engine->elapsedMs());
}

void ChessSearchThreadYBWC::runChild(ChessSearchSplitPoint* own) {
    if (own) workAtSplitPoint();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (own) {
                // A master waits for its helpers, or helps one of them meanwhile.
                wakeUp.wait(lock, [&] { return own->childMask.load() == 0 || searching.load() || exitFlag.load(); });
                if (own->childMask.load() == 0 || exitFlag) return;
            } else {
                wakeUp.wait(lock, [&] { return searching.load() || exitFlag.load(); });
                if (exitFlag) return;
            }
        }
        workAtSplitPoint();
    }
}

void ChessSearchThreadYBWC::workAtSplitPoint() {
    ChessSearchSplitPoint* sp;
    {
        std::lock_guard<std::mutex> lock(list->mutex);
        sp = activeSplitPoint.load();
    }
    ChessSearchThreadYBWC* master = static_cast<ChessSearchThreadYBWC*>(sp->master);
    // A private copy of the node.
    ChessSearch search(engine, this, false, *sp->board, sp->positionKeys, sp->positionCount);
    const int ply = sp->ply;
    if (ply > 0) search.movesPlayed[ply - 1] = sp->movesPlayed[ply - 1];

    std::unique_lock<std::mutex> lock(sp->mutex);
    int alpha = sp->bestScore;
    const int beta = sp->beta, depth = sp->depth;
    ChessBoard& board = search.board;
    const Side us = board.side;
    ChessMoveOrder* order = sp->moveOrder;

    for (;;) {
        if (search.stopping() || cutoff()) break;
        ChessMove move;
        ChessMoveRec rec;
        bool givesCheck = false;
        int v;
        int count;
        if (sp->isRoot) {
            // Root moves in list order, skipping those of earlier lines.
            int taken = sp->movesTaken;
            while (taken < order->moveCount &&
                   std::find(sp->excluded, sp->excluded + sp->excludedCount, order->moves.entries[taken].move) !=
                       sp->excluded + sp->excludedCount)
                taken++;
            if (taken >= order->moveCount) {
                sp->movesTaken = taken;
                break;
            }
            move = order->moves.entries[taken].move;
            sp->movesTaken = taken + 1;
            search.pushKey(board.hashKey);
            board.makeMove(move, rec);
            search.movesPlayed[0] = move;
            nodes.fetch_add(1, std::memory_order_relaxed);
            alpha = std::max(alpha, sp->bestScore.load());
            engine->notifySearchRootMove(move, sp->movesTaken);
            lock.unlock();
            givesCheck = board.isAttacked(board.kingSquare[~us], us);
            const bool seventh = move.piece() == PAWN && rankOf(move.to()) == (us == WHITE ? 6 : 1);
            const int childDepth = depth - 2 + std::min((givesCheck ? 2 : 0) + (seventh ? 2 : 0), 2);
            v = -search.search(-alpha - 1, -alpha, childDepth, 1, false, givesCheck);
            if (v > alpha && v < beta) {
                alpha = std::max(alpha, sp->bestScore.load());
                v = -search.search(-beta, -alpha, childDepth, 1, true, givesCheck);
            }
        } else {
            // The next legal move of the shared picker.
            for (;;) {
                move = order->getNextMove(board);
                if (move.isNull()) break;
                board.makeMove(move, rec);
                if (!board.isAttacked(board.kingSquare[us], ~us)) break;
                board.unMakeMove(move, rec);
            }
            if (move.isNull()) break;
            const int stage = order->moveStage;
            search.movesPlayed[ply] = move;
            nodes.fetch_add(1, std::memory_order_relaxed);
            count = ++sp->movesTaken;
            alpha = std::max(alpha, sp->bestScore.load());
            lock.unlock();

            givesCheck = board.isAttacked(board.kingSquare[~us], us);
            const bool extended = move.piece() == PAWN && rankOf(move.to()) == (us == WHITE ? 6 : 1);
            const int newDepth = extended ? depth : depth - 2 + (givesCheck ? 2 : 0);
            const bool quiet = !move.isCapture() && !move.promotion();
            const bool advanced =
                move.piece() == PAWN && (us == WHITE ? rankOf(move.from()) >= 4 : rankOf(move.from()) <= 3);
            // Futility pruning, as at the master's node.
            if (!extended && !givesCheck && sp->futilityFlag && count > 1 && quiet && !advanced) {
                board.unMakeMove(move, rec);
                lock.lock();
                continue;
            }
            search.pushKey(rec.hashKey);
            v = alpha + 1;
            const bool lmr = depth > 5 && !sp->inCheck && engine->UseLMR;
            if (lmr && count > 2 && !givesCheck && stage == ChessMoveOrder::QUIETS && !extended) {
                const int r = ChessSearch::lmr_reduction[std::min(depth / 2, 63)][std::min(count, 63)];
                if (r > 0) v = -search.search(-alpha - 1, -alpha, newDepth - 2 * r, ply + 1, false, false);
            }
            if (v > alpha) {
                v = -search.search(-alpha - 1, -alpha, newDepth, ply + 1, false, givesCheck);
                if (v > alpha && v < beta) {
                    const int best = sp->bestScore.load();
                    if (best > alpha && best < beta) alpha = best;
                    v = -search.search(-beta, -alpha, newDepth, ply + 1, true, givesCheck);
                }
            }
        }
        board.unMakeMove(move, rec);
        search.popKey();
        lock.lock();

        // Merge the result (the lock is held).
        if (search.stopping() || cutoff()) break;
        alpha = std::max(alpha, sp->bestScore.load());
        if (v > alpha) {
            sp->bestMove = move.data;
            if (v >= beta) {
                sp->bestScore = v;
                sp->cutoffFlag = true;
                break;
            }
            const int childPly = sp->isRoot ? 1 : ply + 1;
            const int rootPly = sp->isRoot ? 0 : ply;
            sp->pv[rootPly][0] = move;
            const int childLength = std::min(search.pvLength[childPly], 127);
            for (int i = 0; i < childLength; i++) sp->pv[rootPly][i + 1] = search.pv[childPly][i];
            sp->pvLength[rootPly] = childLength + 1;
            sp->bestScore = v;
            alpha = v;
        }
    }

    // Leave the split point (its lock is held). A master stays at its own
    // split point; a helper returns to its newest own one, if any. This is
    // done before searching is cleared, after which a new assignment may come.
    if (this != master) {
        const int own = splitPointCount.load();
        activeSplitPoint = own > 0 ? &splitPoints[own - 1] : nullptr;
    }
    searching = false;
    sp->childMask.fetch_and(~(1ULL << index));
    sp->workers--;
    if (this != master && sp->childMask.load() == 0) {
        std::lock_guard<std::mutex> masterLock(master->mutex);
        master->wakeUp.notify_all();
    }
}

namespace ChessSearchYBWC {

bool worthSplitting(const ChessSearch& search, int depth) {
    const ChessSearchThreadList& list = *search.threadList;
    ChessSearchThread* thread = search.thread;
    if (list.threads.size() < 2 || thread->isLazy || depth <= search.engine->MinSplitDepth || !thread->canSplit())
        return false;
    for (ChessSearchThread* t : list.threads)
        if (t != thread && t->isAvailable(thread)) return true;
    return false;
}

bool splitSearch(ChessSearch* search, ChessMoveOrder* moveOrder, int alpha, int beta, int depth, int ply,
                 int moveCount, bool pvNode, bool inCheck, bool isRoot, bool futilityFlag, int futilityValue,
                 int* bestScore, ChessMove* bestMove, const ChessMove* excluded, int excludedCount) {
    auto* master = static_cast<ChessSearchThreadYBWC*>(search->thread);
    ChessSearchThreadList& list = *search->threadList;
    ChessSearchSplitPoint& sp = master->splitPoints[master->splitPointCount.load()];
    sp.parent = master->activeSplitPoint.load();
    sp.master = master;
    sp.board = &search->board;
    sp.moveOrder = moveOrder;
    sp.positionKeys = search->positionKeys;
    sp.positionCount = search->positionCount;
    sp.movesPlayed = search->movesPlayed;
    sp.pvLength = search->pvLength;
    sp.pv = search->pv;
    sp.depth = depth;
    sp.ply = ply;
    sp.futilityValue = futilityValue;
    sp.alpha = alpha;
    sp.beta = beta;
    sp.pvNode = pvNode;
    sp.inCheck = inCheck;
    sp.isRoot = isRoot;
    sp.futilityFlag = futilityFlag;
    sp.excluded = excluded;
    sp.excludedCount = excludedCount;
    sp.cutoffFlag = false;
    sp.movesTaken = moveCount;
    sp.bestMove = bestMove->data;
    sp.bestScore = *bestScore;
    sp.childMask = 1ULL << master->index;
    sp.workers = 1;

    {
        std::lock_guard<std::mutex> listLock(list.mutex);
        std::lock_guard<std::mutex> spLock(sp.mutex);
        // The master is busy with this node until it has done its share: no
        // other split point may claim it before.
        master->searching = true;
        master->activeSplitPoint = &sp;
        master->splitPointCount++;
        master->splitsOpened++;
        for (ChessSearchThread* t : list.threads) {
            if (t == master || !t->isAvailable(master)) continue;
            auto* helper = static_cast<ChessSearchThreadYBWC*>(t);
            sp.childMask.fetch_or(1ULL << helper->index);
            sp.workers++;
            helper->activeSplitPoint = &sp;
            std::lock_guard<std::mutex> helperLock(helper->mutex);
            helper->searching = true;
            helper->wakeUp.notify_all();
        }
    }

    master->runChild(&sp);

    std::lock_guard<std::mutex> listLock(list.mutex);
    std::lock_guard<std::mutex> spLock(sp.mutex);
    master->searching = true;
    master->splitPointCount--;
    master->activeSplitPoint = sp.parent;
    *bestScore = sp.bestScore;
    *bestMove = ChessMove(sp.bestMove.load());
    return true;
}

}  // namespace ChessSearchYBWC
