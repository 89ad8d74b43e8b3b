// xboard (CECP) dialogues with the real executable.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/process.h"

using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;

struct Xboard {
    explicit Xboard(const std::string& ini = "LogLevel=15\n") {
        dir.write("velmor.ini", ini);
        child = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, dir.path());
        child->readLine();  // the identification line
        child->writeLine("xboard");
    }
    void send(const std::string& line) { child->writeLine(line); }
    std::vector<std::string> until(const std::string& prefix, int ms = 20000) {
        std::vector<std::string> seen;
        EXPECT_TRUE(child->waitFor(prefix, ms, &seen).has_value()) << "no line starting with '" << prefix << "'";
        return seen;
    }
    std::string last(const std::string& prefix, int ms = 20000) {
        auto seen = until(prefix, ms);
        return seen.empty() ? "" : seen.back();
    }
    // Lines written until the engine answers a ping.
    std::vector<std::string> sync(int n = 99) {
        send("ping " + std::to_string(n));
        return until("pong " + std::to_string(n));
    }
    int quit() {
        send("quit");
        return child->finish(20000);
    }
    std::string log() const { return dir.read("logfile.txt"); }
    TempDir dir;
    std::unique_ptr<ChildProcess> child;
};

int count(const std::vector<std::string>& lines, const std::regex& re) {
    int n = 0;
    for (const auto& l : lines) n += std::regex_match(l, re);
    return n;
}

const std::regex thinking(R"(\d+ -?\d+ \d+ \d+( \S+)+)");
const std::regex moveLine(R"(move [a-h][1-8][a-h][1-8][qrbn]?)");

TEST(Cecp, Features) {
    Xboard x;
    x.send("protover 2");
    auto lines = x.until("feature done=1");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "feature myname=\"Velmor 3.1.0\"", "feature setboard=1", "feature analyze=1",
                         "feature ping=1", "feature draw=0", "feature sigint=0", "feature sigterm=0",
                         "feature colors=0", "feature smp=1", "feature variants=\"normal,fischerandom\"",
                         "feature option=\"Clear Hash -button\"", "feature done=1"}));
    EXPECT_EQ(x.quit(), 0);
}

