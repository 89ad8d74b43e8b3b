// velmor-train wdl through the real program: what it says about the fit.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/training_data.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string trainer = VELMOR_TRAIN_EXE;

// A run on a small data set says on standard error that it fitted one
// model for every material, and why; its report names what each log loss
// is the loss of.
TEST(WdlTool, SaysWhenOneModelServesEveryMaterial) {
    TempDir dir;
    dir.write("small.txt", TestSupport::randomGameLines(2000, 3));
    const auto r = runProcess(trainer, {"wdl", "--data", dir.file("small.txt"), "--out", dir.file("m.inc")}, "",
                              dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("velmor-train wdl: one model for every material: the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" training positions are fewer than the 20000 a material's fit needs"), std::string::npos)
        << r.err;
    for (const char* label : {"\nlog loss (the mean negative log-likelihood of the results; lower is better):\n",
                              "\n  held-out positions, the starting model (a 300, b 100): ",
                              "\n  training positions, the fitted model:                  ",
                              "\n  held-out positions, the fitted model:                  "})
        EXPECT_NE(r.out.find(label), std::string::npos) << label << "\n" << r.out;
    EXPECT_EQ(r.out.find("at the start, training"), std::string::npos) << r.out;
    EXPECT_TRUE(dir.exists("m.inc"));
}

}  // namespace
