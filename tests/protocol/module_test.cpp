/*
 * Drives ChessModule at two ends of its output: the text that sendCommand writes to std::cout from
 * two threads, and the engine notifications that the module hands on to its protocol. The first
 * test puts a string buffer under std::cout and reads the result back line by line. The second
 * places a recording protocol in the module, registers the module as the engine's listener and
 * compares the recorded strings with the values sent.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "protocol/module.h"

namespace {

TEST(Module, SendCommandWritesWholeLines) {
    ChessModule module;
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    const std::string a(500, 'a'), b(500, 'b');
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 300; i++) module.sendCommand(text);
    };
    std::thread t1(writer, a), t2(writer, b);
    t1.join();
    t2.join();
    // The old buffer returns after both joins, when neither thread writes any more, and before the
    // assertions: a failing ASSERT_TRUE leaves the test at once, and std::cout would keep pointing
    // into the destroyed stream.
    std::cout.rdbuf(old);
    std::istringstream in(captured.str());
    int lines = 0;
    // Each text is one repeated letter, so a line mixing both writers, or cut short, equals
    // neither a nor b.
    for (std::string line; std::getline(in, line); lines++) ASSERT_TRUE(line == a || line == b) << line.size();
    EXPECT_EQ(lines, 600);
}

}  // namespace

namespace {

// Records what reaches the protocol.
class RecordingProtocol : public ChessProtocol {
public:
    using ChessProtocol::ChessProtocol;
    std::vector<std::string> calls;
    bool init() override { return true; }
    bool parse(std::istringstream&) override { return true; }
    void onEndSearch(ChessMove best, ChessMove, int depth, int, unsigned long, unsigned long) override {
        calls.push_back("end " + best.text() + " " + std::to_string(depth));
    }
    void onSendMultiPV(int multipv, int depth, int score, const ChessMove (&)[MAX_PLY], int pvLength, unsigned long,
                       unsigned long, int, int bound, unsigned long) override {
        calls.push_back("pv " + std::to_string(multipv) + " " + std::to_string(depth) + " " + std::to_string(score) +
                        " " + std::to_string(pvLength) + " " + std::to_string(bound));
    }
    void onSendHashFull(unsigned long permill) override { calls.push_back("hash " + std::to_string(permill)); }
    void onSendInfoDepth(int depth) override { calls.push_back("depth " + std::to_string(depth)); }
    void onSearchRootMove(ChessMove move, int n) override {
        calls.push_back("root " + move.text() + " " + std::to_string(n));
    }
    void onSendInfoMessage(const std::string& text) override { calls.push_back("message " + text); }
};

TEST(Module, NotificationsReachTheProtocolUnchanged) {
    ChessModule module;
    auto protocol = std::make_unique<RecordingProtocol>(module.engine, module);
    // The module takes ownership below; this plain pointer stays usable as long as the module
    // keeps the protocol.
    RecordingProtocol* rec = protocol.get();
    module.protocol = std::move(protocol);
    module.engine.registerListener(&module);
    ChessMove pv[MAX_PLY] = {};
    module.engine.notifyEndSearch(ChessMove::make(E2, E4, PAWN), ChessMove(), 7, 9, 100, 5);
    // Recorded as "pv 2 5 -35 3 1": line, depth, score, length and bound. The arguments 10, 2, 6
    // and 0 are not compared.
    module.engine.notifyMultiPV(2, 5, -35, pv, 3, 10, 2, 6, 1, 0);
    module.engine.notifyHashFull(250);
    module.engine.notifyInfoDepth(4);
    module.engine.notifySearchRootMove(ChessMove::make(G1, F3, KNIGHT), 2);
    module.engine.notifyInfoMessage("hello");
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"end e2-e4 7", "pv 2 5 -35 3 1", "hash 250", "depth 4",
                                                    "root Ng1-f3 2", "message hello"}));
    module.engine.unregisterListener(&module);
    module.engine.notifyInfoDepth(5);
    // Still six entries: the depth sent after unregistering did not arrive.
    EXPECT_EQ(rec->calls.size(), 6u);
}

}  // namespace
