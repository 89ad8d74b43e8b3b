// Iterative deepening at the root: root ordering, aspiration windows,
// several lines (MultiPV), the reports and the soft limits of a clock.
#include <algorithm>
#include <vector>

#include "movegen/movegen.h"
#include "search/search.h"

using namespace Velmor;
using namespace SearchParams;

namespace {

// The order of the root moves before the first iteration: winning and equal
// captures by victim and attacker, then castling, then the quiet moves by
// the static evaluation after them, then the losing captures.
int rootMoveValue(ChessBoard& board, const ChessEval& eval, ChessPawnHashTable& pawns, ChessMove m) {
    if (m.isNoisy()) {
        // Most valuable victim, least valuable attacker; losing ones after the quiets.
        const int mvv = RootVictimWeight * pieceValueSee[m.captured()] - pieceValueSee[m.piece()] / RootAttackerDivisor;
        if (pieceValueSee[m.captured()] < pieceValueSee[m.piece()])
            return !board.exchangeAtLeast(m, 0) ? mvv / RootLosingCaptureDivisor : mvv + RootCaptureBonus;
        return mvv + RootCaptureBonus;
    }
    if (m.isCastling()) return RootCastlingValue;
    ChessMoveRec rec;
    board.makeMove(m, rec);
    const int value = RootQuietBase - eval.evaluateInPlay(board, pawns);
    board.unMakeMove(m, rec);
    return value;
}

// Brings a move to the front of a list, the others keeping their order.
void moveToFront(std::vector<ChessMove>& moves, ChessMove m) {
    auto it = std::find(moves.begin(), moves.end(), m);
    if (it != moves.end()) std::rotate(moves.begin(), it, it + 1);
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
        const int count = MoveGen::generateLegalMoves(board, legal, board.inCheck());
        for (int i = 0; i < count && !stored.isNull(); i++)
            if (legal.entries[i].move == stored) reply = stored;
    }
    board.unMakeMove(best, rec);
    return reply;
}

// One thread's iterative deepening over the root moves. Each iteration
// searches every line (the best move, then with MultiPV the best of the
// moves left), each line in aspiration windows, each window in one pass
// over the root moves; then the thread publishes its result and the main
// thread asks the clock whether to go on.
class ChessRootSearch {
public:
    ChessRootSearch(ChessSearch& search, ChessRootMoves& root)
        : s(search),
          context(search.context),
          control(search.context.control),
          root(root),
          isMain(search.thread.isMain()),
          clockMode(control.clockBudget),
          lineCount(!isMain || clockMode ? 1 : std::min({context.settings.multiPV, root.size(), 32})),
          lines(size_t(lineCount)) {}

    void run();

private:
    // The best move of each line: its result is the move's entry.
    ChessRootMove* line(int k) { return lines[size_t(k)].isNull() ? nullptr : root.find(lines[size_t(k)]); }
    // The lines of one depth, in aspiration windows; false when stopped.
    bool iterate(int depth);
    // One line: windows around its last score until one holds it.
    void aspirate(int k, int depth);
    // One pass over the root moves with the window of the node; returns
    // its score (alpha when nothing beat it), with the pass's best move and
    // whether it failed high.
    int pass(ChessSearchNode& node, int depth, ChessMove& bestMove, bool& failHigh, int& completed);
    // The thread's result: the first line after sorting the lines.
    void publish(int depth);
    // The soft limits of a clock, on the main thread: no new iteration once
    // the share of the clock is spent, scaled by how settled the search looks.
    void askClock(int depth);
    // Every line with a move, sorted (without disturbing the order in which
    // the lines of the current iteration are searched).
    void report(int bound);

    ChessSearch& s;
    ChessSearchContext& context;
    ChessSearchControl& control;
    ChessRootMoves& root;
    const bool isMain;
    const bool clockMode;
    const int lineCount;
    std::vector<ChessMove> lines;
    // The root moves in this iteration's order: a move that fails high is
    // searched first from then on (the list also serves a root split point).
    std::vector<ChessMove> order;
    ChessSearchStack* ss = s.rootStack();
    ChessIterationClock iterationClock;
    // Lines and root moves are reported once the search has run 3 s.
    bool reports = false;
};

