// The network evaluation through the real executables: the three programs
// give the same integers, EvalFile and UseNNUE over UCI, and the trainer's
// whole path (generated data, training, its determinism, the check of the
// quantised network, the engine playing with it).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "eval/nnue.h"
#include "eval/wdl_model.h"
#include "support/process.h"
#include "support/network_helpers.h"
#include "support/spoilt_data.h"
#include "support/xml_check.h"

using TestSupport::ChildProcess;
using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;
const std::string trainer = VELMOR_TRAIN_EXE;

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2P1k3/8/4P3/8/8/4Kp2/6N1 b - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
};

// The lines a program writes for a UCI script (uci, the lines, quit).
std::vector<std::string> uciLines(const std::string& program, const std::string& script, const TempDir& dir) {
    const auto r = runProcess(program, {}, "uci\n" + script + "quit\n", dir.path(), 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
}

std::string evalScript(const std::string& before = "") {
    std::string script = before;
    for (const char* fen : FENS) script += std::string("position fen ") + fen + "\neval\n";
    return script;
}

// Both evaluations, network and hand-written, are the same in the three
// programs (a loop of the hand-written one was once compiled wrongly for
// AVX2 alone).
TEST(NetworkE2E, ThreeProgramsGiveTheSameEvaluations) {
    TempDir dir;
    const auto lines = uciLines(exe, evalScript(), dir);
    const auto popcnt = withPrefix(lines, "network eval = ");
    const auto popcntHandWritten = withPrefix(lines, "hand-written eval = ");
    ASSERT_EQ(popcnt.size(), std::size(FENS));
    ASSERT_EQ(popcntHandWritten.size(), std::size(FENS));
    std::vector<std::string> others;
#if defined(VELMOR_EXE_X64)
    others.push_back(VELMOR_EXE_X64);
#endif
#if defined(VELMOR_EXE_BMI2)
    if (__builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx2")) others.push_back(VELMOR_EXE_BMI2);
#endif
    if (others.empty()) GTEST_SKIP() << "only one program is built";
    for (const std::string& program : others) {
        const auto other = uciLines(program, evalScript(), dir);
        EXPECT_EQ(withPrefix(other, "network eval = "), popcnt) << program;
        EXPECT_EQ(withPrefix(other, "hand-written eval = "), popcntHandWritten) << program;
    }
}

TEST(NetworkE2E, EvalShowsBothEvaluationsAndFollowsUseNNUE) {
    TempDir dir;
    const auto lines = uciLines(exe, evalScript("setoption name UseNNUE value false\n"), dir);
    const auto inPlay = withPrefix(lines, "eval = "), network = withPrefix(lines, "network eval = "),
               handWritten = withPrefix(lines, "hand-written eval = ");
    ASSERT_EQ(inPlay.size(), std::size(FENS));
    ASSERT_EQ(handWritten.size(), std::size(FENS));
    for (size_t i = 0; i < inPlay.size(); i++) {
        // With UseNNUE off the hand-written evaluation plays.
        EXPECT_EQ("hand-written " + inPlay[i] + " (in play)", handWritten[i]);
        EXPECT_EQ(network[i].find("(in play)"), std::string::npos);
    }
    const auto on = uciLines(exe, evalScript(), dir);
    const auto onPlay = withPrefix(on, "eval = "), onNetwork = withPrefix(on, "network eval = ");
    for (size_t i = 0; i < onPlay.size(); i++) EXPECT_EQ("network " + onPlay[i] + " (in play)", onNetwork[i]);
    // The settings file's UseNNUE=0 counts from the start.
    dir.write("velmor.ini", "UseNNUE=0\n");
    EXPECT_EQ(withPrefix(uciLines(exe, evalScript(), dir), "hand-written eval = "), handWritten);
}

TEST(NetworkE2E, RefusedEvalFileIsReportedAndTheNetworkKept) {
    TempDir dir;
    // The right head (version 1, 256 neurons) and three bytes of weights.
    dir.write("bad.vnn", std::string("VLMRNNUE\x01\0\0\0\0\x01\0\0abc", 19));
    const auto before = withPrefix(uciLines(exe, evalScript(), dir), "network eval = ");
    const auto lines = uciLines(
        exe, evalScript("setoption name EvalFile value bad.vnn\nsetoption name EvalFile value missing.vnn\n"), dir);
    const auto errors = withPrefix(lines, "info string EvalFile ");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("bad.vnn: network file has 19 bytes, expected"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("missing.vnn: cannot open missing.vnn; the network in use is kept"), std::string::npos)
        << errors[1];
    EXPECT_EQ(withPrefix(lines, "network eval = "), before);

    // A folder and an endless file: reported, the engine keeps its network
    // and goes on (a folder used to end the program), from the settings
    // file as well as from setoption; the data generator refuses them.
    std::filesystem::create_directory(dir.file("folder.vnn"));
    for (const std::string& path : {std::string("folder.vnn"), std::string("/dev/zero")}) {
        const auto set = uciLines(exe, evalScript("setoption name EvalFile value " + path + "\n"), dir);
        const auto said = withPrefix(set, "info string EvalFile " + path + ": ");
        ASSERT_EQ(said.size(), 1u) << path;
        EXPECT_NE(said[0].find("; the network in use is kept"), std::string::npos) << said[0];
        EXPECT_EQ(withPrefix(set, "network eval = "), before) << path;

        TempDir other;
        other.write("velmor.ini", "EvalFile=" + (path[0] == '/' ? path : dir.file(path)) + "\n");
        EXPECT_EQ(withPrefix(uciLines(exe, evalScript(), other), "network eval = "), before) << path;

        const auto gen = runProcess(exe,
                                    {"datagen", "--out", dir.file("gen.txt"), "--games", "1", "--nodes", "100",
                                     "--eval-file", path[0] == '/' ? path : dir.file(path)},
                                    "", dir.path(), 60000);
        EXPECT_NE(gen.status, 0) << path;
        EXPECT_NE((gen.out + gen.err).find("--eval-file"), std::string::npos) << gen.out << gen.err;
        EXPECT_FALSE(dir.exists("gen.txt")) << path;
    }
}

// The data generator's positions (of the hand-written evaluation, whose
// scores do not depend on the built-in network; one thread, so that the
// file's order and with it the held-out blocks are always the same), a
// short training and everything after.
TEST(NetworkE2E, TrainsChecksAndPlaysANetworkFromGeneratedData) {
    TempDir dir;
    const auto gen = runProcess(exe,
                                {"datagen", "--out", dir.file("data.txt"), "--games", "40", "--nodes", "400",
                                 "--threads", "1", "--seed", "11", "--use-nnue", "0", "--quiet", "1"},
                                "", dir.path(), 600000);
    ASSERT_EQ(gen.status, 0) << gen.err;

    auto train = [&](const std::string& out, const std::string& threads, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--data",     dir.file("data.txt"),
                                         "--out",      dir.file(out),
                                         "--epochs",   "6",
                                         "--threads",  threads,
                                         "--batch",    "256",
                                         "--lr",       "0.01",
                                         "--seed",     "5",
                                         "--lambda",   "0.3",
                                         "--held-out", "30"};
        args.insert(args.end(), more.begin(), more.end());
        return runProcess(trainer, args, "", dir.path(), 600000);
    };
    const auto two = train("a", "2");
    ASSERT_EQ(two.status, 0) << two.out << two.err;
    // The network learns: the training loss falls far below the random
    // start, and the held-out loss below it too at the best epoch. A few
    // thousand positions of 40 games: after its best epoch the network
    // learns the training positions by heart. The held-out share is 30 %
    // (some 700 positions of many games): with the default 2 % (a hundred
    // positions of one or two games) whether they beat the random start
    // depended on the games the search happened to play, and a change of
    // the search's table turned the check false.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(two.out, m, std::regex(R"(epoch 0 held-out loss ([0-9.]+))"))) << two.out;
    const double start = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(two.out, m, std::regex(R"(epoch 6/6 loss ([0-9.]+) held-out loss ([0-9.]+))")))
        << two.out;
    EXPECT_LT(std::stod(m[1]), start / 3) << two.out;
    const double heldOutSix = std::stod(m[2]);
    double best = start;
    const std::regex epochLine(R"(epoch \d/6 loss [0-9.]+ held-out loss ([0-9.]+))");
    for (auto it = std::sregex_iterator(two.out.begin(), two.out.end(), epochLine); it != std::sregex_iterator(); ++it)
        best = std::min(best, std::stod((*it)[1]));
    EXPECT_LT(best, start * 0.97) << two.out;
    EXPECT_NE(two.out.find("positions ("), std::string::npos);

    // One thread trains the same network, byte for byte.
    const auto one = train("b", "1");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(dir.read("a/final.vnn"), dir.read("b/final.vnn"));
    EXPECT_EQ(dir.read("a/epoch-3.vnn"), dir.read("b/epoch-3.vnn"));

    // Resuming from the checkpoint of epoch 6 runs only the epochs after it.
    const auto resumed = train("a", "2", {"--epochs", "7", "--resume", dir.file("a/checkpoint.bin")});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out.find("epoch 6/7 loss"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("epoch 7/7 loss"), std::string::npos) << resumed.out;

    // The losses of every epoch, the resumed run's after the first run's,
    // as a table and a chart of a line each for training and held out.
    std::vector<std::string> rows;
    std::istringstream csv(dir.read("a/losses.csv"));
    for (std::string line; std::getline(csv, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 8u) << dir.read("a/losses.csv");
    EXPECT_EQ(rows[0], "epoch,training loss,held-out loss,learning rate,lambda,seconds");
    for (int e = 1; e <= 7; e++) {
        EXPECT_EQ(rows[size_t(e)].rfind(std::to_string(e) + ",", 0), 0u) << rows[size_t(e)];
        const std::string heldOut = rows[size_t(e)].substr(rows[size_t(e)].find(',', rows[size_t(e)].find(',') + 1) + 1);
        if (e == 6) {
            EXPECT_NEAR(std::stod(heldOut), heldOutSix, 1e-6) << "the held-out loss of epoch 6, as printed";
        }
    }
    TestSupport::XmlShape shape;
    EXPECT_EQ(TestSupport::checkXml(dir.read("a/losses.svg"), shape), "");
    EXPECT_EQ(shape.root, "svg");
    EXPECT_EQ(shape.elements["polyline"], 2);

    // The quantised network agrees with the float one in the engine's code.
    const auto check = runProcess(trainer,
                                  {"verify", "--checkpoint", dir.file("a/checkpoint.bin"), "--net",
                                   dir.file("a/final.vnn"), "--data", dir.file("data.txt"), "--positions", "500"},
                                  "", dir.path());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("verify: 500 positions"), std::string::npos) << check.out;
    // Quantising the checkpoint again gives the network of its epoch.
    const auto quantise =
        runProcess(trainer, {"quantise", "--checkpoint", dir.file("a/checkpoint.bin"), "--out", dir.file("again.vnn")},
                   "", dir.path());
    ASSERT_EQ(quantise.status, 0) << quantise.err;
    EXPECT_EQ(dir.read("again.vnn"), dir.read("a/final.vnn"));
    // A checkpoint that does not belong to the network is caught.
    const auto mismatch = runProcess(trainer,
                                     {"verify", "--checkpoint", dir.file("a/checkpoint.bin"), "--net",
                                      dir.file("a/epoch-1.vnn"), "--data", dir.file("data.txt"), "--tolerance", "1"},
                                     "", dir.path());
    EXPECT_EQ(mismatch.status, 1) << mismatch.out;

    // The engine loads it, evaluates with it and plays.
    const auto lines = uciLines(
        exe, "setoption name EvalFile value a/final.vnn\nisready\nposition startpos moves e2e4\neval\ngo depth 6\n",
        dir);
    EXPECT_TRUE(withPrefix(lines, "info string EvalFile").empty());
    EXPECT_EQ(withPrefix(lines, "network eval = ").size(), 1u);
    EXPECT_EQ(withPrefix(lines, "bestmove ").size(), 1u);

    // Inputs mirrored by the king (version 2), and with them an output for
    // each bucket of material (version 3): the network file says which, a
    // resumed training keeps it, the integer network agrees with the float
    // one and the engine plays with it.
    const struct {
        std::string folder;
        std::vector<std::string> options;
        char version;
    } variants[] = {{"m", {"--king-mirror", "1"}, 2}, {"o", {"--king-mirror", "1", "--output-buckets", "8"}, 3}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.folder);
        const std::string net = v.folder + "/final.vnn";
        const auto first = train(v.folder, "2", v.options);
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        EXPECT_EQ(dir.read(net)[8], v.version);
        EXPECT_NE(dir.read(net), dir.read("a/epoch-6.vnn"));
        const auto more = train(v.folder, "2", {"--epochs", "7", "--resume", dir.file(v.folder + "/checkpoint.bin")});
        ASSERT_EQ(more.status, 0) << more.out << more.err;
        EXPECT_NE(more.out.find("epoch 7/7 loss"), std::string::npos) << more.out;
        EXPECT_EQ(dir.read(net)[8], v.version);
        const auto check = runProcess(trainer,
                                      {"verify", "--checkpoint", dir.file(v.folder + "/checkpoint.bin"), "--net",
                                       dir.file(net), "--data", dir.file("data.txt"), "--positions", "500",
                                       "--tolerance", "10"},
                                      "", dir.path());
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        const auto play = uciLines(
            exe, "setoption name EvalFile value " + net + "\nisready\nposition startpos moves e2e4\ngo depth 6\n", dir);
        EXPECT_TRUE(withPrefix(play, "info string EvalFile").empty());
        EXPECT_EQ(withPrefix(play, "bestmove ").size(), 1u);
    }
}

