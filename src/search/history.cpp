/*
 * Turns a cut-off into changes of the move statistics. One depth-based bonus raises the best
 * move's entries, and its negative lowers those of the moves tried before it. Updates go through
 * the header's relaxed atomic helpers, since other threads may be reading.
 */
#include "search/history.h"

#include <algorithm>
#include <cstring>

#include "search/search_params.h"

void ChessHistory::clear() {
    // These are plain writes, so no other thread may be using the tables meanwhile.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

int ChessHistory::bonus(int depth) {
    using namespace SearchParams;
    // Gravity keeps entries within +-MAX only while the bonus itself does not exceed MAX.
    return std::min(HistoryBonusQuadratic * depth * depth + HistoryBonusLinear * depth, HistoryBonusMax);
}

void ChessNodeHistory::addQuiet(ChessMove m, int delta) const {
    const int piece = ChessHistory::pieceIndex(side, m.piece());
    // An entry at 8192 given +1000 moves to 8692, given -1000 to 6692.
    ChessHistory::add(butterfly(m), delta);
    for (ChessHistory::FollowUps* table : {counter, followUp, fourBack, sixBack})
        if (table) ChessHistory::add((*table)[piece][m.to()], delta);
}

void ChessNodeHistory::updateAfterCutoff(ChessMove best, const ChessMove* quiets, int quietCount,
                                         const ChessMove* captures, int captureCount, int depth) const {
    const int bonus = ChessHistory::bonus(depth);
    auto capture = [&](ChessMove m, int delta) {
        ChessHistory::add(history->captures[ChessHistory::pieceIndex(side, m.piece())][m.to()][m.captured()], delta);
    };
    if (best.isQuiet()) {
        // A quiet move that cuts off at depth 1 with nothing tried before it
        // says little: its history stays, it only becomes a killer.
        if (depth > 1 || quietCount > 0) {
            addQuiet(best, bonus);
            for (int i = 0; i < quietCount; i++) addQuiet(quiets[i], -bonus);
        }
        ChessMove* killers = history->killers[ply];
        // Without this test a repeated killer would fill both slots and push out the other one.
        if (ChessHistory::readMove(killers[0]) != best) {
            ChessHistory::writeMove(killers[1], ChessHistory::readMove(killers[0]));
            ChessHistory::writeMove(killers[0], best);
        }
        if (previousPiece >= 0) ChessHistory::writeMove(history->counterMoves[previousPiece][previousTo], best);
    } else {
        capture(best, bonus);
    }
    for (int i = 0; i < captureCount; i++) capture(captures[i], -bonus);
}
