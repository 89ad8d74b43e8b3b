// The principal-variation search of one thread: the full-width nodes, the
// work of one move (shared by every node, the root and the split points) and
// the quiescence search.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "base/split_mix.h"
#include "movegen/movegen.h"
#include "search/search.h"

using namespace SearchParams;

int ChessSearch::lmrReduction[64][64];
int ChessSearch::lmpCount[2][16];

void ChessSearch::initTables() {
    for (int d = 0; d < 64; d++) {
        for (int m = 0; m < 64; m++) {
            const double r = d > 0 && m > 0 ? LmrBase / 100.0 + std::log(d) * std::log(m) / (LmrDivisor / 100.0) : 0;
            lmrReduction[d][m] = int(r);
        }
    }
    for (int d = 0; d < 16; d++) {
        lmpCount[0][d] = LmpBase + d * d * LmpQuadraticPercent / 100;
        lmpCount[1][d] = LmpBase + LmpImprovingFactor * d * d * LmpQuadraticPercent / 100;
    }
}

ChessSearch::ChessSearch(ChessSearchContext& context, ChessSearchWorker& thread, bool checkNodeLimit,
                         const ChessBoard& position, const uint64_t* keys, int keyCount)
    : context(context),
      thread(thread),
      board(position),
      positionCount(keyCount),
      rootCount(keyCount),
      checkNodeLimit(checkNodeLimit),
      useNetwork(context.eval.networkInUse()) {
    if (useNetwork) networkStack.reset(*context.eval.network, board, NetworkRefreshDistance);
    std::copy(keys, keys + keyCount, positionKeys);
    std::fill(pvLength, pvLength + MAX_PLY + 1, 0);
    for (int i = 0; i < MAX_PLY + 2 + STACK_BEFORE_ROOT; i++) stackEntries[i].ply = i - STACK_BEFORE_ROOT;
    thread.historyUsed = true;
}

bool ChessSearchNode::isEarlierLine(ChessMove m) const {
    return std::find(earlierLines, earlierLines + earlierLineCount, m) != earlierLines + earlierLineCount;
}

int ChessSearch::drawScore() const {
    const int contempt = context.eval.DrawScore;
    return board.side == context.engineSide ? -contempt : contempt;
}

bool ChessSearch::isRepetition() const {
    const int limit = std::min(int(board.fiftyMoveCounter) + 1, positionCount);
    bool seenInGame = false;
    for (int d = 4; d <= limit; d += 2) {
        const int index = positionCount - d;
        if (positionKeys[index] != board.hashKey) continue;
        // Inside the search a first repetition is a draw (the side that
        // repeats can repeat again); a position of the game before the root
        // needs to have stood there twice.
        if (index >= rootCount || seenInGame) return true;
        seenInGame = true;
    }
    return false;
}

int ChessSearch::evaluate() {
    if (useNetwork) {
        return context.eval.networkEvaluation(board, [this] {
            const int score = networkStack.evaluate(board);
            // Checked builds (the sanitizer runs of every threaded test): the
            // accumulators brought along the line give what a refresh gives,
            // checked at every 16th evaluation (a refresh at each would slow
            // the sanitizer builds' games into losses on time).
            assert((++networkChecks & 15) != 0 || score == context.eval.network->evaluate(board));
            return score;
        });
    }
    return context.eval.evaluateFull(board, thread.pawnHashTable);
}

namespace {

// The key of one side's pieces other than pawns, for the correction history.
inline uint64_t nonPawnKey(const ChessBoard& board, Side side) {
    const uint64_t* p = board.bitboardPiece[side];
    return splitMixHash(p[KNIGHT] ^ splitMixHash(p[BISHOP] ^ splitMixHash(p[ROOK] ^ splitMixHash(p[QUEEN] ^ p[KING]))));
}

// The continuation-correction entry of the node at ss: the moves one and
// two plies back (none after a null move or near the root).
inline int16_t* continuationCorrection(ChessHistory& history, const ChessSearchStack* ss, Side us) {
    const ChessMove previous = (ss - 1)->move, before = (ss - 2)->move;
    if (previous.isNull() || before.isNull()) return nullptr;
    return &history.continuationCorrection[ChessHistory::pieceIndex(us, before.piece())][before.to()]
                                          [ChessHistory::pieceIndex(~us, previous.piece())][previous.to()];
}

}  // namespace