// Lines whose score or result is not a number (nan, inf, text), out of range
// or whose FEN is no position are skipped, each named by its number: the
// network is that of the file without them.
TEST(NetworkE2E, TrainerSkipsBadLinesAndNamesThem) {
    TempDir dir;
    const auto gen = runProcess(exe,
                                {"datagen", "--out", dir.file("clean.txt"), "--games", "3", "--nodes", "300",
                                 "--threads", "1", "--seed", "5", "--use-nnue", "0", "--quiet", "1"},
                                "", dir.path(), 300000);
    ASSERT_EQ(gen.status, 0) << gen.err;
    const TestSupport::SpoiltData spoilt = TestSupport::spoilData(dir.read("clean.txt"));
    ASSERT_EQ(spoilt.badLines.size(), 9u);
    dir.write("spoilt.txt", spoilt.text);
    auto train = [&](const std::string& data, const std::string& out) {
        return runProcess(trainer,
                          {"--data", dir.file(data), "--out", dir.file(out), "--epochs", "1", "--batch", "64", "--seed",
                           "5", "--quiet", "1"},
                          "", dir.path(), 300000);
    };
    const auto clean = train("clean.txt", "a"), r = train("spoilt.txt", "b");
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const int line : spoilt.badLines)
        EXPECT_NE(r.out.find(dir.file("spoilt.txt") + " line " + std::to_string(line) + ": "), std::string::npos)
            << line << "\n"
            << r.out;
    EXPECT_NE(r.out.find("(9 bad lines)"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("b/final.vnn"), dir.read("a/final.vnn"));

    // The same positions in the binary format train the same network.
    const auto converted =
        runProcess(trainer, {"convert", dir.file("clean.txt"), dir.file("clean.bin")}, "", dir.path());
    ASSERT_EQ(converted.status, 0) << converted.err;
    const auto binary = train("clean.bin", "c");
    ASSERT_EQ(binary.status, 0) << binary.out << binary.err;
    EXPECT_NE(binary.out.find("(0 bad lines)"), std::string::npos) << binary.out;
    EXPECT_EQ(dir.read("c/final.vnn"), dir.read("a/final.vnn"));

    // The check's tolerance is a number too.
    for (const char* tolerance : {"nan", "inf", "-1"}) {
        const auto check =
            runProcess(trainer,
                       {"verify", "--checkpoint", dir.file("a/checkpoint.bin"), "--net", dir.file("a/final.vnn"),
                        "--data", dir.file("clean.txt"), "--tolerance", tolerance},
                       "", dir.path());
        EXPECT_EQ(check.status, 2) << tolerance;
        EXPECT_NE(check.err.find(std::string("--tolerance '") + tolerance + "': expected centipawns"),
                  std::string::npos)
            << check.err;
    }
}

