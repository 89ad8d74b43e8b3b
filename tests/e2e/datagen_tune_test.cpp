// The data generator (the engine's) and the tuner (velmor-train's) through
// the real executables: the format, determinism and resuming of the
// generator, and a short tuning run on its output whose held-out loss
// falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "app/training_files.h"
#include "app/training_record.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "support/board_helpers.h"
#include "support/process.h"
#include "support/spoilt_data.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;
const std::string trainer = VELMOR_TRAIN_EXE;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TestSupport::ProcessResult datagen(const TempDir& dir, const std::string& file, const std::string& games,
                                   const std::string& threads) {
    return runProcess(exe,
                      {"datagen", "--out", dir.file(file), "--games", games, "--nodes", "600", "--threads", threads,
                       "--seed", "7", "--quiet", "1"},
                      "", dir.path(), 300000);
}

TEST(Datagen, WritesQuietScoredPositionsDeterministicallyAndResumes) {
    TempDir dir;
    const auto two = datagen(dir, "two.txt", "6", "2");
    ASSERT_EQ(two.status, 0) << two.err;
    const auto lines = linesOf(dir.read("two.txt"));
    ASSERT_GT(lines.size(), 60u);

    const std::regex format(R"(^(.+) \| (-?\d+) \| (1\.0|0\.5|0\.0)$)");
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        ChessBoard board = TestSupport::boardFromFen(m[1]);
        EXPECT_FALSE(board.inCheck()) << line;
        EXPECT_LT(std::abs(std::stoi(m[2])), 20000) << line;  // no mate scores
    }
    // Every game is listed with its positions, which sum to the file.
    const auto done = linesOf(dir.read("two.txt.done"));
    ASSERT_EQ(done.size(), 6u);
    size_t listed = 0;
    for (const std::string& line : done) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(^game ([0-5]) positions (\d+)$)"))) << line;
        listed += std::stoul(m[2]);
    }
    EXPECT_EQ(listed, lines.size());

    // One thread plays the same games (in another order of lines).
    ASSERT_EQ(datagen(dir, "one.txt", "6", "1").status, 0);
    EXPECT_EQ(sorted(linesOf(dir.read("one.txt"))), sorted(lines));

    // Asking for 9 games on the file of 6 plays the 3 missing ones: the same
    // file as 9 games at once.
    ASSERT_EQ(datagen(dir, "one.txt", "9", "1").status, 0);
    ASSERT_EQ(datagen(dir, "nine.txt", "9", "1").status, 0);
    EXPECT_EQ(dir.read("one.txt"), dir.read("nine.txt"));
    EXPECT_EQ(linesOf(dir.read("one.txt.done")).size(), 9u);
    // A finished file gets nothing more.
    ASSERT_EQ(datagen(dir, "nine.txt", "9", "2").status, 0);
    EXPECT_EQ(dir.read("one.txt"), dir.read("nine.txt"));
}