int ChessSearch::correctedEval(int raw, const ChessSearchStack* ss) const {
    // A score an endgame rule decided (the KPK bitbase, dead draws, basic
    // mates) is knowledge, not an estimate: it stays.
    int ruleScore, scale;
    if (context.eval.endgameRule(board, ruleScore, scale)) return raw;
    constexpr int MASK = ChessHistory::CORRECTION_SIZE - 1;
    ChessHistory& h = *thread.history;
    const Side us = board.side;
    int sum = CorrPawnWeight * ChessHistory::read(h.pawnCorrection[us][board.pawnHashKey & MASK]);
    if (CorrNonPawnWeight)
        for (const Side s : {WHITE, BLACK})
            sum += CorrNonPawnWeight * ChessHistory::read(h.nonPawnCorrection[us][s][nonPawnKey(board, s) & MASK]);
    if (CorrContinuationWeight)
        if (const int16_t* e = continuationCorrection(h, ss, us)) sum += CorrContinuationWeight * ChessHistory::read(*e);
    const int correction = std::clamp(sum / 8192, -CorrMax, CorrMax);
    return std::clamp(raw + correction, -Score::TB_WIN_IN_MAX_PLY + 1, Score::TB_WIN_IN_MAX_PLY - 1);
}

void ChessSearch::updateCorrection(const ChessSearchStack* ss, int score, int depth) {
    constexpr int MASK = ChessHistory::CORRECTION_SIZE - 1, LIMIT = ChessHistory::CORRECTION_LIMIT;
    const int bonus = std::clamp((score - ss->staticEval) * depth / CorrBonusDivisor, -LIMIT / 4, LIMIT / 4);
    ChessHistory& h = *thread.history;
    const Side us = board.side;
    ChessHistory::add(h.pawnCorrection[us][board.pawnHashKey & MASK], bonus, LIMIT);
    if (CorrNonPawnWeight)
        for (const Side s : {WHITE, BLACK})
            ChessHistory::add(h.nonPawnCorrection[us][s][nonPawnKey(board, s) & MASK], bonus, LIMIT);
    if (CorrContinuationWeight)
        if (int16_t* e = continuationCorrection(h, ss, us)) ChessHistory::add(*e, bonus, LIMIT);
}

bool ChessSearch::isCheckmated() const {
    return board.inCheck() && MoveGen::countLegalMoves(board) == 0;
}

void ChessSearch::updatePV(int ply, ChessMove move) {
    pv[ply][0] = move;
    const int childLength = ply + 1 <= MAX_PLY ? std::min(pvLength[ply + 1], MAX_PLY - 1) : 0;
    for (int i = 0; i < childLength; i++) pv[ply][i + 1] = pv[ply + 1][i];
    pvLength[ply] = childLength + 1;
}

ChessNodeHistory ChessSearch::nodeHistory(const ChessSearchStack* ss) {
    ChessNodeHistory h;
    h.history = thread.history.get();
    h.side = board.side;
    h.ply = std::max(ss->ply, 0);
    h.threats = ss->threats;
    h.counter = (ss - 1)->counterTable;
    h.followUp = (ss - 2)->followUpTable;
    if (HistoryFarContinuations) {
        h.fourBack = (ss - 4)->followUpTable;
        h.sixBack = (ss - 6)->followUpTable;
    }
    const ChessMove previous = (ss - 1)->move;
    if (!previous.isNull()) {
        h.previousPiece = ChessHistory::pieceIndex(~board.side, previous.piece());
        h.previousTo = previous.to();
    }
    return h;
}

void ChessSearch::makeSearchMove(ChessMove move, ChessMoveRec& rec, ChessSearchStack* ss) {
    const int piece = ChessHistory::pieceIndex(board.side, move.piece());
    ss->move = move;
    ss->counterTable = &thread.history->continuation[0][piece][move.to()];
    ss->followUpTable = &thread.history->continuation[1][piece][move.to()];
    if (useNetwork) networkStack.push(move, board.side);
    board.makeMove(move, rec);
    // The child probes the table first thing: its bucket is fetched meanwhile.
    context.hashTable.prefetch(board.hashKey);
    pushKey(rec.hashKey);
    thread.nodes.fetch_add(1, std::memory_order_relaxed);
}

void ChessSearch::unmakeSearchMove(ChessMove move, const ChessMoveRec& rec) {
    board.unMakeMove(move, rec);
    if (useNetwork) networkStack.pop();
    popKey();
}

bool ChessSearch::limitsAllowNode() {
    if (!thread.isMain()) {
        // Every thread reads the clock now and then: with many more threads
        // than cores the main thread waits long for a turn, and whichever
        // thread runs at the time limit stops them all.
        if (stopping()) return false;
        if ((++helperClockChecks & 1023) == 0 && context.control.timeIsUp()) {
            context.control.stop = true;
            return false;
        }
        return true;
    }
    auto totalNodes = [this] { return context.totalNodes(); };
    if (context.strength.speedLimit && !stopping()) context.control.throttleSpeed(context.strength, totalNodes);
    return context.control.checkLimits(totalNodes);
}