TEST(NetworkE2E, TrainerExplainsBadCommandLines) {
    TempDir dir;
    const auto missing = runProcess(trainer, {"--epochs", "3"}, "", dir.path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--data FILE and --out FOLDER are required"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("usage:"), std::string::npos);
    const auto noData = runProcess(trainer, {"--data", dir.file("none.txt"), "--out", dir.file("o")}, "", dir.path());
    EXPECT_EQ(noData.status, 1);
    EXPECT_NE(noData.out.find("cannot open"), std::string::npos) << noData.out;
    const auto noCheckpoint = runProcess(
        trainer, {"quantise", "--checkpoint", dir.file("none.bin"), "--out", dir.file("x.vnn")}, "", dir.path());
    EXPECT_EQ(noCheckpoint.status, 1);
    EXPECT_NE(noCheckpoint.err.find("cannot read the checkpoint"), std::string::npos) << noCheckpoint.err;
    dir.write("junk.txt", "no positions here\n");
    const auto junk = runProcess(trainer, {"--data", dir.file("junk.txt"), "--out", dir.file("o")}, "", dir.path());
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.out.find("no usable position"), std::string::npos) << junk.out;
}

// ---- Networks whose outputs leave the evaluation's range -------------------

// The built-in network with another output bias and, when not 0, every
// output weight of the side to move's half and of the other half set: files
// that pass every check of the loader.
std::string writeNetwork(const TempDir& dir, const std::string& name, int32_t bias, int ownWeight = 0,
                         int otherWeight = 0) {
    auto net = std::make_unique<ChessNetwork>(ChessNetwork::builtIn());
    TestSupport::setEveryOutput(*net, bias, ownWeight, otherWeight);
    EXPECT_TRUE(net->save(dir.file(name)));
    return name;
}

