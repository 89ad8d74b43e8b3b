// velmor-train's converter and help through the real executable.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/process.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

// Starts the trainer as a child process and judges it by its exit status, its two output streams
// and the files it leaves. The conversion tests feed it the shared sample lines and compare whole
// files byte for byte, so a change in how numbers or positions are printed shows up as well as a
// lost record. The README test takes its list of commands and options from the help text at run
// time, so adding one to the help makes it fail until the README follows. Each test has its own
// temporary folder and shares only constants, so they can run in any order.
const std::string trainer = VELMOR_TRAIN_EXE;

// These must be spelled exactly as the converter prints them, final newline included, since the
// round trip is compared with this string. Between them they cover a negative, a positive and a
// zero score, the three results, an en passant square (e3, with a black pawn on d4 able to
// capture), and castling rights with the king on the g-file between rooks on f and h.
const std::string lines =
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3 | -35 | 0.5\n"
    "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3 | 12 | 1.0\n"
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9 | 0 | 0.0\n";

// Text to binary (chosen by the name, or by --to) and back gives the text
// again; a binary file is 16 + 32 bytes a position.
TEST(ConvertTool, TextToBinaryAndBackGivesTheSameText) {
    TempDir dir;
    dir.write("a.txt", lines);
    const auto toBinary = runProcess(trainer, {"convert", dir.file("a.txt"), dir.file("a.bin")}, "", dir.path());
    ASSERT_EQ(toBinary.status, 0) << toBinary.err;
    EXPECT_EQ(toBinary.out,
              "convert: 3 positions from " + dir.file("a.txt") + " to " + dir.file("a.bin") + " (binary)\n");
    // Three positions make 16 + 96 = 112 bytes.
    EXPECT_EQ(dir.read("a.bin").size(), 16u + 3 * 32);
    const auto forced =
        runProcess(trainer, {"convert", dir.file("a.txt"), dir.file("a.data"), "--to", "binary"}, "", dir.path());
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(dir.read("a.data"), dir.read("a.bin"));
    // The input holds binary records under a name without .bin, so this passes only if reading
    // does not depend on that ending.
    const auto toText = runProcess(trainer, {"convert", dir.file("a.data"), dir.file("b.txt")}, "", dir.path());
    ASSERT_EQ(toText.status, 0) << toText.err;
    EXPECT_EQ(dir.read("b.txt"), lines);
    // Here --to comes before the two paths and has to win over the .bin ending of the output.
    const auto textNamedBin =
        runProcess(trainer, {"convert", "--to", "text", dir.file("a.bin"), dir.file("c.bin")}, "", dir.path());
    ASSERT_EQ(textNamedBin.status, 0) << textNamedBin.err;
    EXPECT_EQ(dir.read("c.bin"), lines);
}

