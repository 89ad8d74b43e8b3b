/*
 * Pins down how an argument list turns into a CommandLine and what the usage text says. The first
 * test runs a table of argument lists and compares nothing but the resulting mode; the second
 * looks at the parsed values, the defaults and the error messages; the last searches the usage
 * text for exact lines. The tests share no state, and the lists leave out the program name.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

using Mode = CommandLine::Mode;

// Takes the list by value, so a test can pass a braced list as well as a const row of the table.
CommandLine parse(std::vector<std::string> args) {
    return parseCommandLine(args);
}

// A wrong number of arguments and a malformed number are different outcomes: "-perft 5 -fen" falls
// back to Protocol, while "-perft 3x" has the right shape and gives BadNumber.
TEST(CommandLine, ModeSelection) {
    struct {
        std::vector<std::string> args;
        Mode mode;
    } cases[] = {
        {{}, Mode::Protocol},
        {{"-help"}, Mode::Help},
        {{"-help", "ignored"}, Mode::Help},
        {{"-perft", "3"}, Mode::Perft},
        {{"-perftd", "3", "-fen", "8/8/8/8/8/8/8/K1k5 w - - 0 1"}, Mode::Perftd},
        {{"-divide", "2"}, Mode::Divide},
        {{"-perft"}, Mode::Protocol},                      // no depth
        {{"-perft", "5", "x", "y"}, Mode::Protocol},       // not "-fen"
        {{"-perft", "5", "-fen"}, Mode::Protocol},         // three arguments
        {{"-perft", "5", "-fen", "a", "b"}, Mode::Protocol},
        {{"-probetb"}, Mode::Protocol},
        {{"-probetb", "fen", "extra"}, Mode::ProbeTB},
        {{"-probebook", "fen"}, Mode::ProbeBook},
        {{"-testsuite", "32", "1", "depth", "5"}, Mode::Incomplete},
        {{"-testsuite", "32", "1", "depth", "5", "wac.epd"}, Mode::TestSuite},
        {{"-benchmark"}, Mode::Benchmark},
        {{"-perft", "x3"}, Mode::BadNumber},
        {{"-perft", "3x"}, Mode::BadNumber},
        {{"-perft", "99999999999"}, Mode::BadNumber},
        {{"-benchmark", "256", "one"}, Mode::BadNumber},
        {{"-testsuite", "32", "1", "time", "1.5", "f.epd"}, Mode::BadNumber},
        {{"something"}, Mode::Protocol},
        {{"datagen", "--out", "f"}, Mode::Datagen},
        {{"datagen"}, Mode::Datagen},  // the tool itself says what is missing
        {{"genfens 8 seed 1 book None", "quit"}, Mode::Genfens},
        {{"genfens"}, Mode::Genfens},         // the tool itself says what is missing
        {{"genfensx 8"}, Mode::Protocol},      // not the command
        {{"tune", "--data", "f", "--out", "g"}, Mode::Moved},  // a command of velmor-train now
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Compared as int, so a failure prints two numbers; the joined arguments tell which row it
        // was, and the remaining rows still run.
        EXPECT_EQ(int(parse(c.args).mode), int(c.mode)) << joined;
    }
}

TEST(CommandLine, Parameters) {
    // With no further arguments every benchmark value is a default.
    CommandLine b = parse({"-benchmark"});
    EXPECT_EQ(b.hash, 256);
    EXPECT_EQ(b.threads, 1);
    EXPECT_FALSE(b.byTime);
    EXPECT_EQ(b.value, 12);
    EXPECT_EQ(b.file, "");

    b = parse({"-benchmark", "64", "2", "time", "3", "pos.epd"});
    EXPECT_EQ(b.hash, 64);
    EXPECT_EQ(b.threads, 2);
    EXPECT_TRUE(b.byTime);
    EXPECT_EQ(b.value, 3);
    EXPECT_EQ(b.file, "pos.epd");

    // Any mode word other than "time" counts as depth.
    EXPECT_FALSE(parse({"-benchmark", "64", "2", "nodes"}).byTime);

    // A leading minus in the depth is read as a sign, not as the start of another option.
    CommandLine p = parse({"-perft", "-2", "-fen", "k7/8/8/8/8/8/8/7K w - - 0 1"});
    EXPECT_EQ(p.depth, -2);
    EXPECT_EQ(p.fen, "k7/8/8/8/8/8/8/7K w - - 0 1");

    EXPECT_EQ(parse({"tune", "--data", "f"}).error,
              "tune is a command of the training program now: velmor-train tune --data FILE --out FILE");

    CommandLine u = parse({"-foo"});
    EXPECT_EQ(u.unknownArgument, "-foo");
    EXPECT_EQ(parse({"-perft", "abc"}).error, "Invalid depth 'abc': expected an integer");
}

TEST(CommandLine, UsageText) {
    std::string text = usageText();
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(text.rfind("Velmor 3.1.0 by ", 0), 0u);
    // The leading "\n\n" also demands an empty line before this entry.
    EXPECT_NE(text.find("\n\nVelmor -testsuite HASH_SIZE NB_THREADS {depth|time} VALUE FILENAME.epd\n"),
              std::string::npos);
    EXPECT_NE(text.find("Velmor -perft DEPTH [-fen \"FEN_STRING\"]\n"), std::string::npos);
    EXPECT_NE(text.find("Velmor -benchmark HASH_SIZE NB_THREADS {depth|time} VALUE [FILENAME.epd]\n"),
              std::string::npos);
    EXPECT_NE(text.find("Velmor -probebook \"FEN_STRING\"\n"), std::string::npos);
    EXPECT_NE(text.find("Velmor datagen --out FILE [--format text|binary] [--games N | --positions N]\n"),
              std::string::npos);
    EXPECT_NE(text.find("Velmor \"genfens N seed S book None|FILE [plies K]\" \"quit\"\n"), std::string::npos);
    // Matches inside longer words too, so no usage line may contain these four letters in a row.
    EXPECT_EQ(text.find("tune"), std::string::npos);  // the tuner is velmor-train's
}

}  // namespace