// A UCI session that waits for each search's answer.
struct UciSession {
    UciSession(const TempDir& dir, const std::vector<std::string>& setup) {
        child = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, dir.path());
        child->writeLine("uci");
        EXPECT_TRUE(child->waitFor("uciok", 20000).has_value());
        for (const std::string& line : setup) child->writeLine(line);
    }
    // The lines of a search up to its answer (included); empty when none came.
    std::vector<std::string> search(const std::string& position, const std::string& go, int ms = 60000) {
        child->writeLine(position);
        child->writeLine(go);
        std::vector<std::string> seen;
        if (!child->waitFor("bestmove", ms, &seen)) return {};
        return seen;
    }
    std::string evalLine(const std::string& prefix) {
        child->writeLine("eval");
        std::vector<std::string> seen;
        auto line = child->waitFor(prefix, 20000, &seen);
        return line ? *line : "";
    }
    int quit() {
        child->writeLine("quit");
        return child->finish(20000);
    }
    std::unique_ptr<ChildProcess> child;
};

// Scores of a search's info lines: cp values, mates as +-(100000 + moves).
std::vector<int> scoresOf(const std::vector<std::string>& lines) {
    std::vector<int> scores;
    const std::regex score(R"( score (cp|mate) (-?\d+))");
    for (const std::string& line : lines) {
        std::smatch m;
        if (line.rfind("info", 0) != 0 || !std::regex_search(line, m, score)) continue;
        const int value = std::stoi(m[2]);
        scores.push_back(m[1] == "cp" ? value : (value > 0 ? 100000 + value : -100000 + value));
    }
    return scores;
}

