// A thread's share of a split point: the node's remaining moves, taken one
// at a time from the owner's picker, searched with the same per-move work as
// every other node, and merged into the split point.
#include <algorithm>

#include "search/search.h"

void ChessSearch::helpAtSplitPoint(ChessSearchContext& context, ChessSearchWorker& thread, ChessSplitPoint& sp) {
    const ChessSearch& owner = *sp.owner;
    const int ply = sp.node->ply;
    // A private copy of the owner's position and key history, and of the
    // stack entries up to the node: the moves that led there (for the null
    // move rule and the continuation histories, pointed into this thread's
    // own tables), the static evaluations (for "improving") and the double
    // extensions.
    ChessSearch search(context, thread, false, owner.board, owner.positionKeys, owner.positionCount);
    search.rootCount = owner.rootCount;
    Side side = owner.board.side;
    for (int p = ply; p >= -STACK_BEFORE_ROOT; p--) {
        ChessSearchStack& mine = search.rootStack()[p];
        const ChessSearchStack& theirs = owner.stackEntries[p + STACK_BEFORE_ROOT];
        mine = theirs;
        mine.excluded = ChessMove();
        mine.counterTable = mine.followUpTable = nullptr;
        if (p < ply && !theirs.move.isNull() && theirs.counterTable) {
            const int piece = ChessHistory::pieceIndex(side, theirs.move.piece());
            mine.counterTable = &thread.history->continuation[0][piece][theirs.move.to()];
            mine.followUpTable = &thread.history->continuation[1][piece][theirs.move.to()];
        }
        side = ~side;
    }
    search.searchSplitPoint(sp);
}

void ChessSearch::searchSplitPoint(ChessSplitPoint& sp) {
    // Every thread searches the moves of a split point by the rules of the
    // node that split: whichever thread takes a move prunes, extends and
    // reduces it the same way.
    const ChessSearchNode& node = *sp.node;
    const Side us = board.side;

    std::unique_lock<SpinLock> lock(sp.mutex);
    // The window's lower bound is the node's alpha or the best score above
    // it: a node that fails low keeps a best score below alpha (fail-soft),
    // and searching against that lower bound would widen every window.
    int alpha = std::max(node.alpha, sp.bestScore.load());
    for (;;) {
        if (stopping() || thread.cutoff()) break;

        // The next move of the node (the lock is held).
        ChessMove move;
        int stage = ROOT_MOVE_STAGE;
        int moveCount;
        if (node.isRoot) {
            // Root moves in this iteration's order, skipping the best moves
            // of earlier lines.
            const std::vector<ChessMove>& rootOrder = *node.rootOrder;
            const int count = int(rootOrder.size());
            int taken = sp.movesTaken;
            while (taken < count && node.isEarlierLine(rootOrder[size_t(taken)])) taken++;
            if (taken >= count) {
                sp.movesTaken = taken;
                break;
            }
            sp.movesTaken = taken + 1;
            move = rootOrder[size_t(taken)];
            moveCount = taken;
            context.reporter->reportRootMove(move, taken + 1);
        } else {
            // The next legal move of the shared picker (made and taken back
            // under the lock only when it may expose the king).
            ChessMoveOrder& order = *node.order;
            for (;;) {
                move = order.getNextMove(board);
                if (move.isNull()) break;
                if (!(node.exposing & BitBoards::square[move.from()]) && !move.isEnPassant()) break;
                ChessMoveRec rec;
                board.makeMove(move, rec);
                const bool legal = !board.leftKingAttacked(move, node.exposing, us);
                board.unMakeMove(move, rec);
                if (legal) break;
            }
            if (move.isNull()) break;
            stage = node.order->moveStage;
            moveCount = sp.movesTaken++;
        }
        alpha = std::max(alpha, sp.bestScore.load());
        lock.unlock();

        int v = 0;
        const MoveOutcome outcome =
            searchMove(node, move, stage, moveCount, alpha, sp.bestScore.load(), &sp.bestScore, v);
        lock.lock();
        if (outcome != MoveOutcome::Searched) continue;

        // Merge the result (the lock is held).
        if (stopping() || thread.cutoff()) break;
        alpha = std::max(alpha, sp.bestScore.load());
        if (v > sp.bestScore.load() && v <= alpha) sp.bestScore = v;
        if (v > alpha) {
            sp.bestMove = move.data;
            if (v >= node.beta) {
                sp.bestScore = v;
                sp.cutoffFlag = true;
                break;
            }
            // The owner's principal variation of the node: this move and the
            // line below it.
            ChessSearch& owner = *sp.owner;
            const int ply = node.ply;
            owner.pv[ply][0] = move;
            const int childLength = std::min(pvLength[ply + 1], MAX_PLY - 1);
            for (int i = 0; i < childLength; i++) owner.pv[ply][i + 1] = pv[ply + 1][i];
            owner.pvLength[ply] = childLength + 1;
            sp.bestScore = v;
            alpha = v;
        }
    }
    // A thread that leaves finds the moves running out: none joins any more.
    sp.open = false;
}
