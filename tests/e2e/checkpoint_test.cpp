// Checkpoints that are not what a run wrote, through the real program:
// quantise, verify and the trainer's --resume read them with the same
// checks (the file's size that of its shape, every value a finite number)
// and refuse a broken one with a message that names the file and why; no
// network is written from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "eval/nnue.h"
#include "support/process.h"
#include "support/training_data.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string trainer = VELMOR_TRAIN_EXE;

// The weights of a checkpoint of one output, in the order written: the
// input weights, their biases, the output weights and bias, then Adam's
// two moments of each.
constexpr size_t INPUT_WEIGHTS = size_t(Nnue::INPUTS) * Nnue::HIDDEN, INPUT_BIASES = Nnue::HIDDEN,
                 OUTPUT_WEIGHTS = 2 * Nnue::HIDDEN, WEIGHTS = INPUT_WEIGHTS + INPUT_BIASES + OUTPUT_WEIGHTS + 1;

// The bytes with the float at index k of the weights (counted over the
// three copies) set to value; the head's size follows from the file's.
std::string withFloat(std::string bytes, size_t k, float value) {
    const size_t head = bytes.size() - 3 * WEIGHTS * sizeof(float);
    std::memcpy(&bytes[head + k * sizeof(float)], &value, sizeof value);
    return bytes;
}

TEST(Checkpoint, BrokenCheckpointsAreRefusedByEveryReader) {
    TempDir dir;
    dir.write("data.txt", TestSupport::randomGameLines(300, 11));
    const auto run = runProcess(
        trainer, {"train", "--data", dir.file("data.txt"), "--out", dir.file("run"), "--epochs", "1", "--quiet", "1"},
        "", dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string whole = dir.read("run/checkpoint.bin");
    ASSERT_EQ((whole.size() - 3 * WEIGHTS * sizeof(float)) % 8, 0u) << whole.size();

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::string otherShape = whole;
    otherShape[8] = char(otherShape[8] + 1);  // the hidden size
    const struct {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2),
         "it is " + std::to_string(whole.size() / 2) + " bytes where a checkpoint of its shape has " +
             std::to_string(whole.size()) + " (cut short or grown)"},
        {"a byte more", whole + "x",
         "it is " + std::to_string(whole.size() + 1) + " bytes where a checkpoint of its shape has"},
        {"a NaN input weight", withFloat(whole, 100, nan), "the input weight[100] is NaN, not a number a network can hold"},
        {"an infinite output bias", withFloat(whole, WEIGHTS - 1, -inf), "the output bias[0] is infinite"},
        {"a NaN output weight", withFloat(whole, INPUT_WEIGHTS + INPUT_BIASES + 7, nan), "the output weight[7] is NaN"},
        {"a NaN moment", withFloat(whole, WEIGHTS + 5, nan), "the first Adam moment of input weight[5] is NaN"},
        {"another network shape", otherShape, "a checkpoint of another network shape"},
        {"a text file", "epoch 1\n", "not a checkpoint of velmor-train (it does not begin with VLMRCKP2)"},
        {"an empty file", "", "not a checkpoint of velmor-train"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("broken.bin", c.bytes);
        const std::string expected = "cannot read the checkpoint " + dir.file("broken.bin") + ": " + c.why;
        const auto quantise =
            runProcess(trainer, {"quantise", "--checkpoint", dir.file("broken.bin"), "--out", dir.file("broken.vnn")},
                       "", dir.path());
        EXPECT_EQ(quantise.status, 1) << quantise.out;
        EXPECT_NE(quantise.err.find(expected), std::string::npos) << quantise.err;
        EXPECT_FALSE(dir.exists("broken.vnn"));
        EXPECT_FALSE(dir.exists("broken.vnn.part"));
        const auto verify = runProcess(trainer,
                                       {"verify", "--checkpoint", dir.file("broken.bin"), "--net",
                                        dir.file("run/final.vnn"), "--data", dir.file("data.txt")},
                                       "", dir.path());
        EXPECT_EQ(verify.status, 1);
        EXPECT_NE(verify.err.find(expected), std::string::npos) << verify.err;
        const auto resume = runProcess(trainer,
                                       {"train", "--data", dir.file("data.txt"), "--out", dir.file("resumed"),
                                        "--epochs", "2", "--quiet", "1", "--resume", dir.file("broken.bin")},
                                       "", dir.path());
        EXPECT_EQ(resume.status, 1);
        EXPECT_NE(resume.out.find(expected), std::string::npos) << resume.out;
        EXPECT_FALSE(dir.exists("resumed/epoch-2.vnn"));
    }

    // The whole checkpoint passes all three, and its network is the one
    // the run wrote.
    const auto quantise = runProcess(
        trainer, {"quantise", "--checkpoint", dir.file("run/checkpoint.bin"), "--out", dir.file("again.vnn")}, "",
        dir.path());
    ASSERT_EQ(quantise.status, 0) << quantise.err;
    EXPECT_EQ(dir.read("again.vnn"), dir.read("run/final.vnn"));
    auto net = std::make_unique<ChessNetwork>();
    EXPECT_EQ(net->load(dir.file("again.vnn")), "");
    const auto resume = runProcess(trainer,
                                   {"train", "--data", dir.file("data.txt"), "--out", dir.file("run"), "--epochs", "2",
                                    "--quiet", "1", "--resume", dir.file("run/checkpoint.bin")},
                                   "", dir.path());
    EXPECT_EQ(resume.status, 0) << resume.out;
    EXPECT_TRUE(dir.exists("run/epoch-2.vnn"));
    // Missing files and folders are named as such.
    std::filesystem::create_directory(dir.file("folder"));
    for (const auto& [file, why] : {std::pair{dir.file("none.bin"), "there is no such file"},
                                    std::pair{dir.file("folder"), "it is a folder, not a file"}}) {
        const auto r =
            runProcess(trainer, {"quantise", "--checkpoint", file, "--out", dir.file("x.vnn")}, "", dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot read the checkpoint " + file + ": " + why), std::string::npos) << r.err;
    }
}

}  // namespace