// Network files that pass the loader's checks but whose outputs lie far
// past the mate scores: every search still ends with a legal answer, every
// reported score stays a centipawn score below the tablebase results the
// reports can show (20000 less their plies), and a real mate is still
// reported as the mate it is.
TEST(NetworkE2E, OutOfRangeNetworksGiveScoresInRange) {
    TempDir dir;
    const std::string files[] = {
        writeNetwork(dir, "bias-max.vnn", INT32_MAX),
        writeNetwork(dir, "bias-min.vnn", INT32_MIN),
        writeNetwork(dir, "weights-up.vnn", 0, Nnue::MAX_OUTPUT_WEIGHT, Nnue::MAX_OUTPUT_WEIGHT),
        writeNetwork(dir, "weights-flip.vnn", 0, Nnue::MAX_OUTPUT_WEIGHT, -Nnue::MAX_OUTPUT_WEIGHT),
        writeNetwork(dir, "weights-down.vnn", INT32_MIN / 2, -Nnue::MAX_OUTPUT_WEIGHT, -Nnue::MAX_OUTPUT_WEIGHT),
    };
    for (const std::string& file : files) {
        UciSession uci(dir, {"setoption name EvalFile value " + file});
        // The evaluation command shows what the search sees: in range.
        const std::string eval = uci.evalLine("network eval = ");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(eval, m, std::regex(R"(= (-?[0-9.]+))"))) << file << ": " << eval;
        EXPECT_LT(std::abs(std::stod(m[1])), (WdlModel::REPORTED_TB_WIN - MAX_PLY) / 100.0) << file << ": " << eval;

        for (const std::string& position :
             {std::string("position startpos"),
              std::string("position fen r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4")}) {
            const auto lines = uci.search(position, "go depth 6", 60000);
            ASSERT_FALSE(lines.empty()) << file << ": no answer to go depth 6";
            EXPECT_TRUE(std::regex_match(lines.back(), std::regex("bestmove [a-h][1-8][a-h][1-8]( ponder \\S+)?")))
                << file << ": " << lines.back();
            const std::vector<int> scores = scoresOf(lines);
            ASSERT_FALSE(scores.empty()) << file;
            const bool mateInOne = position.find("2B1P3") != std::string::npos;  // Qxf7#
            for (const int score : scores) {
                if (mateInOne && score >= 100000) {
                    EXPECT_EQ(score, 100001) << file;
                    continue;
                }
                EXPECT_LT(std::abs(score), WdlModel::REPORTED_TB_WIN - MAX_PLY) << file << " " << position;
            }
            if (mateInOne) {
                EXPECT_EQ(scores.back(), 100001) << file;
                EXPECT_EQ(lines.back().rfind("bestmove f3f7", 0), 0u) << file << ": " << lines.back();
            }
        }
        EXPECT_EQ(uci.quit(), 0) << file;
    }
}

