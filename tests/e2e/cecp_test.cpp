// xboard (CECP) dialogues with the real executable.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/castling_table.h"
#include "support/process.h"

using TestSupport::ChildProcess;
using TestSupport::TempDir;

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
    // Whether a line matching re comes within ms: a running search shows
    // itself by its next line however loaded the machine is.
    bool comes(const std::regex& re, int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            const auto line = child->readLine(std::max(1, left));
            if (!line) return false;
            if (std::regex_match(*line, re)) return true;
        }
        return false;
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

// The features, none of which a front end refuses (python-chess answers
// "rejected" to sigterm=0, reuse=0 and san=1, and logs a warning for each).
TEST(Cecp, Features) {
    Xboard x;
    x.send("protover 2");
    auto lines = x.until("feature done=1");
    EXPECT_EQ(lines, (std::vector<std::string>{"feature myname=\"Velmor 3.1.0\"",
                                               "feature setboard=1",
                                               "feature analyze=1",
                                               "feature ping=1",
                                               "feature draw=0",
                                               "feature sigint=0",
                                               "feature colors=0",
                                               "feature memory=1",
                                               "feature smp=1",
                                               "feature egt=\"syzygy\"",
                                               "feature variants=\"normal,fischerandom\"",
                                               "feature option=\"OwnBook -check 0\"",
                                               "feature option=\"Book -file \"",
                                               "feature option=\"Clear Hash -button\"",
                                               "feature option=\"UsePersonality -check 0\"",
                                               "feature option=\"PersonalityFile -file \"",
                                               "feature option=\"MultiPV -spin 1 1 32\"",
                                               "feature option=\"NullMovePruning -check 1\"",
                                               "feature option=\"LateMoveReduction -check 1\"",
                                               "feature option=\"SMPMode -combo *ybwc /// lazy\"",
                                               "feature option=\"UCI_LimitStrength -check 0\"",
                                               "feature option=\"UCI_Elo -spin 3200 1000 3200\"",
                                               "feature option=\"LimitStrengthMode -combo *speed /// nodes\"",
                                               "feature option=\"DrawScore -spin 0 -100 100\"",
                                               "feature option=\"SyzygyProbeDepth -spin 1 1 100\"",
                                               "feature option=\"Syzygy50MoveRule -check 1\"",
                                               "feature option=\"SyzygyProbeLimit -spin 6 0 6\"",
                                               "feature option=\"Move Overhead -spin 30 0 5000\"",
                                               "feature option=\"UseNNUE -check 1\"",
                                               "feature option=\"EvalFile -file <built-in>\"",
                                               "feature done=1"}));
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
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    x.send("undo");
    x.send("printFEN");
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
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
    // 20 seconds for 40 moves: a soft limit of the clock (less the default
    // move overhead of 30 ms) over 42 moves, a hard limit three times that.
    EXPECT_NE(log.find("search limits : time 1425 ms (soft 475 ms), depth 127, nodes none, mate 0, moves to go 40, "
                       "clock 20000 + 0 ms"),
              std::string::npos);
    // Whole-game control: the engine's clock is "time" (10 s), increment 1500 ms.
    EXPECT_NE(log.find("moves to go 0, clock 10000 + 1500 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("search limits : time 1000 ms, depth 127,"), std::string::npos);
    // "sd" comes beside "st": both apply.
    EXPECT_NE(log.find("search limits : time 1000 ms, depth 1,"), std::string::npos);
    EXPECT_NE(log.find("clock 7000 + 700 ms"), std::string::npos);  // 0.7 s
}

// "new" starts the time control again but keeps it until the GUI sends
// another: a time per move, or a clock with its moves per control, back
// at its base (it used to fall back to five seconds a move). It removes a
// depth limit, as the protocol says.
TEST(Cecp, NewKeepsTheTimeControl) {
    Xboard x;
    const struct {
        std::vector<std::string> before;  // sent before "new"
        const char* limits;               // the search after "new" and a move
    } cases[] = {
        {{"st 1"}, "search limits : time 1000 ms, depth 127, nodes none, mate 0, moves to go 30, clock none"},
        {{"st 0.5", "sd 3"}, "search limits : time 500 ms, depth 127,"},
        {{"level 40 0:20 0", "time 500", "otim 700"}, "moves to go 40, clock 20000 + 0 ms"},
        {{"level 0 1:30 2", "time 100", "otim 100"}, "moves to go 0, clock 90000 + 2000 ms"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.front());
        x.send("new");
        for (const std::string& line : c.before) x.send(line);
        x.sync(++round);
        const size_t seen = x.log().size();
        x.send("new");
        x.send("d2d4");
        x.until("move ");
        x.sync(++round);
        const std::string log = x.log().substr(seen);
        EXPECT_NE(log.find(c.limits), std::string::npos) << log;
    }
    EXPECT_EQ(x.quit(), 0);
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
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    x.send("nopost");
    x.send("sd 4");
    x.send("go");
    lines = x.until("move ");
    EXPECT_EQ(count(lines, thinking), 0);
    EXPECT_EQ(x.quit(), 0);
}

// "easy" and "hard" switch pondering only: a search on the engine's own
// clock goes on to its move ("easy" used to stop it and throw its result
// away, so that no move ever came), and a ponder search ends with its
// expected move taken back.
TEST(Cecp, EasyDuringTheEnginesSearchLetsItMove) {
    Xboard x;
    x.send("new");
    x.send("st 1");
    x.send("e2e4");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.send("easy");
    EXPECT_TRUE(std::regex_match(x.last("move ", 5000), moveLine));
    // No ponder search follows: nothing more comes.
    EXPECT_EQ(count(x.sync(1), std::regex("Hint: .*")), 0);

    x.send("new");
    x.send("hard");
    x.send("st 1");
    x.send("e2e4");
    x.send("hard");  // during the engine's own search as well
    auto lines = x.until("Hint: ", 5000);
    ASSERT_TRUE(std::regex_match(lines[lines.size() - 2], moveLine)) << lines[lines.size() - 2];
    const std::string reply = lines[lines.size() - 2].substr(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.send("easy");  // ends the ponder search
    x.sync(2);
    x.send("printFEN");
    const std::string fen = x.last("r");
    EXPECT_NE(fen.find(" w KQkq"), std::string::npos) << fen << ": the expected reply stays taken back";
    EXPECT_EQ(x.quit(), 0);
}

// An illegal move during an analysis is refused and the analysis goes on
// with the position unchanged (it used to end the analysis); likewise
// while the engine thinks on its own clock.
TEST(Cecp, IllegalMoveDuringAnAnalysisLeavesItRunning) {
    Xboard x;
    x.send("new");
    x.send("force");
    x.send("e2e4");
    x.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.send("e2e4");  // White's pawn has moved, and Black is to move
    EXPECT_EQ(x.last("Illegal move"), "Illegal move: e2e4");
    x.sync(1);
    EXPECT_TRUE(x.comes(thinking)) << "the analysis goes on";
    x.send("e7e5");  // a legal move is analysed as before
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.send("exit");
    x.sync(3);
    x.send("printFEN");
    EXPECT_EQ(x.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");

    x.send("new");
    x.send("st 1");
    x.send("e2e4");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.send("a7a4");  // refused, and the engine's move still comes
    EXPECT_EQ(x.last("Illegal move"), "Illegal move: a7a4");
    EXPECT_TRUE(std::regex_match(x.last("move ", 5000), moveLine));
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

// A check is 1 or 0 the xboard way, and true or false in any case; any
// other value is refused with xboard's error line and changes nothing
// (every value but 1 and true used to switch it off).
TEST(Cecp, CheckValuesAndRefusedValues) {
    Xboard x("LogLevel=0\n");
    x.send("protover 2");
    x.until("feature done=1");
    x.send("new");
    x.send("force");
    auto networkInPlay = [&] {
        x.send("eval");
        const bool inPlay = x.last("network eval = ").find("(in play)") != std::string::npos;
        x.until("wdl = ");
        return inPlay;
    };
    const struct {
        const char* value;
        bool network;      // UseNNUE afterwards
        const char* said;  // the error line, or nothing
    } cases[] = {
        {"0", false, ""},
        {"TRUE", true, ""},
        {"false", false, ""},
        {"yes", false, "Error (option UseNNUE takes true or false, not 'yes'): option UseNNUE=yes"},
        {"1", true, ""},
        {"2", true, "Error (option UseNNUE takes true or false, not '2'): option UseNNUE=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        x.send(std::string("option UseNNUE=") + c.value);
        const auto lines = x.sync();
        const std::vector<std::string> expected =
            *c.said ? std::vector<std::string>{c.said, "pong 99"} : std::vector<std::string>{"pong 99"};
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(networkInPlay(), c.network);
    }
    x.send("memory lots");
    EXPECT_EQ(x.last("Error"), "Error (option Hash takes a whole number (1 to 65536), not 'lots'): memory lots");
    x.send("option SMPMode=fast");
    EXPECT_EQ(x.last("Error"), "Error (option SMPMode takes one of ybwc, lazy, not 'fast'): option SMPMode=fast");
    EXPECT_EQ(x.quit(), 0);
}

// Leaving an analysis restores the time control in force before it; a
// "move" is always a move played on the engine's board.
TEST(Cecp, AnalysisLeavesTheTimeControlAlone) {
    Xboard x;
    x.send("protover 2");
    x.until("feature done=1");
    x.send("new");
    x.send("st 1");
    x.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.send("exit");
    x.send("force");
    x.send("e2e4");
    const auto start = std::chrono::steady_clock::now();
    x.send("go");
    const std::string move = x.last("move ", 4000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 2500) << "st 1 asks for a move a second";
    ASSERT_TRUE(std::regex_match(move, moveLine)) << move;
    x.send("printFEN");
    const std::string fen = x.last("r");
    EXPECT_NE(fen.find(" w KQkq "), std::string::npos) << fen;  // Black's move was played: White to move
    x.send("?");  // nothing is searching: nothing to send
    EXPECT_EQ(count(x.sync(3), moveLine), 0);
    EXPECT_EQ(x.quit(), 0);
}

// During an analysis undo, remove, setboard and new restart it on the new
// position, as a move does.
TEST(Cecp, AnalysisFollowsThePosition) {
    Xboard x;
    x.send("new");
    x.send("force");
    x.send("e2e4");
    x.send("e7e5");
    x.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto thinkingAfter = [&](const std::string& command) {
        x.send(command);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> lines;
        for (const auto& l : x.sync()) {
            if (std::regex_match(l, thinking)) lines.push_back(l);
        }
        return lines;
    };
    // The first move of a line shows whose turn it is: White's moves start on
    // ranks 1 or 2 here, Black's on ranks 7 or 8.
    auto firstMoveRank = [](const std::string& l) {
        std::istringstream in(l);
        std::string word;
        for (int i = 0; i < 5; i++) in >> word;
        return word.size() >= 2 ? word[1] : '?';
    };
    // Each command hands the move to the other side, so a line left over
    // from before it would show the wrong side.
    for (const auto& [command, ranks] : std::vector<std::pair<std::string, std::string>>{
             {"undo", "78"}, {"remove", "12"}, {"setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "78"}, {"new", "12"}}) {
        const auto lines = thinkingAfter(command);
        ASSERT_FALSE(lines.empty()) << command;
        EXPECT_NE(std::string(ranks).find(firstMoveRank(lines.back())), std::string::npos)
            << command << ": " << lines.back();
    }
    x.send("exit");
    EXPECT_EQ(count(x.sync(4), moveLine), 0);
    EXPECT_EQ(x.quit(), 0);
}

// A move played at once on a ponder hit (the ponder search had reached its
// depth and waited) comes with the last thinking line of that search, so
// that the GUI records its score and depth (it came without any).
TEST(Cecp, MovePlayedAtOnceOnAPonderHitHasItsThinkingLine) {
    Xboard x;
    x.send("new");
    x.send("hard");
    x.send("sd 5");
    x.send("st 10");
    for (const char* reply : {"e2e4", "", ""}) {
        if (*reply) x.send(reply);
        auto lines = x.until("Hint: ");
        const std::string hint = lines.back().substr(6);
        // The ponder search reaches depth 5 and waits for the GUI.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        std::string pondered;
        for (const auto& l : x.sync()) {
            if (std::regex_match(l, thinking)) pondered = l;
        }
        ASSERT_EQ(pondered.substr(0, 2), "5 ") << pondered;
        x.send(hint);
        lines = x.until("move ");
        ASSERT_GE(lines.size(), 2u) << "no thinking line with the move";
        EXPECT_EQ(lines[lines.size() - 2], pondered);
        // The line is the one of the move played.
        std::istringstream words(pondered);
        std::string word;
        for (int i = 0; i < 5; i++) words >> word;
        EXPECT_EQ("move " + word, lines.back());
    }
    EXPECT_EQ(x.quit(), 0);
}

// A ponder hit is a whole move: an underpromotion against the expected
// queen is a miss, and the engine goes on with the knight on the board.
TEST(Cecp, PonderHitComparesWholeMoves) {
    Xboard x;
    x.send("new");
    x.send("hard");
    x.send("force");
    x.send("setboard 7k/8/8/8/8/P7/4p3/K7 w - - 0 1");
    x.send("sd 4");
    x.send("go");
    const auto lines = x.until("Hint: ");
    const std::string hint = lines.back().substr(6);
    ASSERT_TRUE(std::regex_match(hint, std::regex("e2e1[qrbn]"))) << hint;
    const std::string reply = hint == "e2e1n" ? "e2e1q" : "e2e1n";
    x.send(reply);
    x.until("move ");
    x.send("force");
    x.send("printFEN");
    const std::string fen = x.last("7k");
    const std::string rank1 = fen.substr(fen.rfind('/') + 1, fen.find(' ') - fen.rfind('/') - 1);
    EXPECT_NE(rank1.find(reply.back()), std::string::npos) << fen;
    EXPECT_EQ(x.quit(), 0);
}

// Fractions of a second for a move, and for the base and increment of a
// time control.
TEST(Cecp, FractionalTimes) {
    Xboard x;
    x.send("new");
    x.send("st 0.05");
    const auto start = std::chrono::steady_clock::now();
    x.send("e2e4");
    x.until("move ");
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1500);
    x.send("level 40 0:05.5 0.25");
    x.send("d2d4");
    x.until("move ");
    EXPECT_EQ(x.quit(), 0);
    const std::string log = x.log();
    EXPECT_NE(log.find("search limits : time 50 ms, depth 127, nodes none, mate 0, moves to go 30, clock none"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("clock 5500 + 250 ms"), std::string::npos) << log;
}

// Asked to move when the game is over, the engine says how it ended.
TEST(Cecp, ResultWhenTheGameIsOver) {
    const struct {
        std::vector<std::string> setup;
        const char* result;
    } cases[] = {
        {{"setboard 7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1"}, "0-1 {Black mates}"},
        {{"setboard 6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1"}, "1-0 {White mates}"},
        {{"setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}, "1/2-1/2 {Stalemate}"},
        {{"setboard 8/8/4k3/8/8/4K3/8/8 w - - 0 1"}, "1/2-1/2 {Insufficient material}"},
        {{"setboard 7k/8/8/8/8/8/8/KR6 w - - 100 80"}, "1/2-1/2 {50 move rule}"},
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, "1/2-1/2 {3-fold repetition}"},
    };
    Xboard x;
    for (const auto& c : cases) {
        x.send("new");
        x.send("force");
        for (const auto& line : c.setup) x.send(line);
        x.send("go");
        EXPECT_EQ(x.last(std::string(1, c.result[0])), c.result) << c.setup[0];
        EXPECT_EQ(count(x.sync(), moveLine), 0) << c.setup[0];
    }
    EXPECT_EQ(x.quit(), 0);
}

// A ponder hit into a position where the engine has no move ends the game
// as asking it to move there does: with the result (it used to send
// nothing, and the GUI waited for a move). The root without a move shows
// no thinking line.
TEST(Cecp, PonderHitIntoTheEndOfTheGameSendsTheResult) {
    Xboard x;
    x.send("new");
    x.send("hard");
    x.send("force");
    // Black's one move, Kg8, lets Ra8 mate.
    x.send("setboard 7k/8/6K1/8/8/8/8/R7 b - - 0 1");
    x.send("sd 4");
    x.send("go");
    auto lines = x.until("Hint: ");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "move h8g8");
    ASSERT_EQ(lines.back(), "Hint: a1a8");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.send("a1a8");
    lines = x.until("1-0", 5000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1-0 {White mates}");
    EXPECT_EQ(count(lines, thinking), 0);
    EXPECT_EQ(count(x.sync(), moveLine), 0);
    EXPECT_EQ(x.quit(), 0);
}

// The Chess960 flag may change while the thinking output reads it (a data
// race the thread checker would report).
TEST(Cecp, VariantDuringAnalysis) {
    Xboard x;
    x.send("new");
    x.send("analyze");
    for (int i = 0; i < 50; i++) {
        x.send(i % 2 ? "variant normal" : "variant fischerandom");
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    x.send("exit");
    x.sync();
    EXPECT_EQ(x.quit(), 0);
}

// The set-up commands of xboard: table size, threads and tablebase folder;
// during a search they wait for its end.
TEST(Cecp, MemoryCoresAndTablebases) {
    Xboard x;
    x.send("memory 64");
    x.send("cores 2");
    x.send("egtpath syzygy " + std::string(VELMOR_TEST_DATA) + "/syzygy");
    x.send("egtpath nalimov /elsewhere");
    x.send("new");
    x.sync(1);
    std::string log = x.log();
    EXPECT_NE(log.find("INFO main hash table size : 64 Mb"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO Using 2 threads"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO Found 9 tablebases"), std::string::npos) << log;
    EXPECT_EQ(log.find("elsewhere", log.find("GUI << egtpath nalimov")), std::string::npos) << log;
    x.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.send("memory 8");
    x.send("option MultiPV=3");
    x.sync(2);
    EXPECT_EQ(x.log().find("INFO main hash table size : 8 Mb"), std::string::npos);  // not under the analysis
    x.send("exit");
    x.sync(3);
    EXPECT_NE(x.log().find("INFO main hash table size : 8 Mb"), std::string::npos);
    EXPECT_EQ(x.quit(), 0);
}

// Mates in thinking output the way xboard shows them (100000 + N), found by
// a real search.
TEST(Cecp, MateScoresForXboard) {
    Xboard x;
    x.send("new");
    x.send("force");
    x.send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    x.send("sd 4");
    x.send("go");
    const auto lines = x.until("move ");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex(R"(4 100001 \d+ \d+ a1a8)")))
        << lines[lines.size() - 2];
    EXPECT_EQ(x.quit(), 0);
}

// A FEN of four fields is a whole position; a refused one is said and the
// board stays as it was.
TEST(Cecp, SetboardTakesFourFieldsAndSaysWhatItRefuses) {
    Xboard x;
    x.send("protover 2");
    x.until("feature done=1");
    x.send("new");
    x.send("force");
    x.send("e2e4");
    x.send("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    x.send("b2b4");
    x.send("printFEN");
    auto lines = x.sync(1);
    EXPECT_EQ(count(lines, std::regex("Illegal move.*")), 0);
    EXPECT_EQ(lines[lines.size() - 2], "rnbqkbnr/pppppppp/8/8/1P6/8/P1PPPPPP/RNBQKBNR b KQkq - 0 1");
    for (const char* fen : {"8/8/8/4k3/8/8/3KQ3/8 w - - 0 1", "4k3/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w K - 0 1",
                            "", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 junk"}) {
        x.send(std::string("setboard ") + fen);
        x.send("printFEN");
        lines = x.sync(2);
        ASSERT_EQ(lines.size(), 3u) << fen;
        EXPECT_EQ(lines[0], "tellusererror Illegal position") << fen;
        EXPECT_EQ(lines[1], "rnbqkbnr/pppppppp/8/8/1P6/8/P1PPPPPP/RNBQKBNR b KQkq - 0 1") << fen;
    }
    // The engine moves in the position it was given.
    x.send("setboard 4k3/8/8/8/8/8/8/4K2R w K -");
    x.send("st 0.1");
    x.send("go");
    // Only the king and the rook can move.
    const std::string move = x.last("move ");
    EXPECT_TRUE(std::regex_match(move, std::regex("move (e1|h1)[a-h][1-8]"))) << move;
    EXPECT_EQ(x.quit(), 0);
}

// setboard reads K/Q as the outermost rook of the wing and a file letter as
// the rook of that file, in both variants: the castling that the rook on c8
// blocks is refused, and the FEN written back names the rook that castles.
TEST(Cecp, CastlingRookNamedByTheFen) {
    Xboard x("LogLevel=0\n");
    x.send("protover 2");
    x.until("feature done=1");
    for (const char* variant : {"normal", "fischerandom"}) {
        SCOPED_TRACE(variant);
        x.send("new");
        x.send(std::string("variant ") + variant);
        x.send("force");
        for (const char* move : {"e8c8", "e8a8"}) {
            x.send("setboard r1r1k3/8/8/8/8/8/8/4K3 b q -");
            x.send(move);
            x.send("printFEN");
            const auto lines = x.sync(1);
            EXPECT_EQ(count(lines, std::regex(std::string("Illegal move: ") + move)), 1) << move;
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2], "r1r1k3/8/8/8/8/8/8/4K3 b q - 0 1") << move;
        }
        x.send("sd 1");
        x.send("go");
        const std::string move = x.last("move ");
        EXPECT_TRUE(std::regex_match(move, moveLine)) << move;
        EXPECT_FALSE(std::regex_match(move, std::regex("move e8[ac]8"))) << move;
    }
    // Shredder letters: F names the inner rook, which castles (e1g1 in
    // standard notation); H names the outer one, written back as K.
    x.send("new");
    x.send("force");
    const struct {
        const char* setup;
        const char* move;
        const char* fen;
    } cases[] = {
        {"setboard 4k3/8/8/8/8/8/8/4KR1R w F -", nullptr, "4k3/8/8/8/8/8/8/4KR1R w F - 0 1"},
        {"setboard 4k3/8/8/8/8/8/8/4KR1R w F -", "e1g1", "4k3/8/8/8/8/8/8/5RKR b - - 1 1"},
        {"setboard 4k3/8/8/8/8/8/8/4KR1R w H -", nullptr, "4k3/8/8/8/8/8/8/4KR1R w K - 0 1"},
        {"setboard 4k3/8/8/8/8/8/8/4KR1R w K -", "h1h2", "4k3/8/8/8/8/8/7R/4KR2 b - - 1 1"},
        {"setboard 4k3/8/8/8/8/8/8/4KR1R w K -", "f1f2", "4k3/8/8/8/8/8/5R2/4K2R b K - 1 1"},
    };
    for (const auto& c : cases) {
        x.send(c.setup);
        if (c.move) x.send(c.move);
        x.send("printFEN");
        const auto lines = x.sync(2);
        EXPECT_EQ(count(lines, std::regex("Illegal move.*")), 0) << c.setup;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.fen) << c.setup;
    }
    EXPECT_EQ(x.quit(), 0);
}

// "sd" limits the depth beside "st" or "level", never instead of them.
TEST(Cecp, DepthLimitBesideTheTimeControl) {
    Xboard x;
    x.send("new");
    x.send("force");
    x.send("setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    x.send("level 0 0:01 0");
    x.send("sd 30");
    x.send("time 100");
    x.send("otim 100");
    auto start = std::chrono::steady_clock::now();
    x.send("go");
    x.until("move ");
    // One second on the clock: it moves long before the 30 plies.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000);
    x.send("force");
    x.send("setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    x.send("st 30");
    x.send("sd 3");
    x.send("go");
    const auto lines = x.until("move ");
    for (const auto& l : lines) {
        if (std::regex_match(l, thinking)) {
            EXPECT_LE(std::stoi(l), 3) << l;
        }
    }
    EXPECT_EQ(x.quit(), 0);
    const std::string log = x.log();
    EXPECT_NE(log.find("search limits : time 3"), std::string::npos) << log;  // the clock's share
    EXPECT_NE(log.find(", depth 30, nodes none"), std::string::npos) << log;
    EXPECT_NE(log.find("search limits : time 30000 ms, depth 3,"), std::string::npos) << log;
}

// Analysing, a new game, a move, leaving the analysis and a new board: each
// command sees the board the ones before it made.
TEST(Cecp, AnalysisThenNewMoveExitAndSetboard) {
    Xboard x;
    x.send("protover 2");
    x.until("feature done=1");
    x.send("st 0.1");
    x.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    x.send("analyze");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.send("new");
    x.send("e2e4");
    x.send("printFEN");
    auto lines = x.sync(1);
    EXPECT_EQ(lines[lines.size() - 2], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(count(lines, moveLine), 0);
    x.send("exit");
    x.send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - -");
    x.send("printFEN");
    lines = x.sync(2);
    EXPECT_EQ(lines[lines.size() - 2], "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    EXPECT_EQ(count(lines, moveLine), 0);
    x.send("go");
    const std::string move = x.last("move ");
    EXPECT_TRUE(std::regex_match(move, std::regex("move e8[a-h][1-8]"))) << move;
    EXPECT_EQ(x.quit(), 0);
}

// An option changed during a search counts for the command that ends it.
TEST(Cecp, DebugCommandsSeeOptionsChangedDuringASearch) {
    Xboard x;
    x.dir.write("p.txt", "PawnValue=500\nPawnValueEnd=500\n");
    x.send("new");
    x.send("force");
    x.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    x.send("eval");
    const std::string plain = x.last("eval = ");
    x.send("analyze");
    x.send("option PersonalityFile=p.txt");
    x.send("option UsePersonality=1");
    x.send("eval");
    EXPECT_NE(x.last("eval = "), plain);
    EXPECT_EQ(x.quit(), 0);
}

// printFEN writes the game's full-move number through setboard, moves,
// the engine's own move, undo and remove.
TEST(Cecp, PrintFenKeepsTheFullMoveNumber) {
    Xboard x("LogLevel=0\n");
    x.send("protover 2");
    x.until("feature done=1");
    x.send("new");
    x.send("force");
    const auto fen = [&](int n) {
        x.send("printFEN");
        const auto lines = x.sync(n);
        return lines.size() < 2 ? std::string() : lines[lines.size() - 2];
    };
    x.send("g2g3");
    x.send("a7a6");
    x.send("f1h3");
    EXPECT_EQ(fen(1), "rnbqkbnr/1ppppppp/p7/8/8/6PB/PPPPPP1P/RNBQK1NR b KQkq - 1 2");
    x.send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 5 41");
    x.send("e8d8");
    EXPECT_EQ(fen(2), "3k4/8/8/8/8/8/4P3/4K3 w - - 6 42");
    x.send("sd 1");
    x.send("go");
    x.until("move ");
    x.send("force");
    // The last field of a FEN.
    const auto number = [](const std::string& text) { return text.substr(text.rfind(' ') + 1); };
    std::string after = fen(3);
    EXPECT_EQ(number(after), "42") << after;  // White's move: Black is to move in move 42
    x.send("d8e8");
    after = fen(4);
    EXPECT_EQ(number(after), "43") << after;
    x.send("remove");
    after = fen(5);
    EXPECT_EQ(after, "3k4/8/8/8/8/8/4P3/4K3 w - - 6 42");
    x.send("undo");
    EXPECT_EQ(fen(6), "4k3/8/8/8/8/8/4P3/4K3 b - - 5 41");
    x.send("setboard 4k3/8/8/8/8/8/4P3/4K3 w - -");
    EXPECT_EQ(fen(7), "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    EXPECT_EQ(x.quit(), 0);
}

// Moves in standard notation (the normal variant) from positions with
// Chess960 castling rights, as the table of tests/data gives them: xboard
// reads them as UCI does. The engine's own move in the position reached is
// a move its board takes.
TEST(Cecp, StandardNotationWithChess960Rights) {
    Xboard x;
    x.send("protover 2");
    x.until("feature done=1");
    int pings = 0;
    for (const TestSupport::StandardCastlingCase& c : TestSupport::readStandardCastlingTable()) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.fen + " moves " + c.moves);
        x.send("new");
        x.send("force");
        x.send("setboard " + c.fen);
        std::istringstream moves(c.moves);
        for (std::string move; moves >> move;) x.send(move);
        x.send("printFEN");
        const auto lines = x.sync(++pings);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(count(lines, std::regex("Illegal move: .*")), c.refused() ? 1 : 0);
        if (c.refused()) {
            EXPECT_EQ(count(lines, std::regex("Illegal move: " + c.lastMove())), 1);
            continue;
        }
        EXPECT_EQ(lines[lines.size() - 2], c.after);
        // The engine's own move, taken back and sent to it again, is read
        // as the move it played.
        x.send("sd 2");
        x.send("go");
        const std::string move = x.last("move ").substr(5);
        x.send("printFEN");
        const auto played = x.sync(++pings);
        ASSERT_GE(played.size(), 2u);
        x.send("force");
        x.send("undo");
        x.send(move);
        x.send("printFEN");
        const auto again = x.sync(++pings);
        EXPECT_EQ(count(again, std::regex("Illegal move.*")), 0) << move;
        ASSERT_GE(again.size(), 2u);
        EXPECT_EQ(again[again.size() - 2], played[played.size() - 2]) << move;
    }
    EXPECT_EQ(x.quit(), 0);
}

}  // namespace
