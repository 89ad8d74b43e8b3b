// The data generator's files after a crash or a failed write: whatever
// state a run is cut off in, the same command goes on to the file an
// uninterrupted run writes, with no game lost, doubled or half there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/packed_record.h"
#include "app/training_files.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;

std::vector<std::string> generatorArgs(const TempDir& dir, const std::string& file, int games, int threads) {
    std::vector<std::string> args = {"datagen", "--out", dir.file(file), "--nodes", "600", "--seed", "7"};
    args.insert(args.end(), {"--games", std::to_string(games), "--threads", std::to_string(threads), "--quiet", "1"});
    return args;
}

TestSupport::ProcessResult generate(const TempDir& dir, const std::string& file, int games, int threads) {
    return runProcess(exe, generatorArgs(dir, file, games, threads), "", dir.path(), 300000);
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The games FILE.done lists, in its order: index and positions.
std::vector<std::pair<uint64_t, uint64_t>> doneGames(const std::string& text) {
    std::vector<std::pair<uint64_t, uint64_t>> games;
    std::istringstream in(text);
    const std::regex record(R"(^game (\d+) positions (\d+)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, record)) << line;
        games.emplace_back(std::stoull(m[1]), std::stoull(m[2]));
    }
    return games;
}

// Where the lines of the first `games` games end in the file of a run on one
// thread (which writes the games in their order).
size_t endOfGames(const std::string& data, const std::string& done, size_t games) {
    uint64_t lines = 0;
    const auto listed = doneGames(done);
    for (size_t i = 0; i < games; i++) lines += listed.at(i).second;
    size_t offset = 0;
    for (uint64_t i = 0; i < lines; i++) offset = data.find('\n', offset) + 1;
    return offset;
}

// Two files' texts the same, or where they first differ (the files are too
// long to be printed whole).
testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) at++;
    const size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at byte " << at << ":\n  "
                                       << actual.substr(from, 100) << "\nexpected\n  " << expected.substr(from, 100);
}

size_t endOfLines(const std::string& text, size_t lines) {
    size_t offset = 0;
    for (size_t i = 0; i < lines; i++) offset = text.find('\n', offset) + 1;
    return offset;
}

size_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size_t(size);
}