// ---- Evaluation options set after a search --------------------------------

// Each option that changes the evaluation, set after a search, reaches the
// next search: its first score is the one a fresh engine with the same
// settings finds, and not the old evaluation's (scores kept from the search
// before once answered for the new evaluation). A position a queen and a
// rook up with a network of huge outputs and a personality with a queen of 5000 makes the
// evaluations thousands of centipawns apart.
TEST(NetworkE2E, EvaluationOptionsSetAfterASearchReachTheNextSearch) {
    TempDir dir;
    const std::string huge = writeNetwork(dir, "huge.vnn", INT32_MAX);
    dir.write("queen.txt", "QueenValue=5000\nQueenValueEnd=5000\n");
    dir.write("plain.txt", "# the built-in values\n");
    const std::string position = "position fen rnb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq - 0 1";
    auto set = [](const std::string& name, const std::string& value) {
        return "setoption name " + name + " value " + value;
    };
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::string change;
        // Two threads: the depths the main thread reports vary, and the
        // huge network's deeper scores with them (repetitions score 0), so
        // only the distance from the old evaluation's score is checked.
        bool threads = false;
    };
    const std::vector<std::string> lazy = {set("SMPMode", "lazy"), set("Threads", "2")};
    const std::vector<std::string> ybwc = {set("Threads", "2")};
    std::vector<Case> cases = {
        {"EvalFile", {}, set("EvalFile", huge)},
        {"EvalFile back to the built-in network", {set("EvalFile", huge)}, set("EvalFile", "<built-in>")},
        {"UseNNUE off", {set("EvalFile", huge)}, set("UseNNUE", "false")},
        {"UseNNUE on", {set("EvalFile", huge), set("UseNNUE", "false")}, set("UseNNUE", "true")},
        {"UsePersonality on",
         {set("EvalFile", huge), set("PersonalityFile", "queen.txt")},
         set("UsePersonality", "true")},
        {"UsePersonality off",
         {set("EvalFile", huge), set("PersonalityFile", "queen.txt"), set("UsePersonality", "true")},
         set("UsePersonality", "false")},
        {"PersonalityFile", {set("PersonalityFile", "plain.txt"), set("UsePersonality", "true")},
         set("PersonalityFile", "queen.txt")},
    };
    // The same with two threads of each parallel mode.
    for (const auto& threads : {lazy, ybwc}) {
        Case c{"EvalFile with two threads", threads, set("EvalFile", huge), true};
        cases.push_back(c);
        Case back{"UseNNUE off with two threads", threads, set("UseNNUE", "false"), true};
        back.before.push_back(set("EvalFile", huge));
        cases.push_back(back);
    }
    // The score of each depth's first line (the huge network's scores
    // change sign with the depth's parity). Depth 6: with two Lazy SMP
    // threads the main thread may skip depths, or a helper end a shallow
    // search before the main thread has reported a line.
    struct Scores {
        std::map<int, int> byDepth;  // the first line of each depth
        int last = INT_MIN;          // the last line's
    };
    auto searchScores = [&](UciSession& uci) {
        Scores scores;
        const std::regex depth(R"(^info depth (\d+) )");
        for (const std::string& line : uci.search(position, "go depth 6")) {
            std::smatch m;
            const std::vector<int> score = scoresOf({line});
            if (!std::regex_search(line, m, depth) || score.empty()) continue;
            scores.byDepth.emplace(std::stoi(m[1]), score[0]);
            scores.last = score[0];
        }
        return scores;
    };
    for (const Case& c : cases) {
        UciSession searched(dir, c.before);
        const Scores old = searchScores(searched);
        searched.child->writeLine(c.change);
        const Scores after = searchScores(searched);
        ASSERT_NE(after.last, INT_MIN) << c.what << ": no score after the change";
        if (c.threads) {
            EXPECT_GT(std::abs(after.last - old.last), 1000)
                << c.what << ": " << after.last << ", before the change " << old.last;
        } else {
            std::vector<std::string> all = c.before;
            all.push_back(c.change);
            UciSession fresh(dir, all);
            const Scores expected = searchScores(fresh);
            const int depth = 1;
            ASSERT_TRUE(old.byDepth.count(depth) && after.byDepth.count(depth) && expected.byDepth.count(depth));
            ASSERT_GT(std::abs(expected.byDepth.at(depth) - old.byDepth.at(depth)), 1500)
                << c.what << ": the change should matter here";
            EXPECT_NEAR(after.byDepth.at(depth), expected.byDepth.at(depth), 100)
                << c.what << " (before the change: " << old.byDepth.at(depth) << ")";
            EXPECT_EQ(fresh.quit(), 0);
        }
        EXPECT_EQ(searched.quit(), 0);
    }
}

}  // namespace