bool ChessSearch::nodeBudgetReached() const {
    return context.totalNodes() >= context.control.nodeBudget(context.strength);
}

namespace {

// A decisive score: a mate or a tablebase result.
inline bool isDecisive(int score) {
    return score >= Score::TB_WIN_IN_MAX_PLY || score <= -Score::TB_WIN_IN_MAX_PLY;
}

// A table bound on the right side of the static evaluation: a better
// estimate of the node than the evaluation.
inline bool boundImprovesEval(HashNodeType bound, int ttScore, int eval) {
    return bound == HashNodeType::Exact || (bound == HashNodeType::LowerBound && ttScore > eval) ||
           (bound == HashNodeType::UpperBound && ttScore < eval);
}

// The most a capture can win: the opponent's most valuable piece, and a
// queen for a pawn when one of the side's pawns can promote.
int bestCaseGain(const ChessBoard& board) {
    using Velmor::pieceValueSee;
    const Side them = ~board.side;
    int gain = 0;
    for (int type = QUEEN; type >= PAWN; type--) {
        if (board.bitboardPiece[them][type]) {
            gain = pieceValueSee[type];
            break;
        }
    }
    const uint64_t seventh = BitBoards::rank[board.side == WHITE ? 6 : 1];
    if (board.bitboardPiece[board.side][PAWN] & seventh) gain += pieceValueSee[QUEEN] - pieceValueSee[PAWN];
    return gain;
}

}  // namespace

int ChessSearch::singularExtension(const ChessSearchNode& node, ChessMove move, ChessSearchStack* ss,
                                   int& cutoffScore) {
    // Searched without the table move at half the depth, the node must
    // fail low against a bound a little below the table's score.
    const int singularBeta = std::max(node.ttScore - SingularMarginPerPly * node.depth, -Score::MATE);
    ss->excluded = move;
    const int v = search(singularBeta - 1, singularBeta, (node.depth - 1) / SingularDepthDivisor, node.cutNode, ss);
    ss->excluded = ChessMove();
    if (v < singularBeta) {
        // Singular: the only good move. Far below, it is extended twice
        // (a few times a line at most).
        if (!node.pvNode && v < singularBeta - DoubleExtensionMargin && ss->doubleExtensions <= DoubleExtensionLimit)
            return 2;
        return 1;
    }
    // Multi-cut: another move beats beta as well, so the node fails high.
    if (singularBeta >= node.beta) {
        cutoffScore = singularBeta;
        return 0;
    }
    // The table move is not singular; if its score fails anyway, it is
    // searched a ply shallower.
    if (SingularNegativeTwo) {
        if (node.ttScore >= node.beta) return node.pvNode ? -1 : -2;
        if (node.cutNode) return -2;
    }
    return node.ttScore >= node.beta || node.ttScore <= node.alpha ? -1 : 0;
}

ChessSearch::MoveOutcome ChessSearch::searchMove(const ChessSearchNode& node, ChessMove move, int stage, int moveCount,
                                                 int alpha, int bestScore, const std::atomic<int>* sharedAlpha,
                                                 int& score) {
    return searchMoveInline(node, move, stage, moveCount, alpha, bestScore, sharedAlpha, score);
}

