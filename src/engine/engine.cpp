#include "engine/engine.h"

#include <algorithm>
#include <thread>

#include "base/logger.h"
#include "movegen/movegen.h"

ChessEngine::ChessEngine() : context(eval, hashTable), threads(context, *this) {
    board.clear();
    context.reporter = this;
    setStrengthELO(ChessStrength::MAX_ELO);
}

ChessEngine::~ChessEngine() {
    if (isSearching()) stopThinking();
    threads.destroy();
}

void ChessEngine::init(int hashMegabytes) {
    if (isSearching()) stopThinking();
    eval.initEvalData(false);
    positionCount = 0;
    setHashSize(hashMegabytes);
    Logger::info() << "Pawns hash table size : " << ChessPawnHashTable::SIZE_KB << " Kb by thread";
    threads.create();
    setStartPosition();
}

void ChessEngine::newGame() {
    clearGame();
    context.control.searchCount = 0;
    context.control.pondering = false;
    context.control.limits = ChessSearchLimits();
    setStartPosition();
    clearHash();
    for (ChessSearchWorker* w : context.workers) w->clearOrderingTables();
}

void ChessEngine::clearHash() {
    hashTable.clear();
    // An empty table holds no scores of any evaluation.
    tableEvalChanges = eval.changeCount;
    tableNetworkInUse = eval.networkInUse();
}

bool ChessEngine::staticEvaluation(StaticEvaluations& scores) {
    if (context.workers.empty()) return false;
    scores.handWritten = eval.evaluateFull(board, context.workers[0]->pawnHashTable);
    scores.network = eval.networkEvaluation(board, [&] { return eval.network->evaluate(board); });
    scores.networkInUse = eval.networkInUse();
    scores.inPlay = scores.networkInUse ? scores.network : scores.handWritten;
    return true;
}

void ChessEngine::release() {
    if (isSearching()) stopThinking();
    threads.destroy();
    hashTable.release();
}

// ---- Starting and stopping --------------------------------------------------

void ChessEngine::startSearch(const ChessSearchLimits& limits, bool ponder) {
    threads.waitEndSearch();
    if (threads.threads.empty()) return;
    if (!threads.mainThreadReady()) {
        // Without a main search thread nothing can search: the front end
        // still gets a legal move.
        Logger::error() << "no search thread: answering without a search";
        ChessMoveSortList moves;
        MoveGen::generateLegalMoves(board, moves, board.inCheck());
        notifyEndSearch(moves.end ? moves.entries[0].move : ChessMove(), ChessMove(), 0, 0, 0, 0);
        return;
    }
    context.control.stopRequested = false;
    forgetScoresOfAnotherEvaluation();
    prepareSearchStart(limits, ponder);
    threads.startRequest();
}

void ChessEngine::forgetScoresOfAnotherEvaluation() {
    if (eval.changeCount == tableEvalChanges && eval.networkInUse() == tableNetworkInUse) return;
    // The table's scores and static evaluations came from another
    // evaluation: kept, they would answer for it in the next search.
    clearHash();
}

void ChessEngine::prepareSearchStart(const ChessSearchLimits& limits, bool ponder) {
    context.control.start(limits, ponder);
    for (ChessSearchWorker* w : context.workers) w->resetCounters();
}

void ChessEngine::chainSearch(const ChessSearchLimits& limits, bool ponder) {
    chainedLimits = limits;
    chainedPonder = ponder;
    chainRequested = true;
}

bool ChessEngine::takeChainedRequest() {
    if (!chainRequested.exchange(false)) return false;
    prepareSearchStart(chainedLimits, chainedPonder);
    // A stop asked for meanwhile ends the new search at once; it still runs,
    // so that its listeners see it end (a protocol takes back its ponder move).
    if (context.control.stopRequested) context.control.stop = true;
    return true;
}

void ChessEngine::stopThinking() {
    context.control.stopRequested = true;
    context.control.stop = true;
    context.control.forceTimeCheck = true;
    threads.waitEndSearch();
}

void ChessEngine::ponderHit() {
    if (!isSearching()) return;
    {
        // A ponder search chained to the one that has just ended may not
        // have started yet: it starts as the real search, or the hit would
        // be lost and the engine would ponder until stopped.
        std::lock_guard<std::mutex> lock(threads.mutex);
        if (chainRequested) chainedPonder = false;
    }
    context.control.pondering.exchange(false);
    context.control.forceTimeCheck = true;
}

// ---- The request on the main search thread -------------------------------------

