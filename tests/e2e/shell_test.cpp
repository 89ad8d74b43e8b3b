// The program shell driven through the real executable: command line,
// protocol-mode line loop, log file and settings file.
#include <gtest/gtest.h>

#include <regex>

#include "support/process.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;
// Protocol mode prints a line with this prefix before it reads any input, so the tests use it at
// position 0 of the output as the sign that protocol mode began. It stops before the author's
// name, which the GUI log checks append.
const std::string ident = "Velmor 3.1.0 by ";

// Lines of the log file without their time stamps.
std::vector<std::string> logLines(const TempDir& dir) {
    std::vector<std::string> lines;
    std::istringstream in(dir.read("logfile.txt"));
    // The stamp is cut by width, 24 characters. A line no longer than that is kept whole, since
    // substr(24) throws std::out_of_range on a shorter string.
    for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 24 ? line.substr(24) : line);
    return lines;
}

// Compares whole lines, not substrings: "INFO Velmor 3.1.0 64 bits" is not found in a log that
// only holds "INFO Velmor 3.1.0 64 bits popcount".
bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(Shell, HelpPrintsUsageAndFails) {
    TempDir dir;
    auto r = runProcess(exe, {"-help"}, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Velmor 3.1.0 by ", 0), 0u);
    EXPECT_NE(r.out.find("\n\nVelmor -testsuite HASH_SIZE NB_THREADS {depth|time} VALUE FILENAME.epd\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Velmor -probebook \"FEN_STRING\"\n"), std::string::npos);
    EXPECT_NE(r.out.find("Velmor datagen --out FILE"), std::string::npos);
    EXPECT_EQ(r.out.find("tune"), std::string::npos);  // the tuner is velmor-train's
    // The usage text itself opens with the banner, so the search starts at 1 to skip that match; a
    // second one would mean that protocol mode had started as well.
    EXPECT_EQ(r.out.find(ident, 1), std::string::npos);  // no protocol mode
}

// The tuner is a command of the training program: asked of the engine, it
// says where it went and fails, without starting protocol mode.
TEST(Shell, TuneSaysWhereItWent) {
    TempDir dir;
    // The input would make a running protocol mode answer "uciok" and then end, which gives the
    // check for a missing "uciok" something to catch.
    auto r = runProcess(exe, {"tune", "--data", "d.txt", "--out", "t.inc"}, "uci\nquit\n", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velmor-train tune --data FILE --out FILE"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("uciok"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("t.inc"));
}

TEST(Shell, QuitFirstEndsCleanly) {
    TempDir dir;
    auto r = runProcess(exe, {}, "quit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(ident, 0), 0u);
    auto log = logLines(dir);
    // No settings file: INFO, WARNING and ERROR are on, GUI and DEBUG off.
    EXPECT_TRUE(hasLine(log, "WARNING Config file velmor.ini not found, using default parameters"));
    EXPECT_TRUE(hasLine(log, "INFO using YBWC"));
    EXPECT_TRUE(hasLine(log, "INFO End."));
    for (const auto& line : log) {
        EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
        EXPECT_NE(line.rfind("GUI", 0), 0u) << line;
    }
    // ASSERT rather than EXPECT, because the checks below index up to log[3] and would read past
    // the end of a shorter log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[1], "INFO Velmor 3.1.0 64 bits popcount");
    // The day may be padded with a space, as __DATE__ does it: "Jan  5" passes through [ 0-9]\d
    // just as "Jan 15" does.
    EXPECT_TRUE(std::regex_match(log[2], std::regex(R"(INFO Compiled on [A-Z][a-z]{2} [ 0-9]\d \d{4} at \d\d:\d\d:\d\d)")))
        << log[2];
    EXPECT_TRUE(std::regex_match(log[3], std::regex(R"(INFO Compiled by GCC \d+\.\d+\.\d+)"))) << log[3];
}

TEST(Shell, EmptyLinesAreSkipped) {
    TempDir dir;
    // A line holding just a carriage return counts as empty too. Were a blank line taken for the
    // first word, the log would hold "ERROR unknown protocol ''", as it does for " uci" in the
    // next test.
    auto r = runProcess(exe, {}, "\n\r\n\nsetvalue x\nquit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    for (const auto& line : logLines(dir)) EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
}

TEST(Shell, UnknownFirstWordIsAnErrorButExitsNormally) {
    struct {
        const char* input;
        const char* error;
    } cases[] = {{"hello world\n", "ERROR unknown protocol 'hello'"}, {" uci\n", "ERROR unknown protocol ''"}};
    // The first word ends at the first space and leading spaces are not skipped, so " uci" yields
    // an empty name. Neither input has a "quit": the run ends by itself with status 0.
    for (const auto& c : cases) {
        TempDir dir;
        auto r = runProcess(exe, {}, c.input, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(hasLine(logLines(dir), c.error)) << c.input;
    }
}

TEST(Shell, EndOfInputEndsProtocolMode) {
    TempDir dir;
    // No input at all, then each protocol entered but never told to quit.
    for (const char* input : {"", "uci\n", "xboard\n"}) {
        auto r = runProcess(exe, {}, input, dir.path(), 20000);
        EXPECT_EQ(r.status, 0) << "input: " << input;
        EXPECT_TRUE(hasLine(logLines(dir), "INFO End."));
    }
}

TEST(Shell, ProtocolSelection) {
    TempDir dir;
    // 31 includes 16, the level that gives the GUI lines; without it the "GUI <<" and "GUI >>"
    // checks below would find nothing.
    dir.write("velmor.ini", "LogLevel=31\n");
    auto r = runProcess(exe, {}, "uci extra words\nquit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    auto log = logLines(dir);
    EXPECT_TRUE(hasLine(log, "INFO using protocol UCI"));
    EXPECT_TRUE(hasLine(log, "GUI << uci extra words"));
    EXPECT_TRUE(hasLine(log, "GUI >> " + ident + "the Velmor developers"));

    r = runProcess(exe, {}, "xboard\nquit\n", dir.path());
    EXPECT_TRUE(hasLine(logLines(dir), "INFO using protocol CECP"));
}

TEST(Shell, LogLevelSwitches) {
    TempDir dir;
    // The run with the log off has to come first: the later runs leave a logfile.txt in this
    // shared directory, and the exists() check would then see it.
    dir.write("velmor.ini", "Hash=16\nLogLevel=0\n");
    auto r = runProcess(exe, {}, "quit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(dir.exists("logfile.txt"));

    // No LogLevel key: the built-in levels, as without a file (the file
    // used to switch the log off).
    dir.write("velmor.ini", "Hash=16\n");
    r = runProcess(exe, {}, "quit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLine(logLines(dir), "INFO End."));

    dir.write("velmor.ini", "LogLevel=16\n");
    r = runProcess(exe, {}, "quit\n", dir.path());
    auto log = logLines(dir);
    // Exactly two lines show two things: level 16 lets no INFO or WARNING through, and a new run
    // replaces the log, since the run before left "INFO End." in the same directory.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "GUI >> " + ident + "the Velmor developers");
    EXPECT_EQ(log[1], "GUI << quit");
}

TEST(Shell, BadSettingValueIsReported) {
    TempDir dir;
    // The level is set so that warnings are logged; 0 would leave no file to search.
    dir.write("velmor.ini", "LogLevel=7\nMaxThreads=many\n");
    auto r = runProcess(exe, {}, "quit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    bool found = false;
    // Matches the start of a line, so text after the key name does not matter; hasLine would
    // demand the complete message.
    for (const auto& line : logLines(dir))
        found |= line.rfind("WARNING velmor.ini: invalid integer value 'many' for key MaxThreads", 0) == 0;
    EXPECT_TRUE(found);
}

TEST(Shell, UnknownParameterWarnsThenRunsProtocolMode) {
    TempDir dir;
    auto r = runProcess(exe, {"-bogus"}, "quit\n", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(ident, 0), 0u);
    EXPECT_TRUE(hasLine(logLines(dir), "WARNING Unknown command line parameter '-bogus'"));
}

TEST(Shell, ArgumentRulesFallThroughOrFail) {
    TempDir dir;
    // Wrong shapes of the perft family silently start protocol mode.
    for (std::vector<std::string> args : {std::vector<std::string>{"-perft", "5", "x", "y"},
                                          {"-divide"}, {"-probetb"}, {"-probebook"}}) {
        // These runs reach protocol mode, so they need the "quit" and end with status 0, unlike
        // the two groups below.
        auto r = runProcess(exe, args, "quit\n", dir.path());
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out.rfind(ident, 0), 0u) << args[0];
        // A known command with the wrong number of arguments must not be reported the way "-bogus"
        // is.
        for (const auto& line : logLines(dir)) EXPECT_EQ(line.find("Unknown command line"), std::string::npos);
    }
    // Numbers that are not integers: a message on standard error, status 1.
    for (std::vector<std::string> args : {std::vector<std::string>{"-perft", "four"},
                                          {"-benchmark", "256", "1", "depth", "deep"},
                                          {"-testsuite", "x", "1", "depth", "5", "f.epd"}}) {
        auto r = runProcess(exe, args, "", dir.path());
        EXPECT_EQ(r.status, 1) << args[0];
        // Empty output also proves that protocol mode did not follow the error, as its first act
        // is to print the banner.
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("expected an integer"), std::string::npos) << r.err;
    }
    // An incomplete test-suite command runs nothing and prints nothing.
    auto r = runProcess(exe, {"-testsuite", "32"}, "", dir.path());
    // Unlike "-probetb" without its FEN, a short "-testsuite" does not fall through to protocol
    // mode: the status is 1 and no banner appears.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

#if defined(VELMOR_EXE_X64)
// Built only where the build defines VELMOR_EXE_X64; VELMOR_EXE_BMI2 must then be defined too, as
// the table uses both.
TEST(Shell, BannerNamesTheBitCount) {
    struct {
        const char* exe;
        const char* banner;
    } cases[] = {{VELMOR_EXE, "INFO Velmor 3.1.0 64 bits popcount"},
                 {VELMOR_EXE_BMI2, "INFO Velmor 3.1.0 64 bits popcount"},
                 {VELMOR_EXE_X64, "INFO Velmor 3.1.0 64 bits"}};
    for (const auto& c : cases) {
        TempDir dir;
        auto r = runProcess(c.exe, {}, "quit\n", dir.path());
        EXPECT_EQ(r.status, 0);
        // The plain x64 banner is a prefix of the popcount one, so only hasLine's whole-line
        // comparison tells the builds apart.
        EXPECT_TRUE(hasLine(logLines(dir), c.banner)) << c.exe;
    }
}
#endif

}  // namespace