TEST(Datagen, ExplainsBadCommandLines) {
    TempDir dir;
    const auto missing = runProcess(exe, {"datagen", "--games", "3"}, "", dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("--out FILE is required"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("usage:"), std::string::npos) << missing.err;
    const auto openings =
        runProcess(exe, {"datagen", "--out", dir.file("x"), "--openings", dir.file("none.epd")}, "", dir.path());
    EXPECT_EQ(openings.status, 1);
    EXPECT_NE(openings.err.find("cannot read the openings file"), std::string::npos) << openings.err;
    const auto network =
        runProcess(exe, {"datagen", "--out", dir.file("x"), "--eval-file", dir.file("none.vnn")}, "", dir.path());
    EXPECT_EQ(network.status, 1);
    EXPECT_NE(network.err.find("--eval-file " + dir.file("none.vnn") + ": cannot open"), std::string::npos)
        << network.err;
    const auto flag = runProcess(exe, {"datagen", "--out", dir.file("x"), "--use-nnue", "2"}, "", dir.path());
    EXPECT_EQ(flag.status, 1);
    EXPECT_NE(flag.err.find("--use-nnue '2': expected 0 or 1"), std::string::npos) << flag.err;
}

// The hand-written evaluation and the network play different games.
TEST(Datagen, PlaysWithTheEvaluationAskedFor) {
    TempDir dir;
    auto games = [&](const std::string& file, const std::string& useNetwork) {
        const auto r = runProcess(exe,
                                  {"datagen", "--out", dir.file(file), "--games", "2", "--nodes", "300", "--seed", "5",
                                   "--use-nnue", useNetwork, "--quiet", "1"},
                                  "", dir.path(), 300000);
        EXPECT_EQ(r.status, 0) << r.err;
        return dir.read(file);
    };
    const std::string network = games("n.txt", "1"), handWritten = games("h.txt", "0");
    ASSERT_FALSE(network.empty());
    ASSERT_FALSE(handWritten.empty());
    EXPECT_NE(network, handWritten);
    EXPECT_EQ(games("n2.txt", "1"), network);
}

// Openings from a file: every game starts from one of its positions (here
// one, with no random moves), so every game's first line is that position.
TEST(Datagen, PlaysFromTheOpeningsFile) {
    TempDir dir;
    dir.write("open.epd", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n");
    const auto r = runProcess(exe,
                              {"datagen", "--out", dir.file("o.txt"), "--games", "2", "--nodes", "500", "--openings",
                               dir.file("open.epd"), "--random-plies", "0", "--quiet", "1"},
                              "", dir.path(), 300000);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = linesOf(dir.read("o.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 0), 0u) << lines[0];
}

// Every record carries its position's full-move number: the opening line's
// (40 here, Black to move), one more after every move of Black, in the text
// lines and the packed records alike. An en-passant square is written only
// where a pawn can take there.
TEST(Datagen, RecordsCarryTheMoveNumberOfTheGame) {
    TempDir dir;
    dir.write("open.epd", "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 40\n");
    auto generate = [&](const std::string& out) {
        return runProcess(exe,
                          {"datagen", "--out", dir.file(out), "--games", "3", "--nodes", "500", "--openings",
                           dir.file("open.epd"), "--random-plies", "1", "--seed", "5", "--quiet", "1"},
                          "", dir.path(), 300000);
    };
    const auto text = generate("m.txt");
    ASSERT_EQ(text.status, 0) << text.err;
    const auto lines = linesOf(dir.read("m.txt"));
    const auto done = linesOf(dir.read("m.txt.done"));
    ASSERT_EQ(done.size(), 3u);
    size_t at = 0;
    for (const std::string& game : done) {
        SCOPED_TRACE(game);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(game, m, std::regex(R"(^game \d+ positions (\d+)$)")));
        const size_t count = std::stoul(m[1]);
        ASSERT_GT(count, 4u);
        // The plies from the opening, as the records' numbers and sides say:
        // at least the one random ply, and more from one record to the next.
        int previous = 0;
        for (size_t i = at; i < at + count; i++) {
            const std::string fen = lines[i].substr(0, lines[i].find(" |"));
            ChessBoard board = TestSupport::boardFromFen(fen);
            const int number = std::stoi(fen.substr(fen.rfind(' ') + 1));
            const int ply = 2 * (number - 40) - (board.side == WHITE ? 1 : 0);
            EXPECT_GT(ply, previous) << fen;
            previous = ply;
            EXPECT_EQ(board.enPassant != 0, board.enPassantCaptureLegal()) << fen;
        }
        at += count;
    }
    EXPECT_EQ(at, lines.size());

    // The packed records of the same games hold the same numbers.
    ASSERT_EQ(generate("m.bin").status, 0);
    ChessTrainingReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(dir.file("m.bin"), error)) << error;
    size_t k = 0;
    for (ChessTrainingRecord record; reader.next(record); k++) {
        ASSERT_LT(k, lines.size());
        EXPECT_EQ(trainingLine(record), lines[k]);
    }
    EXPECT_EQ(k, lines.size());

    // A number a binary record could not hold to the end of a game is
    // refused before anything is written; text has no such bound.
    dir.write("late.epd", "e2e4\n4k3/8/8/8/8/8/4P3/4K3 w - - 0 65400\n");
    const std::vector<std::string> late = {
        "datagen", "--games", "1", "--nodes", "300", "--openings", dir.file("late.epd"), "--quiet", "1", "--out"};
    auto withOut = [&](const std::string& out) {
        std::vector<std::string> args = late;
        args.push_back(dir.file(out));
        return runProcess(exe, args, "", dir.path(), 300000);
    };
    const auto refused = withOut("late.bin");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(dir.file("late.epd") + " line 2: the move number 65400 leaves no room"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(dir.exists("late.bin"));
    EXPECT_EQ(withOut("late.txt").status, 0);
}

// An openings file none of whose lines can start a game (no position, an
// illegal move, a game already over) is refused before anything is
// written; in a file with a playable line, the others are named.
TEST(Datagen, RefusesOpeningsFilesWithoutAPlayableLine) {
    TempDir dir;
    const std::string unplayable =
        "# openings\n"
        "not a position at all\n"
        "e2e4 e7e9\n"
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3\n";  // mate
    dir.write("bad.epd", unplayable);
    auto generate = [&](const std::string& openings, const std::string& out) {
        return runProcess(exe,
                          {"datagen", "--out", dir.file(out), "--games", "2", "--nodes", "300", "--openings",
                           dir.file(openings), "--quiet", "1"},
                          "", dir.path(), 300000);
    };
    const auto bad = generate("bad.epd", "o.txt");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("no playable opening in " + dir.file("bad.epd")), std::string::npos) << bad.err;
    EXPECT_FALSE(dir.exists("o.txt"));
    EXPECT_FALSE(dir.exists("o.txt.done"));

    dir.write("mixed.epd", unplayable + "e2e4 e7e5 g1f3\n");
    const auto mixed = generate("mixed.epd", "m.txt");
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    for (const char* line : {"line 2: ", "line 3: ", "line 4: "})
        EXPECT_NE(mixed.err.find(dir.file("mixed.epd") + " " + line), std::string::npos) << line << "\n" << mixed.err;
    EXPECT_FALSE(dir.read("m.txt").empty());
}

// An output that cannot be written is found before anything is: a folder
// where a file is wanted, a file where a folder is, a missing folder. The
// tool says so, fails and leaves nothing behind (no FILE.done, no
// FILE.personality, no network).
TEST(ToolOutputs, AreCheckedBeforeAnythingIsWritten) {
    TempDir dir;
    const auto gen = runProcess(
        exe,
        {"datagen", "--out", dir.file("data.txt"), "--games", "1", "--nodes", "300", "--use-nnue", "0", "--quiet", "1"},
        "", dir.path(), 300000);
    ASSERT_EQ(gen.status, 0) << gen.err;
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_directory(dir.file("d.txt.done"));
    std::filesystem::create_directory(dir.file("t.inc.personality"));
    dir.write("plain", "a file\n");
    const std::vector<std::string> datagen = {"datagen", "--games", "1", "--nodes", "300", "--quiet", "1", "--out"};
    const std::vector<std::string> tune = {"tune", "--data", dir.file("data.txt"), "--epochs", "1", "--out"};
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string out, message;
        std::vector<std::string> absent;  // what must not be there afterwards
    };
    const Case cases[] = {
        {exe, datagen, "folder", "folder is a folder", {"folder.done"}},
        {exe, datagen, "d.txt", "d.txt.done is a folder", {"d.txt"}},
        {exe, datagen, "none/d.txt", "there is no folder", {"none"}},
        {trainer, tune, "folder", "folder is a folder", {"folder.personality"}},
        {trainer, tune, "t.inc", "t.inc.personality is a folder", {"t.inc"}},
        {trainer, tune, "none/t.inc", "there is no folder", {"none"}},
        {trainer, {"--data", dir.file("data.txt"), "--epochs", "1", "--out"}, "plain", "plain is not a folder", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(dir.file(c.out));
        SCOPED_TRACE(testing::PrintToString(args));
        const auto r = runProcess(c.program, args, "", dir.path(), 300000);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
        EXPECT_EQ(r.out.find("epoch"), std::string::npos) << r.out;  // refused before the work
        for (const std::string& name : c.absent) EXPECT_FALSE(dir.exists(name)) << name;
    }
    EXPECT_EQ(dir.read("plain"), "a file\n");
}

// The tuner on the generated data.txt, with what every run here shares:
// two threads, small batches, a large step, the search scores alone.
TestSupport::ProcessResult runTune(const TempDir& dir, const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args = {
        "tune", "--data", dir.file("data.txt"), "--out", dir.file(out), "--threads", "2", "--batch", "256",
        "--lr", "5",      "--lambda",           "0"};
    args.insert(args.end(), options.begin(), options.end());
    return runProcess(trainer, args, "", dir.path(), 300000);
}

// The positions of the hand-written evaluation, one game after the other
// (two threads would write the games in the order they end, and the
// held-out blocks would change from run to run).
// So few positions (about 1500 from 24 games) cannot improve values fitted
// on many more, and every parameter tuned at once fits the thousand
// training positions at the cost of the held-out ones: the piece values
// alone start from 0 (as a new term would) and are learnt again against the
// search scores (lambda 0), the held-out loss falling with them.
TEST(Tune, HeldOutLossFallsOnGeneratedData) {
    TempDir dir;
    const auto gen = runProcess(exe,
                                {"datagen", "--out", dir.file("data.txt"), "--games", "24", "--nodes", "500",
                                 "--threads", "1", "--seed", "3", "--use-nnue", "0", "--quiet", "1"},
                                "", dir.path(), 600000);
    ASSERT_EQ(gen.status, 0) << gen.err;
    // Every parameter of at least 300 uses, four epochs, 30 % held out.
    const auto r =
        runTune(dir, "tuned.inc", {"--epochs", "4", "--held-out", "30", "--min-uses", "300", "--reset", "PieceValue"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::regex epochLine(R"(^epoch (\d+) loss ([0-9.]+) held-out ([0-9.]+))");
    auto heldOutLosses = [&](const std::string& out) {
        std::vector<double> held;
        for (const std::string& line : linesOf(out)) {
            std::smatch m;
            if (std::regex_search(line, m, epochLine)) held.push_back(std::stod(m[3]));
        }
        return held;
    };
    EXPECT_EQ(heldOutLosses(r.out).size(), 5u) << r.out;

    // The output: every term of the table, and personality keys the engine
    // reads back.
    const std::string source = dir.read("tuned.inc");
    for (const EvalTerm::Info& term : EvalTerm::list)
        EXPECT_NE(source.find("inline constexpr auto " + std::string(term.name) + " ="), std::string::npos)
            << term.name;
    EXPECT_NE(source.find("held out"), std::string::npos);
    ChessEval eval;
    EXPECT_TRUE(eval.loadPersonality(dir.file("tuned.inc.personality")));
    EXPECT_TRUE(eval.personalityLoaded);
    eval.initEvalData(false);

    // --only: the piece values are learnt again from 0, the held-out loss
    // falls, and every other parameter is written as it was.
    const auto only = runTune(dir, "only.inc",
                              {"--epochs", "10", "--lr", "10", "--held-out", "30", "--min-uses", "1", "--reset",
                               "PieceValue", "--only", "PieceValue"});
    ASSERT_EQ(only.status, 0) << only.out << only.err;
    EXPECT_NE(only.out.find("parameters 5 of"), std::string::npos) << only.out;
    const std::vector<double> held = heldOutLosses(only.out);
    ASSERT_EQ(held.size(), 11u) << only.out;
    EXPECT_LT(held.back(), held.front() * 0.95) << only.out;
    const std::string text = dir.read("only.inc");
    const std::string body = text.substr(text.find("namespace EvalDefaults"));
    const std::regex pair(R"(\{\s*(-?\d+),\s*(-?\d+)\})");
    std::vector<EvalPair> values;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), pair); it != std::sregex_iterator(); ++it)
        values.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    ASSERT_EQ(values.size(), size_t(EvalTerm::COUNT));
    int changed = 0;
    for (int i = 0; i < EvalTerm::COUNT; i++) {
        if (i >= EvalTerm::PieceValue && i <= EvalTerm::PieceValue_last_)
            changed += values[size_t(i)] != EvalPair{0, 0};
        else
            EXPECT_EQ(values[size_t(i)], evalDefaults()[size_t(i)]) << "parameter " << i;
    }
    EXPECT_EQ(changed, 5);
}

TEST(Tune, RefusesDataWithoutPositions) {
    TempDir dir;
    dir.write("bad.txt", "not a position\nalso | not | one\n");
    const auto r =
        runProcess(trainer, {"tune", "--data", dir.file("bad.txt"), "--out", dir.file("t.inc")}, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no usable position"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 malformed"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("t.inc"));
}

// Lines whose score or result is not a number (nan, inf, text), out of range
// or whose FEN is no position are skipped, each named by its number: the
// values tuned are those of the file without them.
TEST(Tune, SkipsBadLinesAndNamesThem) {
    TempDir dir;
    const auto gen = runProcess(exe,
                                {"datagen", "--out", dir.file("clean.txt"), "--games", "3", "--nodes", "300",
                                 "--threads", "1", "--seed", "5", "--use-nnue", "0", "--quiet", "1"},
                                "", dir.path(), 300000);
    ASSERT_EQ(gen.status, 0) << gen.err;
    const TestSupport::SpoiltData spoilt = TestSupport::spoilData(dir.read("clean.txt"));
    ASSERT_EQ(spoilt.badLines.size(), 9u);
    dir.write("spoilt.txt", spoilt.text);
    auto tune = [&](const std::string& data) {
        return runProcess(trainer,
                          {"tune", "--data", dir.file(data), "--out", dir.file(data + ".inc"), "--epochs", "2",
                           "--threads", "2", "--batch", "64", "--lr", "2", "--min-uses", "1"},
                          "", dir.path(), 300000);
    };
    const auto clean = tune("clean.txt"), r = tune("spoilt.txt");
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_EQ(r.status, 0) << r.err;
    for (const int line : spoilt.badLines)
        EXPECT_NE(r.err.find(dir.file("spoilt.txt") + " line " + std::to_string(line) + ": "), std::string::npos)
            << line << "\n"
            << r.err;
    EXPECT_NE(r.out.find("(9 malformed)"), std::string::npos) << r.out;
    const std::string tuned = dir.read("spoilt.txt.inc"), expected = dir.read("clean.txt.inc");
    ASSERT_NE(expected.find("namespace EvalDefaults"), std::string::npos);
    EXPECT_EQ(tuned.substr(std::min(tuned.size(), tuned.find("namespace EvalDefaults"))),
              expected.substr(expected.find("namespace EvalDefaults")));
    EXPECT_EQ(dir.read("spoilt.txt.inc.personality"), dir.read("clean.txt.inc.personality"));

    // The same positions in the binary format tune to the same values.
    const auto converted =
        runProcess(trainer, {"convert", dir.file("clean.txt"), dir.file("clean.bin")}, "", dir.path());
    ASSERT_EQ(converted.status, 0) << converted.err;
    const auto binary = tune("clean.bin");
    ASSERT_EQ(binary.status, 0) << binary.err;
    EXPECT_EQ(binary.err, "");
    const std::string fromBinary = dir.read("clean.bin.inc");
    EXPECT_EQ(fromBinary.substr(std::min(fromBinary.size(), fromBinary.find("namespace EvalDefaults"))),
              expected.substr(expected.find("namespace EvalDefaults")));
    EXPECT_EQ(dir.read("clean.bin.inc.personality"), dir.read("clean.txt.inc.personality"));
}

}  // namespace