void ChessSearch::startSearch(ChessRootMoves& root) {
    ChessRootSearch(*this, root).run();
}

void ChessRootSearch::run() {
    // Root ordering.
    for (ChessRootMove& r : root) r.order = rootMoveValue(s.board, context.eval, s.thread.pawnHashTable, r.move);
    root.sortByOrder();
    s.thread.publishResult(ChessSearchResult());
    const bool inCheck = s.board.inCheck();
    ss->inCheck = inCheck;
    ss->staticEval = ss->rawEval = inCheck ? ChessSearchStack::NO_EVAL : s.evaluate();
    ss->threats = SearchParams::HistoryThreats ? s.board.attacksBy(~s.board.side) : 0;
    ss->ttPv = true;

    // Every thread stops at the depth limit; a Lazy SMP helper that gets
    // there first ends the search for all (its result takes part in the
    // vote), so that a main thread slowed down by a busy core does not hold
    // the others back. Lazy SMP helpers of odd index start one ply ahead of
    // the main thread; from then on every thread chooses its iterations so
    // as to stay off the depths the others search (spreadIteration; with
    // YBWC the other threads run no iterations of their own). With several
    // lines the main thread reports every depth.
    const int lastIteration = control.maxDepth;
    const int firstIteration = std::min(1 + (s.thread.index & 1), std::max(lastIteration, 1));
    for (int d = firstIteration; lastIteration >= 1; d = std::min(d + 1, MAX_PLY)) {
        if (lineCount == 1) d = spreadIteration(d, lastIteration, s.thread, context.workers);
        s.thread.iterationDepth.store(d, std::memory_order_relaxed);
        const bool stopped = !iterate(d);
        publish(d);
        if (stopped || s.stopping()) break;
        askClock(d);
        // A soft node budget spent: this iteration is the last.
        if (isMain && context.totalNodes() >= control.limits.softNodes) control.stop = true;
        // The depth limit, or the mate the request asked for, proven.
        if (d >= lastIteration || control.mateFound(s.thread.result.score)) {
            if (!isMain) control.stop = true;
            break;
        }
        if (s.stopping()) break;
    }

    // An answer is always given while legal moves exist, even when the search
    // stopped before its first move was searched.
    if (s.thread.result.best.isNull() && !root.empty()) {
        ChessSearchResult result = s.thread.result;
        result.best = root[0].move;
        s.thread.publishResult(result);
    }
    if (isMain) control.awaitFrontEnd();
}

bool ChessRootSearch::iterate(int depth) {
    order.clear();
    for (const ChessRootMove& r : root) order.push_back(r.move);
    for (int k = 0; k < lineCount; k++)
        if (ChessRootMove* r = line(k)) r->previousScore = r->score;
    for (int k = 0; k < lineCount; k++) {
        aspirate(k, depth);
        if (s.stopping()) return false;
    }
    return true;
}

