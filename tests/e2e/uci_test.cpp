// UCI dialogues with the real executable.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <tuple>

#include "eval/wdl_model.h"
#include "support/castling_table.h"
#include "support/process.h"

using TestSupport::ChildProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;

// An engine started in a fresh directory and switched to UCI.
struct Uci {
    explicit Uci(const std::string& ini = "") {
        if (!ini.empty()) dir.write("velmor.ini", ini);
        child = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, dir.path());
        child->writeLine("uci");
        auto ok = child->waitFor("uciok", 20000, &greeting);
        EXPECT_TRUE(ok.has_value());
    }
    void send(const std::string& line) { child->writeLine(line); }
    // Lines until one starting with prefix (included).
    std::vector<std::string> until(const std::string& prefix, int ms = 20000) {
        std::vector<std::string> seen;
        auto line = child->waitFor(prefix, ms, &seen);
        EXPECT_TRUE(line.has_value()) << "no line starting with '" << prefix << "'";
        return seen;
    }
    std::string last(const std::string& prefix, int ms = 20000) {
        auto seen = until(prefix, ms);
        return seen.empty() ? "" : seen.back();
    }
    int quit() {
        send("quit");
        return child->finish(20000);
    }
    TempDir dir;
    std::unique_ptr<ChildProcess> child;
    std::vector<std::string> greeting;
};

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

TEST(Uci, IdentificationAndOptions) {
    Uci uci;
    const std::vector<std::string> expected = {
        "Velmor 3.1.0 by the Velmor developers",
        "id name Velmor 3.1.0",
        "id author the Velmor developers",
        "option name Hash type spin default 32 min 1 max 65536",
        "option name Ponder type check default false",
        "option name OwnBook type check default false",
        "option name Book type string default ",
        "option name Clear Hash type button",
        "option name UsePersonality type check default false",
        "option name PersonalityFile type string default ",
        "option name UCI_Chess960 type check default false",
        "option name MultiPV type spin default 1 min 1 max 32",
        "option name NullMovePruning type check default true",
        "option name LateMoveReduction type check default true",
        "option name Threads type spin default 1 min 1 max 256",
        "option name SMPMode type combo default ybwc var ybwc var lazy",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 3200 min 1000 max 3200",
        "option name LimitStrengthMode type combo default speed var speed var nodes",
        "option name SoftNodes type check default false",
                                    "option name UCI_ShowWDL type check default false",
        "option name DrawScore type spin default 0 min -100 max 100",
        "option name SyzygyPath type string default ",
        "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
        "option name Syzygy50MoveRule type check default true",
        "option name SyzygyProbeLimit type spin default 6 min 0 max 6",
        "option name Move Overhead type spin default 30 min 0 max 5000",
        "option name UseNNUE type check default true",
        "option name EvalFile type string default <built-in>",
        "uciok",
    };
    EXPECT_EQ(uci.greeting, expected);
    EXPECT_EQ(uci.quit(), 0);
}

TEST(Uci, OptionDefaultsFollowTheSettingsFile) {
    Uci uci("Hash=64\nMaxThreads=2\nSMPMode=lazy\nUCILimitMode=1\nUseStrength=1\nStrengthELO=2000\n"
            "Syzygy50MoveRule=2\nDrawScore=-15\nLogLevel=0\n");
    auto has = [&](const std::string& line) {
        return std::find(uci.greeting.begin(), uci.greeting.end(), line) != uci.greeting.end();
    };
    EXPECT_TRUE(has("option name Hash type spin default 64 min 1 max 65536"));
    EXPECT_TRUE(has("option name Threads type spin default 2 min 1 max 256"));
    EXPECT_TRUE(has("option name SMPMode type combo default lazy var ybwc var lazy"));
    EXPECT_TRUE(has("option name LimitStrengthMode type combo default nodes var speed var nodes"));
    EXPECT_TRUE(has("option name UCI_LimitStrength type check default true"));
    EXPECT_TRUE(has("option name UCI_Elo type spin default 2000 min 1000 max 3200"));
    EXPECT_TRUE(has("option name Syzygy50MoveRule type check default false"));
    EXPECT_TRUE(has("option name DrawScore type spin default -15 min -100 max 100"));
    // A key the file does not hold keeps its built-in default.
    EXPECT_TRUE(has("option name SyzygyPath type string default "));
    EXPECT_TRUE(has("option name SyzygyProbeLimit type spin default 6 min 0 max 6"));
    EXPECT_EQ(uci.quit(), 0);
}

