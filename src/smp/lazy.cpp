#include "smp/lazy.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/logger.h"

void ChessSearchThreadLazy::func() {
    if (index == 0)
        mainLoop();
    else
        runHelper();
}

void ChessSearchThreadLazy::runHelper() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            wakeUp.wait(lock, [this] { return searching.load() || exitFlag.load(); });
            if (exitFlag) return;
        }
        resetCounters();
        {
            ChessSearch search(list.context, *this, false, *position.board, position.keys, position.keyCount);
            search.startSearch(rootMoves);
        }
        std::lock_guard<std::mutex> lock(mutex);
        searching = false;
        wakeUp.notify_all();
    }
}

int ChessSearchThreadLazy::vote(const std::vector<Vote>& results) {
    if (results.empty()) return 0;
    int lowest = 0;
    for (const Vote& r : results) lowest = std::min(lowest, r.score);
    std::map<uint32_t, uint64_t> totals;
    for (const Vote& r : results) totals[r.best.data] += uint64_t(r.score - lowest + 1) * uint64_t(std::max(r.depth, 0));
    int chosen = 0;
    for (size_t t = 1; t < results.size(); t++) {
        const Vote& r = results[t];
        const Vote& c = results[chosen];
        if (totals[r.best.data] > totals[c.best.data] || (r.best == c.best && r.depth > c.depth)) chosen = int(t);
    }
    return chosen;
}

ChessSearchResult ChessSearchThreadLazy::searchRoot(const ChessSearchPosition& rootPosition, ChessRootMoves& root,
                                                    bool checkNodeLimit) {
    // Helpers start from the same root list; not at all when the time left
    // for the move is below the lag of waking and stopping them (with many
    // more threads than cores, at the end of a sudden-death game).
    const ChessSearchControl& control = list.context.control;
    const bool helpersTooSlow = control.clockBudget && control.timeLimit < control.lagMs;
    for (ChessSearchThread* t : list.threads) {
        if (t == this || !t->created) continue;
        auto* helper = static_cast<ChessSearchThreadLazy*>(t);
        // Until it finishes an iteration of this search, the helper offers
        // no move: not the one of the last search, which it may not even
        // have started again by the time the main thread votes.
        helper->publishResult(ChessSearchResult());
        if (helpersTooSlow) continue;
        helper->rootMoves = root;
        helper->position = rootPosition;
        std::lock_guard<std::mutex> lock(helper->mutex);
        helper->searching = true;
        helper->wakeUp.notify_all();
    }
    {
        ChessSearch search(list.context, *this, checkNodeLimit, *rootPosition.board, rootPosition.keys,
                           rootPosition.keyCount);
        search.startSearch(root);
    }
    // The main thread has ended the search. The answer waits until every
    // helper has stopped: otherwise, with many more threads than cores, the
    // helpers winding down would take the opponent's processor time on its
    // clock (measured: the one-thread opponent of 256 threads lost on time).
    // The wait counts in the lag that the clock budget keeps back. Then the
    // results the threads have published vote.
    list.context.control.stop = true;
    finishRequest();
    std::vector<Vote> results;
    std::vector<ChessSearchResult> published;
    for (ChessSearchThread* t : list.threads) {
        if (t == this || t->created) {
            published.push_back(t->publishedResult());
            const ChessSearchResult& r = published.back();
            results.push_back({r.best, r.score, r.depth});
        }
    }
    const int chosen = vote(results);
    if (Logger::gLog.isEnabled(Logger::Level::Debug) && results.size() > 1) {
        std::string depths;
        for (const Vote& r : results) {
            depths += ' ';
            depths += std::to_string(r.depth);
        }
        Logger::debug() << "lazy : depths" << depths << ", thread " << chosen << " chosen";
    }
    // A helper that has not finished an iteration yet has no move to offer.
    if (published[chosen].best.isNull()) return published[0];
    // The main thread has reported its own lines only: the front end sees
    // the chosen helper's line as the last one, so that the score shown
    // belongs to the move played (and a search that a helper ended before
    // the main thread's first iteration still shows one).
    const ChessSearchResult& r = published[chosen];
    ChessSearchContext& context = list.context;
    if (chosen != 0 && context.settings.multiPV == 1 && r.pvLength > 0)
        context.reporter->reportLine(0, r.depth, r.score, r.pv, r.pvLength, context.totalNodes(),
                                     context.control.elapsedMs(), context.maxSeldepth(), 0, context.totalTbHits());
    return r;
}

void ChessSearchThreadLazy::finishRequest() {
    for (ChessSearchThread* t : list.threads) {
        if (t == this || !t->created) continue;
        std::unique_lock<std::mutex> lock(t->mutex);
        t->wakeUp.wait(lock, [t] { return !t->searching.load(); });
    }
}
