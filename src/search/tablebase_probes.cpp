// How the search uses the endgame tablebases: the probe inside the tree and
// the filter of the root moves.
#include <algorithm>

#include "movegen/movegen.h"
#include "search/search.h"
#include "tablebases/tablebases.h"

bool ChessSearch::probeTablebases(int depth, int ply, int alpha, int beta, int& score) {
    if (board.fiftyMoveCounter != 0 || board.castlingRights) return false;
    const int pieces = BitBoards::popCount(board.bitboardAll);
    const int limit = context.probeLimit;
    if (pieces > limit || (pieces == limit && depth < context.settings.syzygyProbeDepth)) return false;
    // A probe may take long when it touches a file first: the main thread
    // reads the clock at its next check.
    if (thread.isMain()) context.control.forceTimeCheck = true;
    int success;
    const int wdl = TableBases::probeWdl(board, &success);
    if (!success) return false;
    thread.tbhits.fetch_add(1, std::memory_order_relaxed);
    const int r = context.settings.syzygy50MoveRule ? 1 : 0;
    const int storeDepth = std::min(depth + 6, int(ChessHashTable::MAX_DEPTH_STORED));
    constexpr int noEval = ChessHashTable::NO_EVAL;
    if (wdl < -r) {
        score = ply - Score::TB_WIN;
        if (alpha >= score)
            context.hashTable.addNode(board.hashKey, ChessMove(), score, noEval, storeDepth, ply, HashNodeType::UpperBound);
    } else if (wdl > r) {
        score = Score::TB_WIN - ply;
        if (score >= beta)
            context.hashTable.addNode(board.hashKey, ChessMove(), score, noEval, storeDepth, ply, HashNodeType::LowerBound);
    } else {
        score = drawScore() + 2 * wdl * r;
        context.hashTable.addNode(board.hashKey, ChessMove(), score, noEval, storeDepth, ply, HashNodeType::Exact);
    }
    return true;
}

namespace {

// Keeps the moves whose value (in their ordering field) passes; order preserved.
template <typename Keep>
void keepMoves(ChessRootMoves& root, Keep keep) {
    root.keepIf([&](const ChessRootMove& r) { return keep(r.order); });
}

}  // namespace

int filterTablebaseRootMoves(const ChessBoard& board, const uint64_t* keys, int keyCount, int probeLimitSetting,
                             ChessRootMoves& root, ChessSearchWorker& mainThread, bool rule50,
                             ChessTablebaseRoot* rootResult) {
    ChessTablebaseRoot unused;
    ChessTablebaseRoot& known = rootResult ? *rootResult : unused;
    known = ChessTablebaseRoot();
    const int probeLimit = std::min(probeLimitSetting, TableBases::TBlargest);
    if (probeLimit <= 0 || board.castlingRights || BitBoards::popCount(board.bitboardAll) > probeLimit)
        return probeLimit;
    ChessBoard b = board;
    const int count = root.size();
    int success;

    // Distance to zeroing first: it keeps the moves that win fastest enough.
    const int dtz = TableBases::probeDtz(b, &success);
    bool ok = success != 0;
    for (int i = 0; ok && i < count; i++) {
        ChessRootMove& e = root[i];
        ChessMoveRec rec;
        b.makeMove(e.move, rec);
        int value;
        if (dtz > 0 && b.inCheck() && MoveGen::countLegalMoves(b) == 0) {
            value = 1;
        } else if (b.fiftyMoveCounter != 0) {
            const int w = TableBases::probeDtz(b, &success);
            value = w < 0 ? 1 - w : w > 0 ? -w - 1 : 0;
        } else {
            const int w = TableBases::probeWdl(b, &success);
            value = TableBases::wdlToDtz[std::clamp(2 - w, 0, 4)];
        }
        b.unMakeMove(e.move, rec);
        ok = success != 0;
        e.order = value;
    }
    if (ok) {
        // The result is the best the root moves reach: the position's own,
        // unless the front end named only some of the moves.
        const int counter = board.fiftyMoveCounter;
        int best = 0x7FFFFFFF;
        bool draws = false;
        for (int i = 0; i < count; i++) {
            const int v = root[i].order;
            if (v > 0 && v < best) best = v;
            draws |= v == 0;
        }
        const bool wins = best != 0x7FFFFFFF;
        int lowestValue = 0;
        for (int i = 0; i < count; i++) lowestValue = std::min(lowestValue, root[i].order);
        // The position's result: a win (or loss) the counter leaves no
        // room for is a draw under the fifty-move rule.
        if (wins)
            known = {!rule50 || counter + best < 100 ? ChessTablebaseRoot::Win : ChessTablebaseRoot::Draw, best};
        else if (!draws)
            known = {!rule50 || counter - lowestValue < 100 ? ChessTablebaseRoot::Loss : ChessTablebaseRoot::Draw,
                     -lowestValue};
        else
            known = {ChessTablebaseRoot::Draw, 0};
        if (known.result == ChessTablebaseRoot::Draw) known.plies = 0;
        if (wins) {
            bool repeated = false;
            for (int d = 4; d <= std::min(counter + 1, keyCount); d += 2)
                repeated |= keys[keyCount - d] == board.hashKey;
            if (!repeated && counter + best < 100)
                keepMoves(root, [&](int v) { return v > 0 && v <= 99 - counter; });
            else
                keepMoves(root, [&](int v) { return v > 0 && v <= best; });
        } else if (!draws) {
            if (counter - 2 * lowestValue >= 100) keepMoves(root, [&](int v) { return v == lowestValue; });
        } else {
            keepMoves(root, [](int v) { return v == 0; });
        }
        mainThread.tbhits += uint64_t(count);
        root.sortByOrder();
        return 0;
    }

    // Otherwise win, draw or loss: keep the moves with the best result.
    TableBases::probeWdl(b, &success);
    if (!success) return probeLimit;
    int bestValue = -3;
    for (int i = 0; i < count; i++) {
        ChessRootMove& e = root[i];
        ChessMoveRec rec;
        b.makeMove(e.move, rec);
        const int w = TableBases::probeWdl(b, &success);
        b.unMakeMove(e.move, rec);
        if (!success) return probeLimit;
        e.order = -w;
        bestValue = std::max(bestValue, e.order);
    }
    keepMoves(root, [&](int v) { return v == bestValue; });
    // 2 a win, 1 a win the fifty-move rule turns into a draw, 0 a draw, -1
    // a loss it saves, -2 a loss.
    const int r = rule50 ? 1 : 0;
    known.result = bestValue > r    ? ChessTablebaseRoot::Win
                   : bestValue < -r ? ChessTablebaseRoot::Loss
                                    : ChessTablebaseRoot::Draw;
    mainThread.tbhits += uint64_t(count);
    root.sortByOrder();
    return probeLimit;
}
