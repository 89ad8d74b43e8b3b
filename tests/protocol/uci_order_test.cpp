// The order of UCI commands around the end of a search, driven through the
// protocol object with a search thread that is slow to finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "protocol/module.h"
#include "search/search.h"
#include "support/board_helpers.h"

namespace {

// A listener after the module's: the answer has been sent when it is called,
// and it keeps the search thread busy a while longer.
class SlowToFinish : public ChessEngineListener {
public:
    std::atomic<bool> answered{false};
    void onEndSearch(ChessEngineNotifier&, ChessMove, ChessMove, int, int, unsigned long, unsigned long) override {
        answered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void onSendMultiPV(ChessEngineNotifier&, int, int, int, const ChessMove (&)[MAX_PLY], int, unsigned long,
                       unsigned long, int, int, unsigned long) override {}
    void onSendHashFull(ChessEngineNotifier&, unsigned long) override {}
    void onSendInfoDepth(ChessEngineNotifier&, int) override {}
    void onSearchRootMove(ChessEngineNotifier&, ChessMove, int) override {}
    void onSendInfoMessage(ChessEngineNotifier&, const std::string&) override {}
};

// A command that reads the board right after the answer sees the position
// sent after the answer, even while the search thread is still finishing.
TEST(UciOrder, CommandsAfterTheAnswerSeeTheNewPosition) {
    TestSupport::ensureTables();
    ChessSearch::initTables();
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    {
        ChessModule module;
        module.selectProtocol(ChessModule::ProtocolKind::UCI);
        SlowToFinish slow;
        module.engine.registerListener(&slow);
        auto send = [&](const std::string& text) {
            std::istringstream line(text);
            return module.protocol->parse(line);
        };
        for (const char* command : {"perft 1", "printFEN"}) {
            slow.answered = false;
            send("position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
            send("go depth 1");
            while (!slow.answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(module.engine.isSearching());
            send("position startpos");
            send(command);
        }
        send("quit");
        module.engine.unregisterListener(&slow);
        module.shutdown();
    }
    std::cout.rdbuf(old);
    const std::string out = captured.str();
    EXPECT_NE(out.find("Nodes = 20\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"), std::string::npos) << out;
}

}  // namespace