// A settings file with one key (the tablebase folder) changes that option
// alone: the table stays at 32 MB and the log on (the file used to drop the
// table to 1 MB and switch the log off).
TEST(Uci, OneKeyInTheSettingsFileLeavesTheOthersAlone) {
    const std::string tables = std::string(VELMOR_TEST_DATA) + "/syzygy";
    Uci plain;
    Uci uci("SyzygyPath=" + tables + "\n");
    ASSERT_EQ(plain.greeting.size(), uci.greeting.size());
    for (size_t i = 0; i < plain.greeting.size(); i++) {
        if (plain.greeting[i].rfind("option name SyzygyPath ", 0) == 0)
            EXPECT_EQ(uci.greeting[i], "option name SyzygyPath type string default " + tables);
        else
            EXPECT_EQ(uci.greeting[i], plain.greeting[i]);
    }
    EXPECT_EQ(plain.quit(), 0);
    EXPECT_EQ(uci.quit(), 0);
    const std::string log = uci.dir.read("logfile.txt");
    EXPECT_NE(log.find("INFO main hash table size : 32 Mb"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO Found 9 tablebases"), std::string::npos) << log;
}

TEST(Uci, PositionsMovesAndErrors) {
    Uci uci;
    uci.send("position startpos moves e2e4 e7e5");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    // An illegal move refuses the whole position: the engine keeps the one it had.
    uci.send("position startpos moves d2d4 e7e5 e1e3 d7d5");
    EXPECT_EQ(uci.last("info string"), "info string Illegal move: e1e3 after d2d4 e7e5; position refused");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("rnbqkbnr"), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    // A FEN whose last word is "moves" plays nothing.
    uci.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("4k3"), "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    uci.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("8/3k4"), "8/3k4/8/8/4P3/8/8/4K3 w - - 1 2");
    // A rejected FEN leaves the previous position in place.
    uci.send("position fen 4k3/8/8/8 w - - 0 1 moves e2e4");
    EXPECT_EQ(uci.last("info string"), "info string Bad FEN string ! 4k3/8/8/8 w - - 0 1: only 4 ranks; position refused");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("8/3k4"), "8/3k4/8/8/4P3/8/8/4K3 w - - 1 2");
    uci.send("position startpos");
    // Junk numbers are named and ignored, and the engine keeps answering: a
    // go left without limits searches until stopped.
    uci.send("go depth x");
    EXPECT_EQ(uci.last("info string"), "info string go: depth needs a number, not 'x'; ignored");
    uci.send("stop");
    uci.last("bestmove");
    // A value an option does not take is named, and the option stays.
    uci.send("setoption name Hash value lots");
    EXPECT_EQ(uci.last("info string"), "info string option Hash takes a whole number (1 to 65536), not 'lots'; unchanged");
    uci.send("setoption name MultiPV value 2x");
    EXPECT_EQ(uci.last("info string"), "info string option MultiPV takes a whole number (1 to 32), not '2x'; unchanged");
    uci.send("setoption name SMPMode value fast");
    EXPECT_EQ(uci.last("info string"), "info string option SMPMode takes one of ybwc, lazy, not 'fast'; unchanged");
    uci.send("perft abc");
    uci.send("printHashKey");
    EXPECT_TRUE(std::regex_match(uci.last(""), std::regex("[0-9a-f]{16}")));
    uci.send("isready");
    uci.last("readyok");
    EXPECT_EQ(uci.quit(), 0);
}

// Every answer comes after a line with a score, even when the search ends
// before its first iteration (a node limit of one node), in both parallel
// modes: front ends and tournament managers show and adjudicate by it.
TEST(Uci, EveryAnswerFollowsAScore) {
    for (const char* mode : {"ybwc", "lazy"}) {
        Uci uci;
        uci.send(std::string("setoption name SMPMode value ") + mode);
        uci.send("setoption name Threads value 2");
        for (const char* go : {"go nodes 1", "go depth 1", "go nodes 50"}) {
            SCOPED_TRACE(std::string(mode) + ", " + go);
            uci.send("position startpos moves e2e4");
            uci.send(go);
            const auto lines = uci.until("bestmove");
            ASSERT_FALSE(lines.empty());
            bool scored = false;
            for (const std::string& line : lines)
                scored |= line.rfind("info", 0) == 0 && line.find(" score ") != std::string::npos;
            EXPECT_TRUE(scored) << lines.back();
        }
        EXPECT_EQ(uci.quit(), 0);
    }
}

TEST(Uci, SearchModes) {
    Uci uci;
    const std::regex info(R"(info depth \d+ seldepth \d+ score (cp -?\d+|mate -?\d+) (upperbound |lowerbound )?)"
                          R"(time \d+ nodes \d+ nps \d+ tbhits \d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");
    uci.send("position startpos");
    uci.send("go depth 5");
    auto lines = uci.until("bestmove");
    int depthLines = 0;
    for (const auto& l : lines) {
        if (l.rfind("info depth", 0) == 0 && l.find(" pv") != std::string::npos) {
            EXPECT_TRUE(std::regex_match(l, info)) << l;
            depthLines++;
        }
    }
    EXPECT_EQ(depthLines, 5);
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?")))
        << lines.back();

    uci.send("position startpos");
    uci.send("go nodes 3000");
    lines = uci.until("bestmove");
    uci.send("position startpos");
    auto start = std::chrono::steady_clock::now();
    uci.send("go movetime 300");
    uci.until("bestmove");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 280);
    EXPECT_LT(ms, 1500);

    // Clock: a second on the clock is not overrun.
    uci.send("position startpos moves e2e4");
    start = std::chrono::steady_clock::now();
    uci.send("go wtime 1000 btime 1000 winc 0 binc 0");
    uci.until("bestmove");
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000);

    // Infinite until "stop"; the game is not changed by the answer.
    uci.send("position startpos");
    uci.send("go infinite");
    uci.until("info depth 6");
    uci.send("isready");
    uci.until("readyok");
    uci.send("stop");
    uci.until("bestmove");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("rnbqkbnr"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(uci.quit(), 0);
}