// The generator in the background, its output into run.out and run.err in
// dir. fileLimit > 0 caps the size of every file it writes (RLIMIT_FSIZE,
// with SIGXFSZ ignored so that a write past it fails with EFBIG, as on a
// full disk).
pid_t startGenerator(const TempDir& dir, const std::vector<std::string>& args, rlim_t fileLimit = 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = dir.file("run.out"), err = dir.file("run.err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
        if (fileLimit > 0) {
            const rlimit limit = {fileLimit, fileLimit};
            signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status of a child, 128 + the signal when one ended it.
int waitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The text lines of a binary data file's records, in their order.
std::string binaryAsText(const std::string& path) {
    ChessTrainingReader reader;
    std::string error, text;
    EXPECT_TRUE(reader.open(path, error)) << error;
    EXPECT_EQ(reader.format(), ChessDataFormat::Binary);
    for (ChessTrainingRecord record; reader.next(record);) text += trainingLine(record) + "\n";
    EXPECT_EQ(reader.bad().count(), 0u);
    return text;
}

// A run cut off at every kind of point: the data file and FILE.done as a
// crash may leave them (the data file always at least as far as FILE.done,
// whose lines are written after the lines of their game), built from the
// files of an uninterrupted run on one thread. The same command then
// writes exactly the files of the uninterrupted run.
TEST(DatagenResume, EveryCutOffGoesOnToTheFilesOfAnUninterruptedRun) {
    TempDir dir;
    const auto whole = generate(dir, "whole.txt", 5, 1);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string data = dir.read("whole.txt"), done = dir.read("whole.txt.done");
    ASSERT_EQ(doneGames(done).size(), 5u);
    ASSERT_GE(doneGames(done)[2].second, 4u) << "game 2 is too short to be cut inside";

    const size_t game2 = endOfGames(data, done, 2), game3 = endOfGames(data, done, 3);
    const size_t records2 = endOfLines(done, 2), records3 = endOfLines(done, 3);
    const size_t threeLinesIn = game2 + endOfLines(data.substr(game2), 3);
    struct Cut {
        const char* what;
        size_t dataBytes, doneBytes;
    };
    const Cut cuts[] = {
        {"half a line of the first game, FILE.done empty", 17, 0},
        {"three lines of game 2", threeLinesIn, records2},
        {"three lines and a half of game 2", threeLinesIn + 10, records2},
        {"game 2 whole, not yet listed", game3, records2},
        {"game 2 whole, half its line in FILE.done", game3, records2 + 9},
        {"game 2 whole, its line in FILE.done without the newline", game3, records3 - 1},
        {"game 2 whole and listed", game3, records3},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        dir.write("cut.txt", data.substr(0, cut.dataBytes));
        dir.write("cut.txt.done", done.substr(0, cut.doneBytes));
        const auto resumed = generate(dir, "cut.txt", 5, 1);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(sameText(dir.read("cut.txt"), data));
        EXPECT_TRUE(sameText(dir.read("cut.txt.done"), done));
    }
}

// A file named .bin gets the packed records of the positions the text file
// holds, the same games listed the same way; cut off anywhere (in the head,
// inside a record, between a game and its line in FILE.done), the same
// command goes on to the file of the uninterrupted run, byte for byte.
TEST(DatagenResume, BinaryOutputHoldsTheTextRecordsAndGoesOnFromEveryCutOff) {
    TestSupport::ensureTables();
    TempDir dir;
    const auto text = generate(dir, "whole.txt", 4, 1);
    ASSERT_EQ(text.status, 0) << text.err;
    const auto binary = generate(dir, "whole.bin", 4, 1);
    ASSERT_EQ(binary.status, 0) << binary.err;
    const std::string data = dir.read("whole.bin"), done = dir.read("whole.bin.done");
    EXPECT_EQ(done, dir.read("whole.txt.done"));
    EXPECT_TRUE(sameText(binaryAsText(dir.file("whole.bin")), dir.read("whole.txt")));
    const auto games = doneGames(done);
    ASSERT_EQ(games.size(), 4u);
    ASSERT_GE(games[2].second, 4u) << "game 2 is too short to be cut inside";

    constexpr size_t HEAD = PackedRecord::HEAD_SIZE, RECORD = PackedRecord::SIZE;
    const size_t game2 = HEAD + RECORD * size_t(games[0].second + games[1].second);
    const size_t game3 = game2 + RECORD * size_t(games[2].second);
    const size_t records2 = endOfLines(done, 2), records3 = endOfLines(done, 3);
    struct Cut {
        const char* what;
        size_t dataBytes, doneBytes;
    };
    const Cut cuts[] = {
        {"an empty file", 0, 0},
        {"half the head", HEAD / 2, 0},
        {"the head alone", HEAD, 0},
        {"three records and a half of game 2", game2 + 3 * RECORD + RECORD / 2, records2},
        {"game 2 whole, not yet listed", game3, records2},
        {"game 2 whole, half its line in FILE.done", game3, records2 + 9},
        {"game 2 whole and listed", game3, records3},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        dir.write("cut.bin", data.substr(0, cut.dataBytes));
        dir.write("cut.bin.done", done.substr(0, cut.doneBytes));
        const auto resumed = generate(dir, "cut.bin", 4, 1);
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(dir.read("cut.bin") == data) << "the binary file differs from the uninterrupted run's";
        EXPECT_TRUE(sameText(dir.read("cut.bin.done"), done));
    }

    // A file that is not in the format asked for is refused and left as it is.
    struct Wrong {
        const char* what;
        std::string file;
        std::vector<std::string> extra;
        std::string data;
        const char* message;
    };
    const Wrong wrongs[] = {
        {"text lines in a file named .bin", "t.bin", {}, dir.read("whole.txt"), "not a binary training file"},
        {"binary records with --format text", "b.dat", {"--format", "text"}, data, "is a binary data file"},
        {"another head", "v.bin", {}, std::string("VLMRDATA\2\0\0\0\x20\0\0\0", 16), "format version 2"},
    };
    for (const Wrong& w : wrongs) {
        SCOPED_TRACE(w.what);
        dir.write(w.file, w.data);
        dir.write(w.file + ".done", done);
        std::vector<std::string> args = generatorArgs(dir, w.file, 6, 1);
        args.insert(args.end(), w.extra.begin(), w.extra.end());
        const auto r = runProcess(exe, args, "", dir.path(), 300000);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(w.message), std::string::npos) << r.err;
        EXPECT_TRUE(dir.read(w.file) == w.data);
    }
}

// The generator killed (SIGKILL) at points drawn at random along its
// writing, then started again each time with the same command: the games
// and positions are those of an uninterrupted run, none twice.
TEST(DatagenResume, KilledAtRandomPointsGoesOnToTheSameGames) {
    TempDir dir;
    constexpr int GAMES = 8;
    const auto whole = generate(dir, "whole.txt", GAMES, 2);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string data = dir.read("whole.txt");
    ASSERT_FALSE(data.empty());

    const std::string file = dir.file("killed.txt");
    std::mt19937 random(20240611);
    std::vector<size_t> killAt = {0};  // as soon as it runs
    for (int i = 0; i < 4; i++) killAt.push_back(std::uniform_int_distribution<size_t>(1, data.size() - 1)(random));
    std::sort(killAt.begin(), killAt.end());
    int kills = 0;
    for (const size_t bytes : killAt) {
        const pid_t pid = startGenerator(dir, generatorArgs(dir, "killed.txt", GAMES, 2));
        ASSERT_GT(pid, 0);
        // Until the file has grown to the point (or the run has ended).
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (fileSize(file) < bytes && waitpid(pid, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (kill(pid, SIGKILL) == 0) kills++;
        waitExit(pid);
    }
    EXPECT_GE(kills, 3);
    const auto last = generate(dir, "killed.txt", GAMES, 2);
    ASSERT_EQ(last.status, 0) << last.err;
    const auto lines = sortedLines(dir.read("killed.txt")), expected = sortedLines(data);
    std::vector<std::string> extra, missing;
    std::set_difference(lines.begin(), lines.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(), std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << extra.size()
                               << " lines too many, the first: " << (extra.empty() ? "" : extra.front());
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " lines missing, the first: " << (missing.empty() ? "" : missing.front());
    std::set<uint64_t> games;
    uint64_t positions = 0;
    for (const auto& [game, count] : doneGames(dir.read("killed.txt.done"))) {
        EXPECT_TRUE(games.insert(game).second) << "game " << game << " listed twice";
        positions += count;
    }
    EXPECT_EQ(games.size(), size_t(GAMES));
    EXPECT_EQ(positions, sortedLines(data).size());
}

// A full disk (here a file size limit): the generator stops with an error
// naming the file, and what it leaves is whole games, each listed in
// FILE.done; started again with room, it writes the file of a run that
// never failed.
TEST(DatagenResume, AFailedWriteStopsWithAnErrorAndKeepsOnlyWholeGames) {
    TempDir dir;
    const auto whole = generate(dir, "whole.txt", 6, 1);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string data = dir.read("whole.txt"), done = dir.read("whole.txt.done");

    const pid_t pid = startGenerator(dir, generatorArgs(dir, "full.txt", 6, 1), rlim_t(data.size() / 2));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitExit(pid), 1);
    const std::string error = dir.read("run.err");
    EXPECT_NE(error.find("cannot write " + dir.file("full.txt")), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;

    const std::string partData = dir.read("full.txt"), partDone = dir.read("full.txt.done");
    const size_t listed = doneGames(partDone).size();
    EXPECT_GE(listed, 1u);
    EXPECT_LT(listed, 6u);
    EXPECT_TRUE(sameText(partDone, done.substr(0, endOfLines(done, listed))));
    EXPECT_TRUE(sameText(partData, data.substr(0, endOfGames(data, done, listed))));

    const auto resumed = generate(dir, "full.txt", 6, 1);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(sameText(dir.read("full.txt"), data));
    EXPECT_TRUE(sameText(dir.read("full.txt.done"), done));
}

// Files the generator cannot go on with safely are refused as they are:
// lines it did not write, FILE.done listing positions the file lacks, a
// line of FILE.done it cannot read.
TEST(DatagenResume, RefusesFilesItCannotGoOnWith) {
    TempDir dir;
    const auto whole = generate(dir, "whole.txt", 2, 1);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string data = dir.read("whole.txt"), done = dir.read("whole.txt.done");
    struct Case {
        const char* what;
        std::string data;
        std::optional<std::string> done;  // nothing: no FILE.done
        const char* message;
    };
    const Case cases[] = {
        {"positions of another run, no FILE.done", data, std::nullopt, "there is no"},
        {"FILE.done lists more than the file holds", data.substr(0, endOfGames(data, done, 1)), done, "holds fewer"},
        {"a line of FILE.done unreadable", data, "game 0 positions x\n" + done, "line 1"},
        {"a game listed twice", data, done + done.substr(0, endOfLines(done, 1)), "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.file("r.txt.done"));
        dir.write("r.txt", c.data);
        if (c.done) dir.write("r.txt.done", *c.done);
        const auto r = generate(dir, "r.txt", 3, 1);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(sameText(dir.read("r.txt"), c.data));
        EXPECT_EQ(dir.exists("r.txt.done"), c.done.has_value());
        if (c.done) {
            EXPECT_EQ(dir.read("r.txt.done"), *c.done);
        }
    }
}

}  // namespace