inline ChessSearch::MoveOutcome ChessSearch::searchMoveInline(const ChessSearchNode& node, ChessMove move, int stage,
                                                              int moveCount, int alpha, int bestScore,
                                                              const std::atomic<int>* sharedAlpha, int& score) {
    const int beta = node.beta, depth = node.depth, ply = node.ply;
    ChessSearchStack* ss = rootStack() + ply;
    const Side us = board.side;
    const bool quiet = move.isQuiet();
    const bool givesCheck = board.givesCheck(move, node.checks);
    const ChessNodeHistory history = nodeHistory(ss);
    const int moveHistory = quiet ? history.quietScore(move) : history.captureScore(move);
    const int lmrDepth = std::max(0, depth - lmrReduction[std::min(depth, 63)][std::min(moveCount, 63)]);

    // 1. Pruning before the move is made, once a move has saved the node
    // from being mated (never at the root).
    if (!node.isRoot && bestScore > -Score::TB_WIN_IN_MAX_PLY) {
        if (quiet && !givesCheck) {
            // a. Late-move pruning: after enough moves, the remaining quiets go.
            if (depth <= LmpDepth && moveCount >= lmpCount[node.improving][depth]) {
                node.order->skipQuietMoves();
                return MoveOutcome::Pruned;
            }
            // b. Futility: quiets cannot lift a static score far below alpha.
            if (!node.inCheck && lmrDepth <= FutilityDepth &&
                node.staticEval + FutilityMarginBase + FutilityMarginPerPly * lmrDepth <= alpha) {
                node.order->skipQuietMoves();
                return MoveOutcome::Pruned;
            }
            // c. History: a quiet the histories call bad, near the horizon.
            if (lmrDepth < HistoryPruneDepth && moveHistory < -HistoryPruneMargin * depth) return MoveOutcome::Pruned;
        }
        // d. Futility of captures: not even the victim lifts the static
        // score to alpha.
        if (CaptureFutilityMargin && !quiet && !givesCheck && !node.inCheck && !move.promotion() &&
            stage != ChessMoveOrder::TT_MOVE && lmrDepth <= FutilityDepth &&
            node.staticEval + CaptureFutilityMargin * (lmrDepth + 1) + Velmor::pieceValueSee[move.captured()] +
                    moveHistory / 8 <=
                alpha)
            return MoveOutcome::Pruned;
        // e. Exchange: moves that lose material, by a margin growing with depth.
        if (depth <= SeePruningDepth && stage != ChessMoveOrder::TT_MOVE && stage != ChessMoveOrder::GOOD_NOISY &&
            stage != ChessMoveOrder::EVASION_TT_MOVE) {
            const int threshold = quiet ? -SeeQuietMargin * lmrDepth : -SeeCaptureMargin * depth * depth;
            if (!board.exchangeAtLeast(move, threshold)) return MoveOutcome::Pruned;
        }
    }

    // 2. Extensions: a singular table move. (Extending checks, even those
    // that lose no material, measured weaker.)
    int extension = 0;
    if (!node.isRoot && move == node.ttMove && !sharedAlpha && depth >= SingularDepth && ss->excluded.isNull() &&
        node.ttDepth >= depth - SingularTtDepthMargin &&
        (node.ttBound == HashNodeType::LowerBound || node.ttBound == HashNodeType::Exact) &&
        !isDecisive(node.ttScore)) {
        int cutoffScore = 0;
        extension = singularExtension(node, move, ss, cutoffScore);
        if (cutoffScore) {
            score = cutoffScore;
            return MoveOutcome::NodeCutoff;
        }
    }

    // 3. Make it; a move that leaves the own king attacked is not counted.
    ChessMoveRec rec;
    makeSearchMove(move, rec, ss);
    if (board.leftKingAttacked(move, node.exposing, us)) {
        unmakeSearchMove(move, rec);
        thread.nodes.fetch_sub(1, std::memory_order_relaxed);
        return MoveOutcome::Illegal;
    }
    (ss + 1)->inCheck = givesCheck;
    (ss + 1)->doubleExtensions = ss->doubleExtensions + (extension > 1);
    int newDepth = depth + extension;

    // 4. Search it: the first move with the full window; the others with a
    // null window, reduced when late, then again at full depth and with the
    // full window when they beat alpha.
    int v = alpha + 1;
    bool fullDepthNullWindow;
    if (depth >= LmrDepth && moveCount > 0 && context.settings.useLMR) {
        int r;
        if (quiet) {
            r = lmrReduction[std::min(depth, 63)][std::min(moveCount, 63)];
            r += LmrNonPv * !node.pvNode + LmrNotImproving * !node.improving;
            r -= LmrRefutation * (stage < ChessMoveOrder::QUIETS);  // killers and the counter move
            r -= moveHistory / LmrHistoryDivisor;
            r += LmrTtNoisy * node.ttMove.isNoisy();
        } else {
            r = LmrCaptureBase - moveHistory / LmrCaptureHistoryDivisor;
        }
        r += LmrCutNode * node.cutNode;
        r -= LmrTtPv * node.ttPv;
        r -= LmrCheck * givesCheck;
        r = std::clamp(r, 1, depth - 1);
        v = -search(-alpha - 1, -alpha, newDepth - r, true, ss + 1);
        if (v > alpha && r > 1) {
            // Beyond expectations: deeper when far above the best so far,
            // shallower when barely above it.
            const int reducedDepth = newDepth - r;
            newDepth += v > bestScore + LmrDeeperMargin;
            newDepth -= v < bestScore + LmrShallowerPerPly * newDepth;
            if (newDepth - 1 > reducedDepth) v = -search(-alpha - 1, -alpha, newDepth - 1, !node.cutNode, ss + 1);
            fullDepthNullWindow = false;
        } else {
            fullDepthNullWindow = v > alpha && r != 1;
        }
    } else {
        fullDepthNullWindow = !node.pvNode || moveCount > 0;
    }
    if (fullDepthNullWindow) v = -search(-alpha - 1, -alpha, newDepth - 1, !node.cutNode, ss + 1);
    if (node.pvNode && (moveCount == 0 || (v > alpha && v < beta))) {
        // Another thread of a split point may have raised the bound meanwhile.
        if (sharedAlpha && moveCount > 0) {
            const int best = sharedAlpha->load();
            if (best > alpha && best < beta) alpha = best;
        }
        v = -search(-beta, -alpha, newDepth - 1, false, ss + 1);
    }
    unmakeSearchMove(move, rec);
    score = v;
    return MoveOutcome::Searched;
}