TEST(Uci, PonderHitAndPonderMiss) {
    Uci uci;
    uci.send("setoption name Ponder value true");
    uci.send("position startpos moves e2e4 e7e5");
    uci.send("go ponder wtime 5000 btime 5000");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uci.send("isready");
    auto lines = uci.until("readyok");
    EXPECT_EQ(countPrefix(lines, "bestmove"), 0);  // pondering goes on
    uci.send("ponderhit");
    auto best = uci.last("bestmove", 10000);
    EXPECT_TRUE(std::regex_match(best, std::regex("bestmove \\S+ ponder \\S+"))) << best;

    // "stop" ends a ponder search (a ponder miss) with its answer.
    uci.send("position startpos moves e2e4 e7e5");
    uci.send("go ponder wtime 5000 btime 5000");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uci.send("stop");
    uci.last("bestmove");

    // Without the Ponder option a "go ponder" still gets one answer.
    uci.send("setoption name Ponder value false");
    uci.send("position startpos moves e2e4 e7e5");
    uci.send("go ponder depth 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uci.send("stop");
    best = uci.last("bestmove");
    EXPECT_EQ(best.find("ponder"), std::string::npos);
    uci.send("isready");
    lines = uci.until("readyok");
    EXPECT_EQ(countPrefix(lines, "bestmove"), 0);
    EXPECT_EQ(uci.quit(), 0);
}

// With Lazy SMP the move played may come from a helper: the last line shown
// is then the helper's, so that every answer has a score and the last line
// shown begins with the move played (before, a helper that ended a shallow
// search ahead of the main thread left the answer without any line, and a
// helper's move came with the main thread's line for another move).
TEST(Uci, LazySmpAnswersEndWithTheLineOfTheMovePlayed) {
    Uci uci("MaxThreads=2\nSMPMode=lazy\n");
    const char* positions[] = {
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3",
        "position fen r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    };
    for (int round = 0; round < 10; round++) {
        for (const char* position : positions) {
            uci.send(position);
            uci.send("go depth " + std::to_string(1 + round % 4));
            const auto lines = uci.until("bestmove");
            ASSERT_FALSE(lines.empty());
            std::string lastInfo;
            for (const auto& l : lines)
                if (l.rfind("info depth", 0) == 0 && l.find(" pv ") != std::string::npos) lastInfo = l;
            ASSERT_FALSE(lastInfo.empty()) << position << ": an answer without a line";
            const std::string best = lines.back().substr(9, lines.back().find(' ', 9) - 9);
            EXPECT_NE(lastInfo.find(" pv " + best), std::string::npos) << lastInfo << " / " << lines.back();
        }
    }
    EXPECT_EQ(uci.quit(), 0);
}

// The position stays as the last "position" command set it, whatever the
// searches in between: asked twice, the engine searches the same position
// twice (it used to play its own answer on its board, so that a second
// "go" searched the position after it). The same after a ponder search,
// its hit, a "stop" and an infinite search.
TEST(Uci, SearchesLeaveThePositionAsSent) {
    Uci uci;
    uci.send("setoption name Ponder value true");
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string afterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
    struct Case {
        const char* position;
        const char* go;
        const char* then;  // sent after a moment, or nothing
        const std::string& fen;
    };
    const Case cases[] = {
        {"position startpos", "go depth 5", "", start},
        {"position startpos", "go nodes 5000", "", start},
        {"position startpos moves e2e4 e7e5", "go ponder wtime 2000 btime 2000", "ponderhit", afterE4E5},
        {"position startpos moves e2e4 e7e5", "go ponder wtime 2000 btime 2000", "stop", afterE4E5},
        {"position startpos", "go infinite", "stop", start},
    };
    for (const Case& c : cases) {
        uci.send(c.position);
        std::vector<std::string> bestmoves;
        for (int ask = 0; ask < 2; ask++) {
            uci.send(c.go);
            if (*c.then) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                uci.send(c.then);
            }
            bestmoves.push_back(uci.last("bestmove"));
            uci.send("printFEN");
            EXPECT_EQ(uci.last(c.fen.substr(0, 8)), c.fen) << c.go << " (ask " << ask + 1 << ")";
        }
        // A White move both times from the start position: the second
        // search was not of the position after the first answer.
        if (c.fen == start) {
            for (const std::string& b : bestmoves)
                EXPECT_TRUE(std::regex_match(b, std::regex("bestmove [a-h][12][a-h][34].*"))) << b;
        }
    }
    EXPECT_EQ(uci.quit(), 0);
}

TEST(Uci, MultiPVAndMateScores) {
    Uci uci;
    uci.send("setoption name MultiPV value 3");
    uci.send("position startpos");
    uci.send("go depth 4");
    auto lines = uci.until("bestmove");
    for (int k = 1; k <= 3; k++) EXPECT_GT(countPrefix(lines, "info multipv " + std::to_string(k) + " depth 4"), 0);
    EXPECT_EQ(countPrefix(lines, "info multipv 4"), 0);

    // Two legal moves, three lines asked: two lines.
    uci.send("position fen 7k/8/8/8/8/8/r7/K7 w - - 0 1");
    uci.send("go depth 3");
    lines = uci.until("bestmove");
    EXPECT_GT(countPrefix(lines, "info multipv 2"), 0);
    EXPECT_EQ(countPrefix(lines, "info multipv 3"), 0);

    uci.send("setoption name MultiPV value 1");
    uci.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    uci.send("go depth 4");
    lines = uci.until("bestmove");
    EXPECT_NE(lines[lines.size() - 2].find(" score mate 1 "), std::string::npos) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back().substr(0, 13), "bestmove a1a8");
    uci.send("position fen 6k1/8/8/8/8/1r6/r7/7K w - - 0 1");
    uci.send("go depth 5");
    lines = uci.until("bestmove");
    EXPECT_NE(lines[lines.size() - 2].find(" score mate -1 "), std::string::npos) << lines[lines.size() - 2];

    // Checkmate and stalemate: the null move.
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "7k/5Q2/8/8/8/8/8/6K1 b - - 0 1"}) {
        uci.send(std::string("position fen ") + fen);
        uci.send("go movetime 100");
        EXPECT_EQ(uci.last("bestmove"), "bestmove 0000");
    }
    EXPECT_EQ(uci.quit(), 0);
}

// A root without a legal move has its score before the null move, as GUIs
// and clients (python-chess's analyse) expect: mate 0 when checkmated, 0
// when stalemated (the search used to answer "bestmove 0000" alone). An
// analysis shows it before it waits for "stop".
TEST(Uci, CheckmatedOrStalematedRootHasAScore) {
    Uci uci("LogLevel=0\n");
    const struct {
        const char* fen;
        const char* go;
        const char* then;  // sent once the score is in, or nothing
        const char* info;
    } cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "go depth 5", "",
         "info depth 0 score mate 0"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "go movetime 100", "", "info depth 0 score mate 0"},
        {"7k/5Q2/8/8/8/8/8/6K1 b - - 0 1", "go depth 5", "", "info depth 0 score cp 0"},
        {"7k/5Q2/8/8/8/8/8/6K1 b - - 0 1", "go infinite", "stop", "info depth 0 score cp 0"},
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "go ponder wtime 1000 btime 1000", "ponderhit",
         "info depth 0 score mate 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ", " + c.go);
        uci.send(std::string("position fen ") + c.fen);
        uci.send(c.go);
        if (*c.then) {
            EXPECT_EQ(uci.last("info"), c.info);
            uci.send(c.then);
        }
        const auto lines = uci.until("bestmove");
        ASSERT_GE(lines.size(), *c.then ? 1u : 2u);
        if (!*c.then) {
            EXPECT_EQ(lines[lines.size() - 2], c.info);
        }
        EXPECT_EQ(lines.back(), "bestmove 0000");
        EXPECT_EQ(countPrefix(lines, "info"), *c.then ? 0 : 1);
    }
    // With the chances asked for: certain.
    uci.send("setoption name UCI_ShowWDL value true");
    for (const auto& [fen, info] : {std::pair{"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "info depth 0 score mate 0 wdl 0 0 1000"},
                                    std::pair{"7k/5Q2/8/8/8/8/8/6K1 b - - 0 1", "info depth 0 score cp 0 wdl 0 1000 0"}}) {
        uci.send(std::string("position fen ") + fen);
        uci.send("go depth 3");
        const auto lines = uci.until("bestmove");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], info);
    }
    EXPECT_EQ(uci.quit(), 0);
}

