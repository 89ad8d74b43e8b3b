/*
 * Checks the logger by writing through short-lived LogStream objects, closing the file and reading
 * its text back line by line. The logger tests share no state, since each opens its own LogFile in
 * its own temporary directory. A separate table checks how Timer turns milliseconds into text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "base/logger.h"
#include "base/timer.h"
#include "support/process.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Logger, LineFormatAndLevels) {
    TestSupport::TempDir dir;
    Logger::LogFile log;
    Logger::LogStream(log, Logger::Level::Info) << "dropped before the file is open";
    ASSERT_TRUE(log.openFile(dir.file("log.txt")));
    int gui = log.addLevel("GUI");
    EXPECT_EQ(gui, 4);
    Logger::LogStream(log, Logger::Level::Info) << "using protocol " << "UCI";
    log.setLevelEnabled(Logger::Level::Debug, false);
    Logger::LogStream(log, Logger::Level::Debug) << "switched off";
    Logger::LogStream(log, Logger::Level::Warning) << "careful " << 42;
    Logger::LogStream(log, gui) << ">> uciok";
    log.closeFile();
    Logger::LogStream(log, Logger::Level::Error) << "dropped after close";

    auto lines = linesOf(dir.read("log.txt"));
    // Six messages are sent, but those before opening, after closing and on the disabled Debug
    // level leave no line.
    ASSERT_EQ(lines.size(), 3u);
    std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The date takes 10 characters, the time 12, and a space follows each, so the level name
    // starts at index 24.
    EXPECT_EQ(lines[0].substr(24), "INFO using protocol UCI");
    EXPECT_EQ(lines[1].substr(24), "WARNING careful 42");
    EXPECT_EQ(lines[2].substr(24), "GUI >> uciok");
}

TEST(Logger, OpeningTruncatesAndFailureDisables) {
    TestSupport::TempDir dir;
    dir.write("log.txt", "old content\n");
    Logger::LogFile log;
    ASSERT_TRUE(log.openFile(dir.file("log.txt")));
    log.closeFile();
    EXPECT_EQ(dir.read("log.txt"), "");
    EXPECT_FALSE(log.openFile(dir.file("no/such/dir/log.txt")));
    EXPECT_FALSE(log.isEnabled(Logger::Level::Info));
    Logger::LogStream(log, Logger::Level::Info) << "nowhere to go";  // must not crash
}

TEST(Logger, ThreadsWriteWholeLines) {
    TestSupport::TempDir dir;
    Logger::LogFile log;
    ASSERT_TRUE(log.openFile(dir.file("log.txt")));
    const std::string a(300, 'a'), b(300, 'b');
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 500; i++) Logger::LogStream(log, Logger::Level::Info) << text << i;
    };
    std::thread t1(writer, a), t2(writer, b);
    // Both threads use log by reference, so they must end before it is closed.
    t1.join();
    t2.join();
    log.closeFile();
    auto lines = linesOf(dir.read("log.txt"));
    ASSERT_EQ(lines.size(), 1000u);
    // If one thread's text cut into the other's, the run of 300 equal letters would break, even
    // with the line count still right.
    std::regex whole(R"(^.{23} INFO (a{300}|b{300})\d+$)");
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(Timer, TimeToString) {
    // 3723004 is 3600000 + 120000 + 3000 + 4, so 1 h, 2 min, 3 s and 4 ms. Hours do not wrap at 24
    // and can take three digits.
    struct {
        unsigned long long ms;
        const char* text;
    } cases[] = {{0, "00:00:00.000"},        {59999, "00:00:59.999"},           {60000, "00:01:00.000"},
                 {3723004, "01:02:03.004"},  {360000000, "100:00:00.000"},      {86399999, "23:59:59.999"}};
    for (const auto& c : cases) EXPECT_EQ(Timer::timeToString(c.ms), c.text) << c.ms;
}

}  // namespace