// Bad lines are named and skipped; bad command lines, inputs and outputs
// are refused with a message and nothing written.
TEST(ConvertTool, NamesBadLinesAndRefusesBadRequests) {
    TempDir dir;
    dir.write("a.txt", lines + "x | nan | 1\n");
    const auto r = runProcess(trainer, {"convert", dir.file("a.txt"), dir.file("a.bin")}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(dir.file("a.txt") + " line 4: the score 'nan' is not a number"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("3 positions"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 bad skipped"), std::string::npos) << r.out;

    // Unlike the nan line above, which is skipped, a fractional score ends a conversion to binary
    // with status 1.
    dir.write("frac.txt", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | 2.5 | 1.0\n");
    dir.write("text.bin", lines);
    // Status 2 stands for a command line that cannot be used, 1 for a file that cannot be read,
    // written or converted. Several cases share x.bin, so a file left by one would also fail the
    // later ones.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
        std::string absent;
    } cases[] = {
        {{"convert", dir.file("a.txt")}, 2, "give the file to read and the file to write", ""},
        {{"convert", dir.file("a.txt"), dir.file("x.bin"), "--to", "csv"}, 2, "--to needs text or binary", "x.bin"},
        {{"convert", dir.file("a.txt"), dir.file("x.bin"), "--fast"}, 2, "unknown option --fast", "x.bin"},
        {{"convert", dir.file("none.txt"), dir.file("x.bin")}, 1, "cannot open " + dir.file("none.txt"), "x.bin"},
        {{"convert", dir.file("a.txt"), dir.file("none/x.bin")}, 1, "there is no folder", "none"},
        {{"convert", dir.file("text.bin"), dir.file("x.txt")}, 1, "not a binary training file", "x.txt"},
        {{"convert", dir.file("frac.txt"), dir.file("x.bin")},
         1,
         "line 1: the score 2.5 is not a whole number of centipawns",
         "x.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = runProcess(trainer, c.args, "", dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The first case names no output, so it has no file to look for.
        if (!c.absent.empty()) {
            EXPECT_FALSE(dir.exists(c.absent));
        }
    }
}

// The help names every command, with the tuner and the converter.
TEST(TrainingProgram, HelpNamesEveryCommand) {
    TempDir dir;
    for (const char* word : {"--help", "help", "-h"}) {
        const auto r = runProcess(trainer, {word}, "", dir.path());
        EXPECT_EQ(r.status, 0) << word;
        for (const char* command :
             {"velmor-train [train] --data FILE", "velmor-train tune --data FILE --out FILE [--epochs N]",
              "velmor-train verify --checkpoint FILE", "velmor-train quantise --checkpoint FILE",
              "velmor-train convert IN OUT [--to text|binary]"})
            EXPECT_NE(r.out.find(command), std::string::npos) << command << "\n" << r.out;
    }
    const auto bad = runProcess(trainer, {"tune", "--data", "d.txt"}, "", dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("tune: --data FILE and --out FILE are required"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("usage: velmor-train tune --data FILE"), std::string::npos) << bad.err;
}

// The README's table of velmor-train's commands has a row for every
// command of the program's usage, and each option the usage gives a
// command is in its row, or, for a row of "[options]" (train, tune), in an
// options table of the README.
TEST(TrainingProgram, ReadmeTableHasEveryCommandAndOption) {
    TempDir dir;
    const auto help = runProcess(trainer, {"help"}, "", dir.path());
    ASSERT_EQ(help.status, 0);
    std::ifstream file(std::string(VELMOR_TEST_DATA) + "/../../README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    // A README that could not be opened gives an empty text here; stopping now avoids a misleading
    // failure for every command.
    ASSERT_FALSE(readme.empty());
    // The usage: one command from each "velmor-train" to the next.
    std::vector<std::string> usages;
    // Searching from at + 1 steps past the current match. The last piece runs to the end of the
    // help, so any option named there counts as that command's.
    for (size_t at = help.out.find("velmor-train"); at != std::string::npos;) {
        const size_t next = help.out.find("velmor-train", at + 1);
        usages.push_back(help.out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    // With too few pieces the loop below would check little or nothing and still pass.
    ASSERT_GE(usages.size(), 8u) << help.out;
    const std::regex option("--[a-z][a-z-]*");
    // The first cells of the options tables' rows ("| `--lr X`, `--final-lr X` |").
    std::string optionCells;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("| `--", 0) == 0) optionCells += line.substr(0, line.find(" | ", 2)) + "\n";
    for (const std::string& usage : usages) {
        std::istringstream words(usage);
        std::string program, command;
        // The second word is taken as it stands: "velmor-train [train] --data FILE" gives
        // "[train]", so the README row must have the brackets too.
        words >> program >> command;
        SCOPED_TRACE(command);
        // The leading newline ties the match to the start of a table row, so a mention in running
        // text does not count.
        const size_t row = readme.find("\n| `velmor-train " + command);
        if (row == std::string::npos) {
            ADD_FAILURE() << "no row for " << command;
            continue;
        }
        const size_t cellEnd = readme.find("` |", row);
        const std::string cell = readme.substr(row, cellEnd - row);
        for (std::sregex_iterator m(usage.begin(), usage.end(), option), end; m != end; ++m) {
            const std::string name = m->str();
            if (cell.find("[options]") != std::string::npos) {
                // The backquote before and the backquote or space after make the name match whole:
                // --lr is found in `--lr X` but not in `--lr-x`.
                const std::regex named("`" + name + "[ `]");
                EXPECT_TRUE(std::regex_search(optionCells, named)) << name << " in no options table";
            } else {
                EXPECT_NE(cell.find(name), std::string::npos) << name << " not in the row " << cell;
            }
        }
    }
}

}  // namespace
