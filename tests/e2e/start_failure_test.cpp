// The engine when no search thread can start: both protocols still answer
// every search with a legal move, at once, and the input thread never waits
// for itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/process.h"

using TestSupport::ChildProcess;
using TestSupport::TempDir;

namespace {

// The engine started with every thread start failing.
std::unique_ptr<ChildProcess> startWithoutThreads(const TempDir& dir) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string savedAsan = asan ? asan : "";
    setenv("LD_PRELOAD", VELMOR_NO_THREAD_START, 1);
    // The sanitizer runtime accepts a library loaded before it.
    setenv("ASAN_OPTIONS", (savedAsan + (savedAsan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
    auto child = std::make_unique<ChildProcess>(VELMOR_EXE, std::vector<std::string>{}, dir.path());
    unsetenv("LD_PRELOAD");
    if (asan)
        setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    return child;
}

TEST(StartFailure, XboardAnswersAtOnce) {
    TempDir dir;
    dir.write("velmor.ini", "LogLevel=7\n");
    auto child = startWithoutThreads(dir);
    child->writeLine("xboard");
    child->writeLine("new");
    child->writeLine("go");
    const auto move = child->waitFor("move ", 5000);
    ASSERT_TRUE(move.has_value()) << "no answer: the input thread waits for itself";
    EXPECT_EQ(*move, "move b1a3");  // the first legal move of the generator
    child->writeLine("quit");
    EXPECT_EQ(child->finish(10000), 0);
    EXPECT_NE(dir.read("logfile.txt").find("ERROR no search thread: answering without a search"), std::string::npos);
}

TEST(StartFailure, UciAnswersAtOnce) {
    TempDir dir;
    auto child = startWithoutThreads(dir);
    child->writeLine("uci");
    ASSERT_TRUE(child->waitFor("uciok", 5000));
    child->writeLine("position startpos moves e2e4");
    child->writeLine("go depth 10");
    const auto best = child->waitFor("bestmove", 5000);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(*best, "bestmove b8a6");
    child->writeLine("quit");
    EXPECT_EQ(child->finish(10000), 0);
}

}  // namespace