TEST(Cecp, MovesForceGoUndoAndSetboard) {
    Xboard x;
    x.send("new");
    x.send("sd 3");
    x.send("e2e4");  // the engine answers for Black
    auto lines = x.until("move ");
    EXPECT_TRUE(std::regex_match(lines.back(), moveLine)) << lines.back();
    EXPECT_GT(count(lines, thinking), 0);
    // Words that are no moves are ignored.
    x.send("e9e4");
    x.send("e2");
    // Force mode: moves for both sides are recorded; go answers for the side to move.
    x.send("new");
    x.send("force");
    x.send("e2e4");
    x.send("e7e5");
    x.send("g1f3");
    auto quiet = x.sync(1);
    EXPECT_EQ(quiet.size(), 1u);  // nothing but the pong
    x.send("printFEN");
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 1");
    x.send("undo");
    x.send("printFEN");
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 1");
    x.send("go");
    EXPECT_TRUE(std::regex_match(x.last("move "), moveLine));
    // An illegal move is refused with the engine's message.
    x.send("force");
    x.send("e2e5");
    EXPECT_EQ(x.last("Illegal move"), "Illegal move: e2e5");
    // A bad setboard keeps the program (and the position) alive.
    x.send("setboard 8/8/8 w - - 0 1");
    x.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    x.send("printFEN");
    EXPECT_EQ(x.last("4k3"), "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // No legal move: nothing is sent.
    x.send("setboard 7k/5Q2/8/8/8/8/8/6K1 b - - 0 1");
    x.send("go");
    lines = x.sync(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lines = x.sync(3);
    EXPECT_EQ(count(lines, std::regex("move .*")), 0);
    EXPECT_EQ(x.quit(), 0);
}

TEST(Cecp, ClockCommands) {
    Xboard x;
    x.send("new");
    x.send("level 40 0:20 0");
    x.send("e2e4");
    x.until("move ");
    x.send("new");
    x.send("level 0 2:30 1.5");
    x.send("time 1000");
    x.send("otim 2000");
    x.send("e2e4");
    x.until("move ");
    x.send("st 1");
    auto start = std::chrono::steady_clock::now();
    x.send("d2d4");
    x.until("move ");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 3000);
    x.send("sd 0");
    x.send("g1f3");
    auto lines = x.until("move ");
    for (const auto& l : lines) {
        if (std::regex_match(l, thinking)) {
            EXPECT_EQ(l.substr(0, 2), "1 ") << l;
        }
    }
    x.send("level 40 0:07 0.7");
    x.send("b1c3");
    x.until("move ");
    EXPECT_EQ(x.quit(), 0);
    const std::string log = x.log();
    // 20 seconds for 40 moves: 500 ms, the first search 1.9 times that.
    EXPECT_NE(log.find("search limits : mode 3, time 950 ms, depth 127, moves to go 40, clock 20000 + 0 ms"),
              std::string::npos);
    // Whole-game control: the engine's clock is "time" (10 s), increment 1500 ms.
    EXPECT_NE(log.find("moves to go 0, clock 10000 + 1500 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("search limits : mode 2, time 1000 ms"), std::string::npos);
    EXPECT_NE(log.find("search limits : mode 0, time 1000 ms, depth 1,"), std::string::npos);
    EXPECT_NE(log.find("clock 7000 + 699 ms"), std::string::npos);  // 0.7 s read as a float
}

TEST(Cecp, PingAnalyzeAndPost) {
    Xboard x;
    x.send("new");
    x.send("force");
    x.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.send("ping 5");  // answered during the search
    auto lines = x.until("pong 5", 3000);
    EXPECT_GT(count(lines, thinking), 0);
    x.send("e2e4");  // analysis goes on with the move played
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.send("exit");
    lines = x.sync(6);
    EXPECT_EQ(count(lines, std::regex("move .*")), 0);
    x.send("printFEN");
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    x.send("nopost");
    x.send("sd 4");
    x.send("go");
    lines = x.until("move ");
    EXPECT_EQ(count(lines, thinking), 0);
    EXPECT_EQ(x.quit(), 0);
}

TEST(Cecp, PonderHitAndMiss) {
    Xboard x;
    x.send("new");
    x.send("hard");
    x.send("level 0 1 0");
    x.send("time 6000");
    x.send("otim 6000");
    x.send("e2e4");
    auto lines = x.until("Hint: ");
    const std::string hint = lines.back().substr(6);
    ASSERT_TRUE(std::regex_match(lines[lines.size() - 2], moveLine));
    // The expected reply: the running search becomes the real one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.send(hint);
    lines = x.until("Hint: ");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], moveLine)) << lines[lines.size() - 2];
    // Another reply: the ponder search stops, the ponder move is taken back
    // and the real move played and searched.
    x.send("new");
    x.send("hard");
    x.send("sd 6");
    x.send("e2e4");
    lines = x.until("Hint: ");
    const std::string other = lines.back().substr(6) == "a2a3" ? "h2h3" : "a2a3";
    x.send(other);
    lines = x.until("move ");
    EXPECT_TRUE(std::regex_match(lines.back(), moveLine));
    x.send("force");
    x.until("Hint: ");
    x.sync(8);
    x.send("undo");  // the expected reply of the next ponder search is gone already: take back Black's move
    x.send("printFEN");
    const std::string fen = x.last("r");
    // Rank 3 holds the pawn of the move sent.
    const std::string rank3 = fen.substr(0, fen.find(' '));
    std::vector<std::string> ranks;
    std::istringstream in(rank3);
    for (std::string r; std::getline(in, r, '/');) ranks.push_back(r);
    ASSERT_EQ(ranks.size(), 8u);
    EXPECT_EQ(ranks[5], other == "a2a3" ? "P7" : "7P") << fen;
    EXPECT_EQ(x.quit(), 0);
}

}  // namespace

namespace {

TEST(Cecp, BookAtTheStart) {
    Xboard x(std::string("Book=1\nBookFile=") + VELMOR_TEST_DATA + "/book-games.bin\nLogLevel=0\n");
    x.send("new");
    x.send("go");
    auto lines = x.until("move ");
    EXPECT_EQ(lines.size(), 1u);  // no search: no thinking line
    EXPECT_TRUE(lines.back() == "move e2e4" || lines.back() == "move h2h4" || lines.back() == "move d2d4")
        << lines.back();
    // Debug depth below 1 is refused with a message.
    x.send("perft 0");
    EXPECT_EQ(x.last("Invalid depth"), "Invalid depth 0: the depth must be at least 1");
    EXPECT_EQ(x.quit(), 0);
}

// "option NAME=VALUE" sets an option by its name; a check is 1 or 0.
TEST(Cecp, OptionsByName) {
    Xboard x;
    x.send("protover 2");
    x.until("feature done=1");
    x.send("option Hash=64");
    x.send("option Threads=2");
    x.send("option Ponder=1");
    x.send("option NoSuchOption=3");
    x.send("option Hash");  // a spin needs its value
    x.send("option Clear Hash");
    x.sync();
    EXPECT_EQ(x.quit(), 0);
    const std::string log = x.log();
    EXPECT_NE(log.find("INFO main hash table size : 64 Mb"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO Using 2 threads"), std::string::npos) << log;
}

}  // namespace