int ChessSearch::search(int alpha, int beta, int depth, bool cutNode, ChessSearchStack* ss) {
    const bool pvNode = beta - alpha > 1;
    const bool inCheck = ss->inCheck;
    const int ply = ss->ply;

    // 1. Horizon: the quiescence search takes over (not in check).
    if (depth <= 0 && !inCheck) return searchQuiescent(alpha, beta, ss);
    depth = std::clamp(depth, 0, MAX_DEPTH);

    // 2. Limits.
    pvLength[ply] = 0;
    if (!limitsAllowNode()) return 0;

    // 3. Too deep: static evaluation.
    if (ply >= MAX_PLY - 1) return inCheck ? 0 : evaluate();

    // 4. Draws by material, the fifty-move rule and repetition.
    if (isDrawn(inCheck)) return drawScore();

    // 5. Selective depth.
    if (ply > thread.seldepth.load(std::memory_order_relaxed)) thread.seldepth.store(ply, std::memory_order_relaxed);

    // 6. Mate-distance pruning.
    alpha = std::max(alpha, ply - Score::MATE);
    beta = std::min(beta, Score::MATE - ply - 1);
    if (alpha >= beta) return alpha;

    // 7. Transposition table: a deep enough bound ends a non-PV node. A
    // singular search (a move excluded) neither probes nor stores.
    ChessHashTable& hashTable = context.hashTable;
    const ChessMove excludedMove = ss->excluded;
    ChessMove ttMove;
    int ttScore = 0, ttEval = ChessSearchStack::NO_EVAL, ttDepth = -1;
    HashNodeType ttBound = HashNodeType::None;
    bool ttHit = false;
    ChessHashHit hit;
    if (excludedMove.isNull()) ss->ttPv = pvNode;
    if (excludedMove.isNull() && hashTable.probe(board.hashKey, hit)) {
        ttHit = true;
        ttMove = board.expandMove(hit.compactMove());
        ttScore = ChessHashTable::scoreFromTable(hit.rawScore(), ply);
        ttEval = hit.eval();
        ttDepth = hit.depth();
        ttBound = hit.type();
        if (hit.age() != hashTable.age) hashTable.refresh(board.hashKey, hit);
        if (excludedMove.isNull()) ss->ttPv = pvNode || hit.wasPv();
        if (!pvNode && ttDepth >= depth &&
            (ttBound == HashNodeType::Exact || (ttBound == HashNodeType::LowerBound && ttScore >= beta) ||
             (ttBound == HashNodeType::UpperBound && ttScore <= alpha)))
            return ttScore;
    }

    // 8. Tablebases.
    int tbScore;
    if (excludedMove.isNull() && context.probeLimit > 0 && probeTablebases(depth, ply, alpha, beta, tbScore))
        return tbScore;

    // 9. The static evaluation (kept in the table), and whether it improved
    // on the side's last one. A table bound on the right side of it is a
    // better estimate for the pruning below.
    // The table keeps the evaluation raw; the node works with it corrected
    // by the correction history.
    int eval = ChessSearchStack::NO_EVAL, rawEval = ChessSearchStack::NO_EVAL;
    if (inCheck) {
        ss->staticEval = ChessSearchStack::NO_EVAL;
    } else if (!excludedMove.isNull()) {
        eval = ss->staticEval;
        rawEval = ss->rawEval;
    } else {
        rawEval = ss->rawEval = ttEval != ChessSearchStack::NO_EVAL ? ttEval : evaluate();
        eval = ss->staticEval = correctedEval(rawEval, ss);
        if (!ttHit)
            hashTable.addNode(board.hashKey, ChessMove(), 0, rawEval, 0, ply, HashNodeType::None, ss->ttPv);
        else if (boundImprovesEval(ttBound, ttScore, eval))
            eval = ttScore;
    }
    const bool improving =
        !inCheck && (ss - 2)->staticEval != ChessSearchStack::NO_EVAL && ss->staticEval > (ss - 2)->staticEval;
    // The children's killers come from their siblings only.
    ChessHistory::writeMove(thread.history->killers[ply + 1][0], ChessMove());
    ChessHistory::writeMove(thread.history->killers[ply + 1][1], ChessMove());

    // 10. Pruning before the moves, at non-PV nodes out of check.
    if (!pvNode && !inCheck && excludedMove.isNull()) {
        // a. Reverse futility: far above beta, the opponent's move will not
        // bring the score down enough.
        if (depth <= RfpDepth && !isDecisive(eval) &&
            eval - RfpMarginPerPly * depth + improving * RfpImprovingBonus >= beta)
            return eval;
        // Razoring: far below alpha near the horizon, the quiescence search
        // decides whether anything is left.
        if (depth <= RazorDepth && eval + RazorMarginPerPly * depth < alpha && !isDecisive(alpha)) {
            const int v = searchQuiescent(alpha, alpha + 1, ss);
            if (stopping() || thread.cutoff()) return 0;
            if (v <= alpha) return v;
        }
        // b. Null move: passing still fails high, so a move will too. Not
        // twice in a row, not with pawns alone (zugzwang), nor when the
        // table says the node fails low.
        if (context.settings.useNullMovePruning && depth >= NullMoveDepth && eval >= beta && ss->staticEval >= beta &&
            !(ss - 1)->move.isNull() && board.gamePhase[board.side] != 0 &&
            !(ttHit && ttBound == HashNodeType::UpperBound && ttScore < beta)) {
            const int r = NullMoveBase + depth / NullMoveDepthDivisor +
                          std::min(NullMoveEvalMaxReduction, (eval - beta) / NullMoveEvalDivisor);
            ChessMoveRec rec;
            pushKey(board.hashKey);
            board.makeNullMove(rec);
            if (useNetwork) networkStack.pushNull();
            hashTable.prefetch(board.hashKey);
            ss->move = ChessMove();
            ss->counterTable = ss->followUpTable = nullptr;
            (ss + 1)->inCheck = false;
            (ss + 1)->doubleExtensions = ss->doubleExtensions;
            const int v = -search(-beta, -beta + 1, depth - r, !cutNode, ss + 1);
            board.unMakeNullMove(rec);
            if (useNetwork) networkStack.pop();
            popKey();
            if (stopping() || thread.cutoff()) return 0;
            // An unproven mate is not trusted: beta is enough.
            if (v >= beta) return isDecisive(v) ? beta : v;
        }
    }

    // The squares the opponent attacks, for the quiet histories: not needed
    // by the nodes the two prunings above have ended.
    ss->threats = HistoryThreats ? board.attacksBy(~board.side) : 0;

    if (!pvNode && !inCheck && excludedMove.isNull()) {
        // c. ProbCut: a capture that beats beta by a margin at a reduced
        // depth would beat beta at full depth as well.
        const int probBeta = beta + ProbCutMargin;
        if (depth >= ProbCutDepth && !isDecisive(beta) &&
            !(ttHit && ttDepth >= depth - ProbCutTtDepthMargin && ttScore < probBeta)) {
            ChessMoveOrder order = ChessMoveOrder::noisyOnly(nodeHistory(ss), ttMove, false, probBeta - ss->staticEval);
            const uint64_t exposing = board.exposingSquares(false);
            const Side us = board.side;
            for (ChessMove move; !(move = order.getNextMove(board)).isNull();) {
                ChessMoveRec rec;
                const bool givesCheck = board.givesCheck(move);
                makeSearchMove(move, rec, ss);
                if (board.leftKingAttacked(move, exposing, us)) {
                    unmakeSearchMove(move, rec);
                    continue;
                }
                (ss + 1)->inCheck = givesCheck;
                (ss + 1)->doubleExtensions = ss->doubleExtensions;
                int v = -searchQuiescent(-probBeta, -probBeta + 1, ss + 1);
                if (v >= probBeta) v = -search(-probBeta, -probBeta + 1, depth - ProbCutReduction, !cutNode, ss + 1);
                unmakeSearchMove(move, rec);
                if (stopping() || thread.cutoff()) return 0;
                if (v >= probBeta) {
                    hashTable.addNode(board.hashKey, move, v, rawEval, depth - ProbCutReduction + 1, ply,
                                      HashNodeType::LowerBound, ss->ttPv);
                    return v;
                }
            }
        }
    }

    // 11. Internal iterative reduction: a node the table knows nothing
    // about is searched a ply shallower.
    if (depth >= IirDepth && (pvNode || cutNode) && ttMove.isNull()) depth -= IirReduction;

    // 12. The node and its move picker.
    if (stopping() || thread.cutoff()) return 0;
    pvLength[ply] = 0;
    ChessSearchNode node;
    node.alpha = alpha;
    node.beta = beta;
    node.depth = depth;
    node.ply = ply;
    node.pvNode = pvNode;
    node.cutNode = cutNode;
    node.inCheck = inCheck;
    node.improving = improving;
    node.ttPv = ss->ttPv;
    node.staticEval = eval;
    node.ttMove = ttMove;
    node.ttScore = ttScore;
    node.ttDepth = ttDepth;
    node.ttBound = ttBound;
    node.exposing = board.exposingSquares(inCheck);
    node.checks = board.checkInfo();
    const ChessNodeHistory history = nodeHistory(ss);
    ChessMoveOrder order(history, ttMove, inCheck, &node.checks);
    node.order = &order;

    ChessMove bestMove;
    int bestScore = -Score::INFINITE;
    ChessTriedMoves<64> quiets;
    ChessTriedMoves<32> captures;
    int moveCount = 0;

    // 13. The moves.
    for (ChessMove move; !(move = order.getNextMove(board)).isNull();) {
        if (move == excludedMove) continue;
        // The child's table entry is fetched while the move is weighed.
        hashTable.prefetch(board.keyAfter(move));
        // a. Node budget.
        if (checkNodeLimit && nodeBudgetReached()) {
            context.control.stop = true;
            return 0;
        }
        // b. Prune, extend, make, reduce and search it.
        int v;
        const MoveOutcome outcome =
            searchMoveInline(node, move, order.moveStage, moveCount, alpha, bestScore, nullptr, v);
        if (outcome == MoveOutcome::Illegal) continue;
        if (outcome == MoveOutcome::NodeCutoff) return v;
        moveCount++;
        if (outcome == MoveOutcome::Pruned) continue;
        if (stopping() || thread.cutoff()) return 0;

        // c. A better move; enough for a cut-off.
        if (v > bestScore) {
            bestScore = v;
            if (v > alpha) {
                bestMove = move;
                if (pvNode) updatePV(ply, move);
                if (v >= beta) break;
                alpha = v;
                // One move raised alpha: the others need to be looked at less.
                if (depth > 2 && depth < AlphaRaiseReductionDepth && !isDecisive(alpha) && !isDecisive(beta))
                    node.depth = --depth;
            }
        }
        if (move.isQuiet())
            quiets.add(move);
        else
            captures.add(move);

        // d. Idle threads share the remaining moves.
        if (thread.worthSplitting(depth)) {
            node.alpha = alpha;
            node.movesTaken = moveCount;
            node.bestScore = bestScore;
            node.bestMove = bestMove;
            thread.split(*this, node);
            if (stopping() || thread.cutoff()) return 0;
            if (node.bestScore > bestScore) {
                bestScore = node.bestScore;
                bestMove = node.bestMove;
            }
            break;
        }
    }

    // 14. No legal move: mate or stalemate (a singular search only fails low).
    if (moveCount == 0) return !excludedMove.isNull() ? alpha : inCheck ? ply - Score::MATE : drawScore();

    // 15. A cut-off teaches the histories. A fail low credits the quiet
    // move that led here: it refuted what the parent tried before it.
    if (bestScore >= beta) {
        history.updateAfterCutoff(bestMove, quiets.moves, quiets.count, captures.moves, captures.count, depth);
    } else if (PriorFailLowPercent && bestMove.isNull() && excludedMove.isNull()) {
        const ChessMove prior = (ss - 1)->move;
        if (!prior.isNull() && prior.isQuiet() && ss->ply > 0) {
            ChessNodeHistory parent = nodeHistory(ss - 1);
            parent.side = ~board.side;
            parent.addQuiet(prior, ChessHistory::bonus(depth) * PriorFailLowPercent / 100);
        }
    }

    // A fail high's score is an estimate too: drawn toward beta, by less
    // the deeper the node.
    if (FailHighBlend && bestScore >= beta && !isDecisive(bestScore) && !isDecisive(beta))
        bestScore = (bestScore * depth + beta) / (depth + 1);

    // 16. The table, and the correction history when the result says more
    // than the static evaluation: not in check nor after a noisy best move,
    // and not a bound on the evaluation's own side (a fail high at or below
    // it, a fail low at or above it).
    if (excludedMove.isNull()) {
        const HashNodeType bound = bestScore >= beta              ? HashNodeType::LowerBound
                                   : pvNode && !bestMove.isNull() ? HashNodeType::Exact
                                                                  : HashNodeType::UpperBound;
        hashTable.addNode(board.hashKey, bound == HashNodeType::UpperBound ? ChessMove() : bestMove, bestScore,
                          rawEval, depth, ply, bound, ss->ttPv);
        if (!inCheck && (bestMove.isNull() || bestMove.isQuiet()) &&
            !(bound == HashNodeType::LowerBound && bestScore <= ss->staticEval) &&
            !(bound == HashNodeType::UpperBound && bestScore >= ss->staticEval))
            updateCorrection(ss, bestScore, depth);
    }
    return bestScore;
}