void ChessEngine::runSearchRequest() {
    // The histories stay from the last search; only a new game clears them.
    for (ChessSearchWorker* w : context.workers) w->resetCounters();
    ChessRootMoves root;
    if (!prepareSearch(root)) return;
    const ChessSearchPosition position{&board, positionKeys, positionCount};
    linesReported = 0;
    const ChessSearchResult result =
        threads.searchRoot(position, root, context.control.checksNodeBudget(context.strength));
    // A search that ended before it showed a line (a limit of a few nodes, a
    // stop at once) still shows a score before its answer: the answer's
    // line, or with no iteration finished the static evaluation at depth 0.
    if (linesReported == 0 && !result.best.isNull() && !context.workers.empty()) {
        ChessMove pv[MAX_PLY];
        int length = std::min(result.pvLength, MAX_PLY);
        std::copy(result.pv, result.pv + length, pv);
        if (length == 0 || pv[0] != result.best) {
            pv[0] = result.best;
            length = 1;
        }
        const int score = result.depth > 0 ? result.score : eval.evaluateInPlay(board, context.workers[0]->pawnHashTable);
        reportLine(0, result.depth, score, pv, length, context.totalNodes(), context.control.elapsedMs(),
                   context.maxSeldepth(), 0, context.totalTbHits());
    }
    context.control.noteAnswer();
    notifyEndSearch(result.best, result.ponder, result.depth, context.maxSeldepth(), context.totalNodes(),
                    context.control.elapsedMs());
}

bool ChessEngine::prepareSearch(ChessRootMoves& root) {
    ChessSearchControl& control = context.control;

    // 1. The side the engine plays, for draw scores and personalities.
    context.engineSide = board.side;
    tablebaseRoot = ChessTablebaseRoot();
    eval.ownSide = board.side;

    // 2. Legal root moves, only those the request names when it names some.
    ChessMoveSortList legal;
    const int count = MoveGen::generateLegalMoves(board, legal, board.inCheck());
    root.clear();
    for (int i = 0; i < count; i++) root.add(legal.entries[i].move);
    if (control.limits.restrictRoot) {
        const std::vector<ChessMove>& allowed = control.limits.searchMoves;
        root.keepIf([&](const ChessRootMove& r) {
            return std::find(allowed.begin(), allowed.end(), r.move) != allowed.end();
        });
    }
    if (root.empty()) {
        // No legal move at all: the game is over, and the root's score says
        // how (mated: mate 0; stalemate: a draw) in a line of depth 0
        // without moves. A root restricted to no move has nothing to show.
        if (count == 0) {
            static const ChessMove noMoves[MAX_PLY] = {};
            notifyMultiPV(0, 0, board.inCheck() ? -Score::MATE : 0, noMoves, 0, 0, 0, 0, 0, 0);
        }
        control.awaitFrontEnd();
        notifyEndSearch(ChessMove(), ChessMove(), 0, 0, 0, 0);
        return false;
    }

    // 3. Opening book.
    if (ownBook && !control.pondering && gameMoves.size() < 20 && !control.limits.isInfinite() && book.isOpen()) {
        ChessMoveSortList allowed;
        for (const ChessRootMove& r : root) allowed.entries[allowed.end++].move = r.move;
        const ChessMove bookMove = book.findBookMove(board, allowed, allowed.end);
        if (!bookMove.isNull()) {
            notifyEndSearch(bookMove, ChessMove(), 1, 1, 0, 0);
            control.pondering = false;
            return false;
        }
    }

    // 4. Tablebases at the root.
    context.probeLimit = filterTablebaseRootMoves(board, positionKeys, positionCount, context.settings.syzygyProbeLimit,
                                                  root, *context.workers[0], context.settings.syzygy50MoveRule,
                                                  &tablebaseRoot);

    // 5. Limits (every thread reads the clock: with more threads than cores
    // the main thread runs only part of the time).
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    control.setupBudget(board.side, context.settings.moveOverhead, threads.threads.size() > cores);

    // 6. A new table generation.
    hashTable.newGeneration();
    return true;
}

void ChessEngine::reportLine(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                             uint64_t nodes, uint64_t timeMs, int seldepth, int bound, uint64_t tbhits) {
    linesReported++;
    // A root inside the tables reports their result, exactly: a win or a
    // loss as a tablebase score by its distance, a draw as 0; a proven
    // mate stays.
    if (tablebaseRoot.result != ChessTablebaseRoot::Unknown && !Score::isMate(score)) {
        const int distance = std::min(tablebaseRoot.plies, MAX_PLY - 1);
        score = tablebaseRoot.result == ChessTablebaseRoot::Win    ? Score::TB_WIN - distance
                : tablebaseRoot.result == ChessTablebaseRoot::Loss ? distance - Score::TB_WIN
                                                                   : 0;
        bound = 0;
    }
    notifyMultiPV(multipv, depth, score, pv, pvLength, nodes, timeMs, seldepth, bound, tbhits);
}