TEST(Uci, OptionsAndStrength) {
    Uci uci("LogLevel=31\n");
    uci.send("setoption name Hash value 64");
    uci.send("setoption name Clear Hash");
    uci.send("setoption name Threads value 1");
    uci.send("setoption name UCI_LimitStrength value true");
    uci.send("setoption name LimitStrengthMode value nodes");
    uci.send("setoption name UCI_Elo value 1000");
    // The table is set up before the search starts (slow under the sanitizers).
    uci.send("isready");
    uci.until("readyok");
    uci.send("position startpos");
    uci.send("go infinite");
    // The node budget ends the searching of even an infinite search; its
    // answer still waits for "stop".
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uci.send("stop");
    auto lines = uci.until("bestmove", 10000);
    ASSERT_GE(lines.size(), 2u);
    std::smatch nodes;
    ASSERT_TRUE(std::regex_search(lines[lines.size() - 2], nodes, std::regex(" nodes (\\d+) ")))
        << lines[lines.size() - 2];
    EXPECT_LT(std::stoi(nodes[1]), 5000);
    uci.send("setoption name UCI_LimitStrength value false");
    uci.send("isready");
    uci.until("readyok");
    EXPECT_EQ(uci.quit(), 0);
    std::string log = uci.dir.read("logfile.txt");
    EXPECT_NE(log.find("INFO main hash table size : 64 Mb"), std::string::npos);
    EXPECT_NE(log.find("INFO set engine strength to 1000 ELO (1358 nodes)"), std::string::npos);
    EXPECT_NE(log.find("INFO set engine strength to maximum"), std::string::npos);
    EXPECT_EQ(log.find("Using 1 threads\n", log.find("GUI << setoption name Threads")), std::string::npos);
}

TEST(Uci, QuitDuringASearch) {
    Uci uci;
    uci.send("position startpos");
    uci.send("go infinite");
    uci.until("info depth 4");
    uci.send("quit");
    auto lines = std::vector<std::string>{};
    auto best = uci.child->waitFor("bestmove", 10000);
    EXPECT_TRUE(best.has_value());
    EXPECT_EQ(uci.child->finish(10000), 0);
}

// A value is the rest of the line, spaces included; unknown or malformed
// option lines change nothing.
TEST(Uci, OptionValuesKeepTheirSpaces) {
    Uci uci("LogLevel=0\n");
    std::filesystem::copy_file(std::string(VELMOR_TEST_DATA) + "/book-games.bin", uci.dir.file("my book.bin"));
    uci.send("setoption name Book value my book.bin");
    uci.send("setoption name OwnBook value true");
    uci.send("setoption name No Such Option value 3");
    uci.send("setoption name OwnBook");
    uci.send("position startpos");
    uci.send("showBookMoves");
    uci.send("isready");
    EXPECT_EQ(uci.until("readyok"), (std::vector<std::string>{"   e2-e4 =         5 (50.00 %)",
                                                              "   h2-h4 =         4 (40.00 %)",
                                                              "   d2-d4 =         1 (10.00 %)", "readyok"}));
    EXPECT_EQ(uci.quit(), 0);
}

// Every number is brought into the range its option line announces: a
// contempt of 32000 would make a dead draw look like a mate, and the most
// negative int cannot be negated.
TEST(Uci, OptionValuesStayInTheirRanges) {
    Uci uci("LogLevel=0\nHash=0\n");  // 0 lies outside 1..65536
    EXPECT_NE(std::find(uci.greeting.begin(), uci.greeting.end(),
                        "option name Hash type spin default 1 min 1 max 65536"),
              uci.greeting.end());
    for (const char* value : {"32000", "-2147483648"}) {
        uci.send(std::string("setoption name DrawScore value ") + value);
        uci.send("position fen 8/8/4k3/8/8/4K3/8/8 w - - 0 1");
        uci.send("go depth 3");
        const auto lines = uci.until("bestmove");
        ASSERT_GE(lines.size(), 2u);
        const std::string info = lines[lines.size() - 2];
        EXPECT_EQ(info.find("score mate"), std::string::npos) << info;
        // The contempt is in the evaluation's centipawns; the report shows
        // them on the win-rate model's scale.
        const std::string shown = std::to_string(WdlModel::reported(value[0] == '-' ? 100 : -100));
        EXPECT_NE(info.find("score cp " + shown + " "), std::string::npos) << info;
    }
    EXPECT_EQ(uci.quit(), 0);
}

