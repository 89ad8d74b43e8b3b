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
            search.startSearch(rootMoveOrder);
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

ChessSearchResult ChessSearchThreadLazy::searchRoot(const ChessSearchPosition& rootPosition, ChessMoveOrder& root,
                                                    bool checkNodeLimit) {
    // Helpers start from the same root list.
    for (ChessSearchThread* t : list.threads) {
        if (t == this || !t->created) continue;
        auto* helper = static_cast<ChessSearchThreadLazy*>(t);
        helper->rootMoveOrder = root;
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
    // The main thread has set the stop flag: wait for every helper, then
    // let the results vote.
    std::vector<Vote> results;
    std::vector<const ChessSearchThread*> voters;
    for (ChessSearchThread* t : list.threads) {
        if (t != this && t->created) {
            std::unique_lock<std::mutex> lock(t->mutex);
            t->wakeUp.wait(lock, [t] { return !t->searching.load(); });
        }
        if (t == this || t->created) {
            results.push_back({t->result.best, t->result.score, t->result.depth});
            voters.push_back(t);
        }
    }
    const int chosen = vote(results);
    if (Logger::g_log.isEnabled(Logger::Level::Debug) && results.size() > 1) {
        std::string depths;
        for (const Vote& r : results) {
            depths += ' ';
            depths += std::to_string(r.depth);
        }
        Logger::debug() << "lazy : depths" << depths << ", thread " << chosen << " chosen";
    }
    return voters[chosen]->result;
}
