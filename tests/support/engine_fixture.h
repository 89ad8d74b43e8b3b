#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "search/search.h"
#include "support/board_helpers.h"
#include "support/recording_listener.h"

namespace TestSupport {

// A prepared engine (small table, one thread, new game) with a listener.
class EngineFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTables();
        ChessSearch::initTables();
    }
    void SetUp() override {
        engine = std::make_unique<ChessEngine>();
        engine->init(16);
        engine->newGame();
        engine->registerListener(&listener);
    }
    void TearDown() override {
        engine->stopThinking();
        engine->unregisterListener(&listener);
    }
    // Runs a search to a depth and waits for its end.
    void searchDepth(int depth) {
        ChessSearchLimits limits;
        limits.depth = depth;
        engine->startSearch(limits, false);
        engine->waitEndSearch();
    }
    std::unique_ptr<ChessEngine> engine;
    RecordingListener listener;
};

}  // namespace TestSupport