// An infinite or a ponder search answers only after "stop" or "ponderhit",
// even when it has nothing left to search; "position" and "setoption"
// during a search leave it running and apply to the next one.
TEST(Uci, SearchesWaitForTheFrontEnd) {
    Uci uci("LogLevel=31\n");
    // King against king: every iteration is over at once.
    uci.send("position fen 8/8/4k3/8/8/4K3/8/8 w - - 0 1");
    uci.send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uci.send("position startpos moves e2e4");
    uci.send("setoption name Hash value 8");
    uci.send("setoption name Ponder value true");  // pondering may change at once
    uci.send("isready");
    auto lines = uci.until("readyok");
    EXPECT_EQ(countPrefix(lines, "bestmove"), 0);
    uci.send("stop");
    const std::string best = uci.last("bestmove");
    // The answer belongs to the position searched, not to the one that came during the search.
    EXPECT_TRUE(std::regex_match(best, std::regex("bestmove e3[def][234]( ponder \\S+)?"))) << best;
    uci.send("printFEN");
    EXPECT_EQ(uci.last("rnbqkbnr"), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");

    // A ponder search that has run out of nodes waits for "ponderhit".
    uci.send("setoption name UCI_LimitStrength value true");
    uci.send("setoption name LimitStrengthMode value nodes");
    uci.send("setoption name UCI_Elo value 1000");
    uci.send("position startpos moves e2e4 e7e5");
    uci.send("go ponder wtime 60000 btime 60000");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uci.send("isready");
    lines = uci.until("readyok");
    EXPECT_EQ(countPrefix(lines, "bestmove"), 0);
    uci.send("ponderhit");
    uci.last("bestmove");
    EXPECT_EQ(uci.quit(), 0);
    const std::string log = uci.dir.read("logfile.txt");
    EXPECT_NE(log.find("INFO main hash table size : 8 Mb"), std::string::npos);
}

// ---- Positions and limits the way front ends and scripts send them -----------

// The score, depth and node count of the last "info ... pv" line before the answer.
struct LastInfo {
    int depth = 0;
    long long nodes = 0;
};
LastInfo lastInfo(const std::vector<std::string>& lines) {
    LastInfo info;
    std::smatch m;
    for (const auto& l : lines)
        if (std::regex_search(l, m, std::regex("^info depth (\\d+) .* nodes (\\d+) .* pv ")))
            info = {std::stoi(m[1]), std::stoll(m[2])};
    return info;
}

// EPD tools and test suites write four fields: the counters are 0 and 1.
TEST(Uci, FenWithoutMoveCounters) {
    Uci uci("LogLevel=0\n");
    uci.send("position fen 4k3/8/8/8/8/8/8/R3K3 w Q -");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("4k3"), "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    uci.send("position fen 4k3/8/8/8/8/8/8/R3K3 w Q - moves e1c1 e8e7");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("8/4k3"), "8/4k3/8/8/8/8/8/2KR4 w - - 2 2");
    uci.send("go depth 3");
    EXPECT_NE(uci.last("bestmove"), "bestmove 0000");
    EXPECT_EQ(uci.quit(), 0);
}

// K/Q name the outermost rook of the wing, a file letter the rook of that
// file. A castling whose path holds the other rook is no move in either
// notation, the right follows the rook that castles, and the FEN written
// back names that rook.
TEST(Uci, CastlingRookNamedByTheFen) {
    Uci uci("LogLevel=0\n");
    // q names a8; the rook on c8 stands in its way.
    const std::string blocked = "r1r1k3/8/8/8/8/8/8/4K3 b q - 0 1";
    for (const std::string chess960 : {"false", "true"}) {
        SCOPED_TRACE("UCI_Chess960 " + chess960);
        uci.send("setoption name UCI_Chess960 value " + chess960);
        uci.send("position fen " + blocked);
        uci.send("go depth 1");
        const std::string best = uci.last("bestmove");
        EXPECT_TRUE(std::regex_match(best, std::regex("bestmove [a-h][1-8][a-h][1-8]( ponder \\S+)?"))) << best;
        EXPECT_FALSE(std::regex_search(best, std::regex("bestmove e8[ac]8"))) << best;
        // Neither king move of a castling (standard e8c8, Chess960 e8a8 or
        // the king onto c8) is legal here.
        uci.send("go depth 1 searchmoves e8c8 e8a8");
        auto lines = uci.until("bestmove");
        EXPECT_EQ(countPrefix(lines, "info string searchmoves: not legal here, ignored: e8c8 e8a8"), 1);
        EXPECT_FALSE(std::regex_search(lines.back(), std::regex("bestmove e8[ac]8"))) << lines.back();
        for (const char* move : {"e8c8", "e8a8"}) {
            uci.send("position fen " + blocked + " moves " + move);
            EXPECT_EQ(uci.last("info string"),
                      std::string("info string Illegal move: ") + move + " in the first position; position refused");
        }
    }
    uci.send("setoption name UCI_Chess960 value false");
    // K names h1 (blocked by f1): 20 moves. F names f1, which castles: 21.
    for (const auto& [fen, total, castlings] : {std::tuple{"4k3/8/8/8/8/8/8/4KR1R w K - 0 1", "total : 20", 0},
                                                std::tuple{"4k3/8/8/8/8/8/8/4KR1R w F - 0 1", "total : 21", 1}}) {
        uci.send(std::string("position fen ") + fen);
        uci.send("divide 1");
        const auto lines = uci.until("total");
        EXPECT_EQ(lines.back(), total) << fen;
        int seen = 0;
        for (const auto& l : lines) seen += l.find("O-O") != std::string::npos;
        EXPECT_EQ(seen, castlings) << fen;
    }
    // The FEN written back, and the right after a move of either rook.
    const struct {
        const char* position;
        const char* fen;
    } written[] = {
        {"4k3/8/8/8/8/8/8/4KR1R w F - 0 1", "4k3/8/8/8/8/8/8/4KR1R w F - 0 1"},
        {"4k3/8/8/8/8/8/8/4KR1R w H - 0 1", "4k3/8/8/8/8/8/8/4KR1R w K - 0 1"},
        {"4k3/8/8/8/8/8/8/4KR1R w F - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/5RKR b - - 1 1"},
        {"4k3/8/8/8/8/8/8/4KR1R w K - 0 1 moves h1h2 e8d8", "3k4/8/8/8/8/8/7R/4KR2 w - - 2 2"},
        {"4k3/8/8/8/8/8/8/4KR1R w K - 0 1 moves f1f2 e8d8", "3k4/8/8/8/8/8/5R2/4K2R w K - 2 2"},
        {"r1r1k3/8/8/8/8/8/8/4K3 b c - 0 1 moves e8c8", "r1kr4/8/8/8/8/8/8/4K3 w - - 1 2"},
    };
    for (const auto& w : written) {
        uci.send(std::string("position fen ") + w.position);
        uci.send("printFEN");
        uci.send("isready");
        const auto lines = uci.until("readyok");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], w.fen) << w.position;
    }
    EXPECT_EQ(uci.quit(), 0);
}