void ChessRootSearch::aspirate(int k, int depth) {
    // A window around the line's last score, widened geometrically on the
    // side that fails.
    const ChessRootMove* last = line(k);
    const int center = last ? last->previousScore : 0;
    int delta = AspirationWindow;
    int alpha = -Score::INFINITE, beta = Score::INFINITE;
    if (depth >= AspirationDepth && !Score::isMate(center)) {
        alpha = std::max(center - delta, -Score::INFINITE);
        beta = std::min(center + delta, int(Score::INFINITE));
    }
    // The best moves of earlier lines are not searched again.
    ChessMove earlierLines[32];
    int earlierLineCount = 0;
    for (int p = 0; p < k; p++)
        if (!lines[size_t(p)].isNull()) earlierLines[earlierLineCount++] = lines[size_t(p)];

    ChessSearchNode node;
    node.isRoot = true;
    node.depth = depth;
    node.ply = 0;
    node.pvNode = true;
    node.ttPv = true;
    node.inCheck = ss->inCheck;
    node.staticEval = ss->staticEval;
    node.exposing = s.board.exposingSquares(ss->inCheck);
    node.checks = s.board.checkInfo();
    node.rootOrder = &order;
    node.earlierLines = earlierLines;
    node.earlierLineCount = earlierLineCount;

    for (;;) {
        if (isMain && reports) context.reporter->reportDepth(depth);
        node.alpha = alpha;
        node.beta = beta;
        ChessMove bestMove;
        bool failHigh = false;
        int completed = 0;
        const int score = pass(node, depth, bestMove, failHigh, completed);

        // The pass's result goes into the line: its move and line when it
        // has one, its score unless every move was interrupted. (A line
        // whose move an earlier line took this iteration keeps nothing.)
        const bool ownMove = s.pvLength[0] > 0 || !node.isEarlierLine(lines[size_t(k)]);
        if (s.pvLength[0] > 0) lines[size_t(k)] = s.pv[0][0];
        if (ChessRootMove* r = line(k); r && ownMove) {
            if (!s.stopping() || completed > 0) r->score = score;
            if (s.pvLength[0] > 0) {
                r->pvLength = s.pvLength[0];
                std::copy(s.pv[0], s.pv[0] + s.pvLength[0], r->pv);
                r->depth = depth;
            }
        }
        if (s.stopping()) {
            if (isMain && s.pvLength[0] > 0) report(0);
            return;
        }
        if (isMain && control.elapsedMs() > 3000) {
            context.reporter->reportHashFull(context.hashTable.fillLevel());
            reports = true;
        }

        // Widen the side that failed; a move that fails high is searched
        // first next time. A pass with the whole window open is final
        // whatever its score, so that the loop ends even for scores at the
        // window's ends.
        HashNodeType bound;
        const bool fullWindow = alpha <= -Score::INFINITE && beta >= Score::INFINITE;
        if (fullWindow) {
            if (isMain && s.pvLength[0] > 0) report(0);
            return;
        }
        if (failHigh) {
            bound = HashNodeType::LowerBound;
            beta = std::min(beta + delta, int(Score::INFINITE));
            moveToFront(order, bestMove);
        } else if (score <= alpha) {
            bound = HashNodeType::UpperBound;
            beta = (alpha + beta) / 2;
            alpha = std::max(alpha - delta, -Score::INFINITE);
        } else {
            if (isMain && s.pvLength[0] > 0) report(0);
            return;
        }
        delta += delta * AspirationGrowthPercent / 100;
        if (delta > AspirationOpenWindow || Score::isMate(score)) {
            alpha = -Score::INFINITE;
            beta = Score::INFINITE;
        }
        if (isMain && (reports || context.settings.reportAllLines)) report(int(bound));
    }
}

int ChessRootSearch::pass(ChessSearchNode& node, int depth, ChessMove& bestMove, bool& failHigh, int& completed) {
    const int beta = node.beta;
    s.pvLength[0] = 0;
    ChessMove quiets[64];
    int quietCount = 0;
    int searched = 0;
    int alpha = node.alpha;
    int bestScore = -Score::INFINITE;
    for (size_t j = 0; j < order.size(); j++) {
        const ChessMove move = order[j];
        if (node.isEarlierLine(move)) continue;
        if (s.checkNodeLimit && s.nodeBudgetReached()) {
            control.stop = true;
            break;
        }
        if (isMain && reports) context.reporter->reportRootMove(move, searched + 1);
        const uint64_t nodesBefore = s.thread.nodes.load(std::memory_order_relaxed);
        int v;
        s.searchMove(node, move, ChessSearch::ROOT_MOVE_STAGE, searched, alpha, bestScore, nullptr, v);
        if (isMain) root.find(move)->nodes += s.thread.nodes.load(std::memory_order_relaxed) - nodesBefore;
        searched++;
        if (s.stopping() || s.thread.cutoff()) break;
        completed++;
        bestScore = std::max(bestScore, v);
        if (v > alpha) {
            bestMove = move;
            alpha = v;
            s.updatePV(0, move);
            if (v >= beta) {
                failHigh = true;
                break;
            }
        } else if (move.isQuiet() && quietCount < 64) {
            quiets[quietCount++] = move;
        }
        // Idle threads take over the remaining root moves.
        int remaining = 0;
        for (size_t r = j + 1; r < order.size() && remaining < 2; r++) remaining += !node.isEarlierLine(order[r]);
        if (remaining >= 2 && s.thread.worthSplitting(node.depth)) {
            node.movesTaken = int(j) + 1;
            node.alpha = alpha;
            node.bestScore = alpha;
            node.bestMove = bestMove;
            s.thread.split(s, node);
            if (s.stopping()) break;
            bestMove = node.bestMove;
            alpha = std::max(alpha, node.bestScore);
            failHigh = alpha >= beta;
            break;
        }
    }
    if (failHigh && bestMove.isQuiet())
        s.nodeHistory(ss).updateAfterCutoff(bestMove, quiets, quietCount, nullptr, 0, depth);
    if (!s.stopping())
        context.hashTable.addNode(s.board.hashKey, bestMove, alpha, ss->rawEval, depth, 0,
                                  failHigh            ? HashNodeType::LowerBound
                                  : bestMove.isNull() ? HashNodeType::UpperBound
                                                      : HashNodeType::Exact,
                                  true);
    return alpha;
}

