// velmor-train's commands on a full disk, through the real program: every
// output appears whole or not at all. A run that cannot write fails with a
// message naming the file and why, leaves no torn output and no temporary
// file behind, and a file that was there before stays as it was. Where
// user namespaces are allowed the full disk is a small tmpfs; elsewhere
// every file is capped in size (see support/full_disk.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "support/full_disk.h"
#include "support/training_data.h"
#include "support/process.h"
#include "trainer.h"

using TestSupport::runOnFullDisk;
using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string trainer = VELMOR_TRAIN_EXE;

// A scored game of OpenBench's uploads, repeated: 9 positions a copy.
std::string scoredGames(int copies) {
    std::string games;
    for (int i = 0; i < copies; i++)
        games +=
            "[Result \"1-0\"]\n\n"
            "1. e4 {+0.31/12} e5 {-0.25/11} 2. Nf3 {+0.40/12} Nc6 {-0.30/12} 3. Bb5 {+0.35/12} a6 {-0.33/12}\n"
            "4. Ba4 {+0.30/12} Nf6 {-0.28/11} 5. O-O {+0.29/12} 1-0\n\n";
    return games;
}

// What a failed run must show: status 1, a message naming the file it
// could not write, and in the folder only the files that were there.
void expectNothingLeft(const TestSupport::FullDiskRun& run, const std::string& file,
                       const std::map<std::string, std::string>& before) {
    // (The trainer reports on standard output, the others on standard error.)
    const std::string said = run.result.err + run.result.out;
    EXPECT_EQ(run.result.status, 1) << said;
    EXPECT_NE(said.find("cannot write " + file), std::string::npos) << said;
    for (const auto& [name, bytes] : run.files) {
        const auto kept = before.find(name);
        if (kept == before.end()) {
            ADD_FAILURE() << "left behind: " << name << " (" << bytes.size() << " bytes)";
        } else {
            EXPECT_EQ(bytes, kept->second) << name << " changed";
        }
    }
    for (const auto& [name, bytes] : before) EXPECT_EQ(run.files.count(name), 1u) << name << " removed";
}

// Every command that writes a file: pgn, convert, tune, wdl, quantise and
// the trainer, each on a disk with no room and with a little (a torn last
// line or record is what a little room gave), with and without an older
// output in the file's place.
TEST(FullDisk, NoCommandLeavesAPartialFile) {
    TempDir dir;
    dir.write("games.pgn", scoredGames(200));  // 1,800 positions, about 130 kB of text
    dir.write("data.txt", TestSupport::randomGameLines(3000, 5));  // about 200 kB
    dir.write("small.txt", TestSupport::randomGameLines(400, 6));
    {
        // A checkpoint to quantise (2.4 MB of weights and moments).
        Train::Network net;
        std::mt19937_64 rng(3);
        net.randomise(rng);
        ASSERT_TRUE(net.save(dir.file("checkpoint.bin")));
    }
    const std::string full = dir.file("full");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string file;  // the output, in the full folder
        size_t room;
    } cases[] = {
        {"pgn", {"pgn", dir.file("games.pgn"), full + "/out.txt"}, "out.txt", 8192},
        {"pgn, binary", {"pgn", dir.file("games.pgn"), full + "/out.bin"}, "out.bin", 0},
        {"convert", {"convert", dir.file("data.txt"), full + "/data.bin"}, "data.bin", 16384},
        {"tune",
         {"tune", "--data", dir.file("small.txt"), "--out", full + "/tuned.inc", "--epochs", "1", "--quiet", "1"},
         "tuned.inc",
         4096},
        {"wdl", {"wdl", "--data", dir.file("data.txt"), "--out", full + "/model.inc"}, "model.inc", 0},
        {"quantise", {"quantise", "--checkpoint", dir.file("checkpoint.bin"), "--out", full + "/net.vnn"}, "net.vnn", 65536},
        {"train",
         {"train", "--data", dir.file("small.txt"), "--out", full, "--epochs", "1", "--quiet", "1"},
         "checkpoint.bin",
         65536},
    };
    for (const auto& c : cases) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (older ? ", an older output in place" : ""));
            std::map<std::string, std::string> before;
            if (older) before[c.file] = "an older output, to be kept whole\n";
            const auto run = runOnFullDisk(trainer, c.args, dir, "full", c.room, before);
            expectNothingLeft(run, full + "/" + c.file, before);
            const std::string said = run.result.err + run.result.out;
            EXPECT_TRUE(said.find("No space left on device") != std::string::npos ||
                        said.find("File too large") != std::string::npos)
                << said;
        }
    }
    // With room the same commands write their files whole, and no
    // temporary file beside them.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with room");
        const auto run = runOnFullDisk(trainer, c.args, dir, "full", 16 << 20);
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.files.count(c.file), 1u);
        for (const auto& [name, bytes] : run.files) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

// Room for the trainer's first epoch but not its second: the first
// epoch's checkpoint and network stay whole beside the second's nothing
// (only a tmpfs shows this: a cap on every file's size lets every epoch
// write the same files).
TEST(FullDisk, TheTrainerKeepsTheEpochsItWrote) {
    if (!TestSupport::fullDiskByTmpfs()) GTEST_SKIP() << "needs a tmpfs in a user namespace (unshare -rm)";
    TempDir dir;
    dir.write("small.txt", TestSupport::randomGameLines(400, 6));
    const std::string full = dir.file("full");
    // An epoch writes the checkpoint (2.4 MB), its network (0.4 MB) and
    // the table and chart; the second checkpoint needs room beside the first.
    const auto run = runOnFullDisk(
        trainer, {"train", "--data", dir.file("small.txt"), "--out", full, "--epochs", "2", "--quiet", "1"}, dir,
        "full", 3600 * 1024);
    EXPECT_EQ(run.result.status, 1) << run.result.out;
    EXPECT_NE(run.result.out.find("cannot write " + full + "/checkpoint.bin: No space left on device; stopped at epoch 2"),
              std::string::npos)
        << run.result.out;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : run.files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"checkpoint.bin", "epoch-1.vnn", "losses.csv", "losses.svg"}));
    // The checkpoint is the first epoch's, whole: the trainer resumes from it.
    dir.write("epoch1.bin", run.files.at("checkpoint.bin"));
    Train::Network net;
    EXPECT_TRUE(net.load(dir.file("epoch1.bin")));
    EXPECT_EQ(std::count(run.files.at("losses.csv").begin(), run.files.at("losses.csv").end(), '\n'), 2);
}

// A folder where a file is read is refused, not read as an empty file.
TEST(FullDisk, FoldersAreNoInputs) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    const std::string folder = dir.file("folder");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"pgn", folder, dir.file("out.txt")}, folder + " is a folder"},
        {{"convert", folder, dir.file("out.txt")}, folder + " is a folder"},
        {{"tune", "--data", folder, "--out", dir.file("out.txt")}, folder + " is a folder"},
        {{"wdl", "--data", folder, "--out", dir.file("out.txt")}, folder + " is a folder"},
        {{"quantise", "--checkpoint", folder, "--out", dir.file("out.txt")}, "cannot read the checkpoint " + folder},
        {{"train", "--data", folder, "--out", dir.file("net")}, folder + " is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = runProcess(trainer, c.args, "", dir.path());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
        EXPECT_FALSE(dir.exists("out.txt"));
    }
}

}  // namespace