// printFEN writes the game's full-move number: the FEN's, one more after
// every move of Black (1 from the start position, from a FEN without its
// counters and for a FEN's 0).
TEST(Uci, PrintFenKeepsTheFullMoveNumber) {
    Uci uci("LogLevel=0\n");
    const struct {
        const char* position;
        const char* fen;
    } cases[] = {
        {"startpos moves g2g3 a7a6 f1h3", "rnbqkbnr/1ppppppp/p7/8/8/6PB/PPPPPP1P/RNBQK1NR b KQkq - 1 2"},
        {"startpos moves g2g3 a7a6 f1h3 e7e5", "rnbqkbnr/1ppp1ppp/p7/4p3/8/6PB/PPPPPP1P/RNBQK1NR w KQkq - 0 3"},
        {"fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 9", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 9"},
        {"fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 9 moves e1d1 e8d8", "3k4/8/8/8/8/8/4P3/3K4 w - - 2 10"},
        {"fen 4k3/8/8/8/8/8/4P3/4K3 b - - 5 41 moves e8d8", "3k4/8/8/8/8/8/4P3/4K3 w - - 6 42"},
        {"fen 4k3/8/8/8/8/8/4P3/4K3 b - - moves e8d8", "3k4/8/8/8/8/8/4P3/4K3 w - - 1 2"},
        {"fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 0 moves e1d1", "4k3/8/8/8/8/8/4P3/3K4 b - - 1 1"},
    };
    for (const auto& c : cases) {
        uci.send(std::string("position ") + c.position);
        uci.send("printFEN");
        uci.send("isready");
        const auto lines = uci.until("readyok");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.fen) << c.position;
    }
    // A refused position leaves the number as it was.
    uci.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 70 moves e1e3");
    uci.send("printFEN");
    EXPECT_EQ(uci.last("4k3"), "4k3/8/8/8/8/8/4P3/3K4 b - - 1 1");
    EXPECT_EQ(uci.quit(), 0);
}

// Moves in standard notation from positions with Chess960 castling rights,
// through the protocol (the table of tests/data, chess.js's reading where
// it has one): a king's step next to a castling rook is the step, castling
// the king taking its own rook or the step from e1/e8 by two squares. The
// engine's own answers in these positions read back the same way.
TEST(Uci, StandardNotationWithChess960Rights) {
    Uci uci("LogLevel=0\n");
    for (const TestSupport::StandardCastlingCase& c : TestSupport::readStandardCastlingTable()) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.fen + " moves " + c.moves);
        uci.send("position fen " + c.fen + " moves " + c.moves);
        uci.send("printFEN");
        uci.send("isready");
        const auto lines = uci.until("readyok");
        ASSERT_GE(lines.size(), 2u);
        const std::string before = c.movesBeforeLast();
        const std::string refusal = "info string Illegal move: " + c.lastMove() +
                                    (before.empty() ? " in the first position" : " after " + before) +
                                    "; position refused";
        EXPECT_EQ(countPrefix(lines, refusal), c.refused() ? 1 : 0);
        if (!c.refused()) {
            EXPECT_EQ(lines[lines.size() - 2], c.after);
            // The engine's principal variation from there reads back whole.
            uci.send("go depth 3");
            std::string pv;
            for (const std::string& line : uci.until("bestmove")) {
                const size_t at = line.find(" pv ");
                if (line.rfind("info depth", 0) == 0 && at != std::string::npos) pv = line.substr(at + 4);
            }
            if (pv.empty()) continue;  // no legal move
            uci.send("position fen " + c.after + " moves " + pv);
            uci.send("isready");
            EXPECT_EQ(countPrefix(uci.until("readyok"), "info string"), 0) << pv;
        }
    }
    EXPECT_EQ(uci.quit(), 0);
}

// A refused position is named, and no search answers for another position.
TEST(Uci, RefusedPositionsAnswerTheNullMove) {
    Uci uci("LogLevel=0\n");
    const struct {
        const char* command;
        const char* message;
        const char* reason;
    } refused[] = {
        {"position fen 8/8/8/4k3/8/8/3KQ3/8 w - - 0 1",
         "info string Bad FEN string ! 8/8/8/4k3/8/8/3KQ3/8 w - - 0 1: the side not to move (black) is in check; "
         "position refused",
         "the side not to move (black) is in check"},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",
         "info string Bad FEN string ! 4k3/8/8/8/8/8/8/4K3 w KQ - 0 1: castling field 'KQ' names a right without its "
         "king and rook in place; position refused",
         "castling field 'KQ' names a right without its king and rook in place"},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - e6 0 1",
         "info string Bad FEN string ! 4k3/8/8/8/8/8/8/4K3 w - e6 0 1: impossible en-passant square e6: no pawn can "
         "just have passed it; position refused",
         "impossible en-passant square e6: no pawn can just have passed it"},
        {"position fen", "info string Bad FEN string ! : empty position; position refused", "empty position"},
        {"position startpos moves e2e4 e2e4", "info string Illegal move: e2e4 after e2e4; position refused",
         "Illegal move: e2e4 after e2e4"},
    };
    for (const auto& c : refused) {
        uci.send("position startpos moves g1f3");
        uci.send(c.command);
        EXPECT_EQ(uci.last("info string"), c.message) << c.command;
        uci.send("printFEN");
        EXPECT_EQ(uci.last("rnbqkbnr"), "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1") << c.command;
        uci.send("go movetime 100");
        auto lines = uci.until("bestmove");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  std::string("info string no search: the last position was refused (") + c.reason + ")");
        EXPECT_EQ(lines.back(), "bestmove 0000") << c.command;
        EXPECT_EQ(countPrefix(lines, "info depth"), 0) << c.command;
    }
    // A ponder search of a refused position waits for the front end like any other.
    uci.send("go ponder wtime 1000 btime 1000");
    uci.send("isready");
    EXPECT_EQ(countPrefix(uci.until("readyok"), "bestmove"), 0);
    uci.send("ponderhit");
    EXPECT_EQ(uci.last("bestmove"), "bestmove 0000");
    // The next position that is taken is searched again.
    uci.send("position startpos moves e2e4");
    uci.send("go depth 2");
    EXPECT_NE(uci.last("bestmove"), "bestmove 0000");
    uci.send("position fen 8/8/8/4k3/8/8/3KQ3/8 w - - 0 1");
    uci.send("ucinewgame");
    uci.send("go depth 2");
    EXPECT_NE(uci.last("bestmove"), "bestmove 0000");
    EXPECT_EQ(uci.quit(), 0);
}

