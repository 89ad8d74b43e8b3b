/*
 * Stores engine callbacks in public members for tests to read. Each end of search overwrites the
 * previous result, while scores and messages keep growing over successive searches, so a test
 * interested in one search must clear them or remember their sizes.
 */
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/listener.h"

namespace TestSupport {

// An engine listener that keeps what it is told: the last end of search,
// every reported score and every information message.
class RecordingListener : public ChessEngineListener {
public:
    std::atomic<int> ends{0};
    ChessMove best;
    ChessMove ponder;
    int depth = -1;
    unsigned long nodes = 0;
    std::vector<int> scores;
    std::vector<std::string> messages;

    void onEndSearch(ChessEngineNotifier&, ChessMove b, ChessMove p, int d, int, unsigned long n,
                     unsigned long) override {
        best = b;
        ponder = p;
        depth = d;
        nodes = n;
        // Counted last: a thread that sees the new value of this atomic also sees the four fields
        // written above.
        ends++;
    }
    void onSendMultiPV(ChessEngineNotifier&, int, int, int score, const ChessMove (&)[MAX_PLY], int, unsigned long,
                       unsigned long, int, int, unsigned long) override {
        scores.push_back(score);
    }
    void onSendHashFull(ChessEngineNotifier&, unsigned long) override {}
    void onSendInfoDepth(ChessEngineNotifier&, int) override {}
    void onSearchRootMove(ChessEngineNotifier&, ChessMove, int) override {}
    void onSendInfoMessage(ChessEngineNotifier&, const std::string& text) override { messages.push_back(text); }
};

}  // namespace TestSupport