void ChessRootSearch::publish(int depth) {
    // The lines by depth, then score; the first is the thread's answer.
    auto deeperOrBetter = [this](ChessMove a, ChessMove b) {
        const ChessRootMove* ra = a.isNull() ? nullptr : root.find(a);
        const ChessRootMove* rb = b.isNull() ? nullptr : root.find(b);
        const int depthA = ra ? ra->depth : 0, depthB = rb ? rb->depth : 0;
        const int scoreA = ra ? ra->score : 0, scoreB = rb ? rb->score : 0;
        return depthA != depthB ? depthA > depthB : scoreA > scoreB;
    };
    if (lineCount > 1) std::stable_sort(lines.begin(), lines.end(), deeperOrBetter);
    const ChessRootMove* first = line(0);
    if (!first || first->pvLength == 0) return;
    ChessSearchResult result;
    result.best = first->pv[0];
    result.ponder = first->pvLength > 1 ? first->pv[1] : s.ponderFromTable(first->pv[0]);
    result.depth = depth;
    result.score = first->score;
    result.pvLength = first->pvLength;
    std::copy(first->pv, first->pv + first->pvLength, result.pv);
    s.thread.publishResult(result);
    s.thread.completedDepth.store(depth, std::memory_order_relaxed);
    root.moveToFront(first->pv[0]);
}

void ChessRootSearch::askClock(int depth) {
    const ChessRootMove* first = line(0);
    if (!isMain || !clockMode || control.pondering || !first || first->pvLength == 0) return;
    uint64_t total = 0;
    for (const ChessRootMove& r : root) total += r.nodes;
    const double bestShare = total ? double(first->nodes) / double(total) : 0.5;
    iterationClock.completed(depth, first->pv[0], first->score, bestShare);
    if (root.size() == 1 || iterationClock.pastSoftLimit(control.elapsedMs(), control.softLimit)) control.stop = true;
}

void ChessRootSearch::report(int bound) {
    std::vector<const ChessRootMove*> shown;
    for (int k = 0; k < lineCount; k++)
        if (const ChessRootMove* r = line(k); r && r->pvLength > 0) shown.push_back(r);
    if (lineCount > 1)
        std::stable_sort(shown.begin(), shown.end(), [](const ChessRootMove* a, const ChessRootMove* b) {
            return a->depth != b->depth ? a->depth > b->depth : a->score > b->score;
        });
    const uint64_t nodes = context.totalNodes();
    const uint64_t elapsed = control.elapsedMs();
    const int seldepth = context.maxSeldepth();
    const uint64_t tbhits = context.totalTbHits();
    for (size_t k = 0; k < shown.size(); k++)
        context.reporter->reportLine(lineCount == 1 ? 0 : int(k) + 1, shown[k]->depth, shown[k]->score, shown[k]->pv,
                                     shown[k]->pvLength, nodes, elapsed, seldepth, bound, tbhits);
}