// A command that reads the board right after an answer sees the position
// sent before it, never the one of the search that has just ended (the
// search thread may still be finishing when the next lines arrive).
TEST(Uci, DebugCommandsSeeEveryEarlierCommand) {
    Uci uci("LogLevel=0\n");
    for (int i = 0; i < 200 && !::testing::Test::HasFailure(); i++) {
        uci.send("position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
        uci.send("go depth 1");
        uci.until("bestmove");
        uci.send("position startpos");
        uci.send(i % 2 ? "perft 1" : "printFEN");
        if (i % 2) {
            EXPECT_EQ(uci.last("Nodes"), "Nodes = 20") << "run " << i;
        } else {
            EXPECT_EQ(uci.last("rnbqkbnr"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1") << "run " << i;
        }
    }
    // Options too: a personality switched on during an analysis counts for
    // the "eval" that ends it.
    uci.dir.write("p.txt", "PawnValue=500\nPawnValueEnd=500\n");
    uci.send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    uci.send("eval");
    const std::string plain = uci.last("eval = ");
    uci.send("go infinite");
    uci.send("setoption name PersonalityFile value p.txt");
    uci.send("setoption name UsePersonality value true");
    uci.send("eval");
    auto lines = uci.until("eval = ");
    EXPECT_EQ(countPrefix(lines, "bestmove"), 1);
    EXPECT_NE(lines.back(), plain);
    EXPECT_EQ(uci.quit(), 0);
}

// Every "go" has only the limits of its own line, and all of them apply.
TEST(Uci, EveryLimitOfAGoApplies) {
    Uci uci("LogLevel=15\n");
    // After an analysis, a mate search answers by itself once the mate is proven.
    uci.send("position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1");
    uci.send("go infinite");
    uci.until("info depth 3");
    uci.send("stop");
    uci.until("bestmove");
    uci.send("position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1");
    uci.send("go mate 3");
    auto lines = uci.until("bestmove", 10000);
    EXPECT_EQ(lines.back().substr(0, 13), "bestmove f6a6");
    EXPECT_NE(lines[lines.size() - 2].find(" score mate 3 "), std::string::npos) << lines[lines.size() - 2];
    EXPECT_LT(lastInfo(lines).depth, 20);
    // The depth ends a search with a long move time, the nodes too; a clock
    // of half a second ends a search to depth 40 (python-chess's
    // Limit(whiteClock=0.5, depth=40)), also when only the clock of the
    // side not to move is given (the own clock is then empty).
    struct Case {
        const char* position;
        const char* go;
        int maxDepth;         // the last iteration's depth is at most this
        long long maxNodes;   // and its node count below this
        bool exactDepth;      // the depth limit is reached exactly
    };
    const Case cases[] = {
        {"position startpos", "go depth 4 movetime 30000", 4, 1LL << 60, true},
        {"position startpos", "go nodes 2000 movetime 30000", 127, 6000, false},
        {"position startpos", "go wtime 500 depth 40", 39, 1LL << 60, false},
        {"position startpos moves e2e4", "go wtime 500 depth 40", 39, 1LL << 60, false},
    };
    for (const Case& c : cases) {
        uci.send(c.position);
        uci.send(c.go);
        const LastInfo info = lastInfo(uci.until("bestmove", 10000));
        if (c.exactDepth)
            EXPECT_EQ(info.depth, c.maxDepth) << c.go;
        else
            EXPECT_LE(info.depth, c.maxDepth) << c.go;
        EXPECT_LT(info.nodes, c.maxNodes) << c.go;
    }
    // An increment larger than the clock grants no more than the clock.
    uci.send("position startpos");
    uci.send("go wtime 1 btime 1 winc 1000000000 binc 1000000000");
    uci.until("bestmove", 10000);
    EXPECT_EQ(uci.quit(), 0);
    EXPECT_NE(uci.dir.read("logfile.txt").find("search limits : time 1 ms (soft 1 ms), depth 127, nodes none, mate 0, "
                                               "moves to go 0, clock 1 + 1000000000 ms"),
              std::string::npos);
}

// searchmoves restricts the root to the legal moves it names, in every mode.
TEST(Uci, SearchMoves) {
    Uci uci("LogLevel=0\n");
    const std::regex rootMove("bestmove (a2a3|h2h3)( ponder \\S+)?");
    uci.send("position startpos");
    uci.send("go depth 5 searchmoves a2a3 h2h3");
    EXPECT_TRUE(std::regex_match(uci.last("bestmove"), rootMove));
    // Several lines: only as many as the moves named.
    uci.send("setoption name MultiPV value 3");
    uci.send("position startpos");
    uci.send("go depth 4 searchmoves a2a3 h2h3");
    auto lines = uci.until("bestmove");
    EXPECT_GT(countPrefix(lines, "info multipv 2 depth 4"), 0);
    EXPECT_EQ(countPrefix(lines, "info multipv 3"), 0);
    for (const auto& l : lines) {
        if (l.rfind("info multipv", 0) == 0) {
            EXPECT_TRUE(std::regex_search(l, std::regex(" pv (a2a3|h2h3)"))) << l;
        }
    }
    uci.send("setoption name MultiPV value 1");
    // A keyword ends the list: this is an analysis, answered only after stop.
    uci.send("position startpos");
    uci.send("go searchmoves a2a3 h2h3 infinite");
    uci.until("info depth 3");
    uci.send("isready");
    EXPECT_EQ(countPrefix(uci.until("readyok"), "bestmove"), 0);
    uci.send("stop");
    EXPECT_TRUE(std::regex_match(uci.last("bestmove"), rootMove));
    uci.send("position startpos");
    uci.send("go searchmoves infinite");
    uci.send("isready");
    EXPECT_EQ(countPrefix(uci.until("readyok"), "bestmove"), 0);
    uci.send("stop");
    uci.until("bestmove");
    // Pondering.
    uci.send("setoption name Ponder value true");
    uci.send("position startpos");
    uci.send("go ponder wtime 1000 btime 1000 searchmoves a2a3 h2h3");
    uci.send("ponderhit");
    EXPECT_TRUE(std::regex_match(uci.last("bestmove"), rootMove));
    // Illegal moves are named and left out; none legal restricts nothing.
    uci.send("position startpos");
    uci.send("go depth 2 searchmoves e2e5 h2h3");
    lines = uci.until("bestmove");
    EXPECT_EQ(countPrefix(lines, "info string searchmoves: not legal here, ignored: e2e5"), 1);
    EXPECT_EQ(lines.back().substr(0, 13), "bestmove h2h3");
    uci.send("position startpos");
    uci.send("go depth 2 searchmoves e7e5");
    lines = uci.until("bestmove");
    EXPECT_EQ(countPrefix(lines, "info string searchmoves: no legal move named, searching every move"), 1);
    EXPECT_NE(lines.back(), "bestmove 0000");
    EXPECT_EQ(uci.quit(), 0);
}

// A check's value is true or false in any case, as GUIs write it (TRUE
// used to count as false); any other word is named and changes nothing,
// also when it arrives during a search.
TEST(Uci, CheckValuesInAnyCase) {
    Uci uci("LogLevel=0\n");
    auto wdlShown = [&] {
        uci.send("position startpos");
        uci.send("go depth 2");
        const auto lines = uci.until("bestmove");
        EXPECT_GE(lines.size(), 2u);
        return lines.size() >= 2 && lines[lines.size() - 2].find(" wdl ") != std::string::npos;
    };
    const struct {
        const char* value;
        bool shown;        // UCI_ShowWDL afterwards
        const char* said;  // the message, or nothing
    } cases[] = {
        {"TRUE", true, ""},
        {"yes", true, "info string option UCI_ShowWDL takes true or false, not 'yes'; unchanged"},
        {"False", false, ""},
        {"1", false, "info string option UCI_ShowWDL takes true or false, not '1'; unchanged"},
        {"tRuE", true, ""},
        {"", true, "info string option UCI_ShowWDL takes true or false, not ''; unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        uci.send(std::string("setoption name UCI_ShowWDL value ") + c.value);
        uci.send("isready");
        const auto lines = uci.until("readyok");
        const std::vector<std::string> expected =
            *c.said ? std::vector<std::string>{c.said, "readyok"} : std::vector<std::string>{"readyok"};
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(wdlShown(), c.shown);
    }
    // During a search: refused at once, and the search goes on.
    uci.send("go infinite");
    uci.send("setoption name UCI_ShowWDL value maybe");
    EXPECT_EQ(uci.last("info string"), "info string option UCI_ShowWDL takes true or false, not 'maybe'; unchanged");
    uci.send("stop");
    uci.until("bestmove");
    EXPECT_TRUE(wdlShown());
    EXPECT_EQ(uci.quit(), 0);
}

// UCI_ShowWDL: every scored info line carries "wdl W D L" right after its
// score, read as a front end reads it (score cp|mate N, then wdl and three
// per-mille numbers that add up to 1000, then an optional bound); mates
// are certain; off again, no line carries it. The eval command shows the
// chances of the evaluation in play.
TEST(Uci, ShowWdlPutsTheChancesOnEveryScoredLine) {
    Uci uci;
    struct Scored {
        std::string line, kind;
        bool hasWdl = false;
        int win = 0, draw = 0, loss = 0;
    };
    const std::regex scored(R"( score (cp|mate) (-?\d+)( wdl (\d+) (\d+) (\d+))?( (lowerbound|upperbound))? )");
    auto search = [&](const std::string& position, const std::string& go) {
        uci.send(position);
        uci.send(go);
        std::vector<Scored> lines;
        for (const std::string& line : uci.until("bestmove")) {
            if (line.rfind("info", 0) != 0 || line.find(" score ") == std::string::npos) continue;
            std::smatch m;
            EXPECT_TRUE(std::regex_search(line, m, scored)) << line;
            Scored s{line, m[1], m[3].matched};
            if (s.hasWdl) s.win = std::stoi(m[4]), s.draw = std::stoi(m[5]), s.loss = std::stoi(m[6]);
            lines.push_back(s);
        }
        return lines;
    };
    uci.send("setoption name UCI_ShowWDL value true");
    const auto opening = search("position startpos moves e2e4", "go depth 9");
    ASSERT_GE(opening.size(), 5u);
    for (const Scored& s : opening) {
        ASSERT_TRUE(s.hasWdl) << s.line;
        EXPECT_EQ(s.win + s.draw + s.loss, 1000) << s.line;
    }
    // MultiPV lines too, and a mate is certain.
    uci.send("setoption name MultiPV value 3");
    const auto mate = search("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6");
    ASSERT_GE(mate.size(), 3u);
    for (const Scored& s : mate) ASSERT_TRUE(s.hasWdl) << s.line;
    const Scored& best = mate[mate.size() - 3];
    EXPECT_EQ(best.kind, "mate") << best.line;
    EXPECT_EQ(std::vector<int>({best.win, best.draw, best.loss}), std::vector<int>({1000, 0, 0})) << best.line;
    uci.send("setoption name MultiPV value 1");
    uci.send("setoption name UCI_ShowWDL value false");
    for (const Scored& s : search("position startpos", "go depth 6")) EXPECT_FALSE(s.hasWdl) << s.line;

    // Set during a search, it waits for its end like the other options
    // (it used to apply at once, in the middle of the search's lines).
    uci.send("position startpos");
    uci.send("go infinite");
    uci.send("setoption name UCI_ShowWDL value true");
    auto during = uci.until("info depth 7");
    uci.send("stop");
    for (const std::string& line : uci.until("bestmove")) during.push_back(line);
    int scoredLines = 0;
    for (const std::string& line : during) {
        if (line.find(" score ") == std::string::npos) continue;
        scoredLines++;
        EXPECT_EQ(line.find(" wdl "), std::string::npos) << line;
    }
    EXPECT_GE(scoredLines, 6);
    for (const Scored& s : search("position startpos", "go depth 4")) EXPECT_TRUE(s.hasWdl) << s.line;
    uci.send("setoption name UCI_ShowWDL value false");

    uci.send("position startpos moves e2e4");
    uci.send("eval");
    const std::string wdl = uci.last("wdl = ");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(wdl, m, std::regex(R"(^wdl = (\d+) (\d+) (\d+) \(per mille)"))) << wdl;
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]), 1000);
    EXPECT_EQ(uci.quit(), 0);
}

}  // namespace