int ChessSearch::searchQuiescent(int alpha, int beta, ChessSearchStack* ss) {
    const int ply = ss->ply;
    const bool inCheck = ss->inCheck;
    pvLength[ply] = 0;

    // 1. Limits, draws, the deepest ply.
    if (!limitsAllowNode()) return 0;
    if (isDrawn(inCheck)) return drawScore();
    if (ply >= MAX_PLY - 1) return inCheck ? 0 : evaluate();
    if (ply > thread.seldepth.load(std::memory_order_relaxed)) thread.seldepth.store(ply, std::memory_order_relaxed);

    ss->threats = 0;

    // 2. Transposition table: any bound that decides.
    ChessHashTable& hashTable = context.hashTable;
    ChessMove ttMove;
    int ttEval = ChessSearchStack::NO_EVAL, ttScore = 0;
    HashNodeType ttBound = HashNodeType::None;
    bool ttHit = false, ttPv = false;
    ChessHashHit hit;
    if (hashTable.probe(board.hashKey, hit)) {
        ttHit = true;
        ttPv = hit.wasPv();
        ttMove = board.expandMove(hit.compactMove());
        ttEval = hit.eval();
        ttScore = ChessHashTable::scoreFromTable(hit.rawScore(), ply);
        ttBound = hit.type();
        if (ttBound == HashNodeType::Exact || (ttBound == HashNodeType::LowerBound && ttScore >= beta) ||
            (ttBound == HashNodeType::UpperBound && ttScore <= alpha))
            return ttScore;
    }

    // 3. Stand pat: out of check the side to move may keep the static score.
    const int oldAlpha = alpha;
    int bestScore = -Score::INFINITE;
    int eval = ChessSearchStack::NO_EVAL;
    if (!inCheck) {
        ss->rawEval = ttEval != ChessSearchStack::NO_EVAL ? ttEval : evaluate();
        eval = ss->staticEval = correctedEval(ss->rawEval, ss);
        if (!ttHit) hashTable.addNode(board.hashKey, ChessMove(), 0, ss->rawEval, 0, ply, HashNodeType::None, ttPv);
        // A table bound on the right side of the evaluation is the better
        // estimate.
        if (QsTtStandPat && ttHit && !isDecisive(ttScore) && boundImprovesEval(ttBound, ttScore, eval)) eval = ttScore;
        bestScore = eval;
        if (bestScore >= beta) return FailHighBlend && !isDecisive(bestScore) ? (bestScore + beta) / 2 : bestScore;
        // Delta pruning: not even the best capture would reach alpha.
        if (eval + std::max<int>(QsDeltaMargin, bestCaseGain(board)) < alpha) return eval;
        alpha = std::max(alpha, bestScore);
    } else {
        ss->staticEval = ss->rawEval = ChessSearchStack::NO_EVAL;
    }

    // 4. Captures that keep the exchange value the window asks for (every
    // evasion in check).
    const int seeThreshold = inCheck ? 0 : std::max(0, alpha - eval - QsSeeMargin);
    ChessMoveOrder order = ChessMoveOrder::noisyOnly(nodeHistory(ss), ttMove, inCheck, seeThreshold);
    const Side us = board.side;
    const uint64_t exposing = board.exposingSquares(inCheck);
    const ChessCheckInfo checks = board.checkInfo();
    ChessMove bestMove;
    int legal = 0, quietEvasions = 0;
    for (ChessMove move; !(move = order.getNextMove(board)).isNull();) {
        // In check, once mate is escaped, a few quiet evasions are enough.
        if (inCheck && QsQuietEvasions && move.isQuiet() && bestScore > -Score::TB_WIN_IN_MAX_PLY &&
            quietEvasions++ >= QsQuietEvasions)
            continue;
        hashTable.prefetch(board.keyAfter(move));
        const bool givesCheck = board.givesCheck(move, checks);
        ChessMoveRec rec;
        makeSearchMove(move, rec, ss);
        if (board.leftKingAttacked(move, exposing, us)) {
            unmakeSearchMove(move, rec);
            thread.nodes.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        legal++;
        (ss + 1)->inCheck = givesCheck;
        const int v = -searchQuiescent(-beta, -alpha, ss + 1);
        unmakeSearchMove(move, rec);
        if (stopping()) return 0;
        if (v > bestScore) {
            bestScore = v;
            if (v > alpha) {
                bestMove = move;
                updatePV(ply, move);
                if (v >= beta) break;
                alpha = v;
            }
        }
    }
    if (inCheck && legal == 0) return ply - Score::MATE;

    // 5. The table.
    const HashNodeType bound = bestScore >= beta      ? HashNodeType::LowerBound
                               : bestScore > oldAlpha ? HashNodeType::Exact
                                                      : HashNodeType::UpperBound;
    hashTable.addNode(board.hashKey, bestMove, bestScore, ss->rawEval, 0, ply, bound, ttPv);
    return bestScore;
}
