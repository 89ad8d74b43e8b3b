// The one way the tools write their outputs: whole or not at all.
#include "base/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.h"

using TestSupport::TempDir;

namespace {

// Each way a file can end: committed (the new bytes in place, no
// temporary file), or dropped at some step before (the old bytes stay,
// no temporary file either).
TEST(WholeFile, AppearsWholeOrNotAtAll) {
    const struct {
        const char* what;
        bool finish, commit, discard;
        const char* after;
    } cases[] = {
        {"committed", false, true, false, "new bytes\n"},
        {"finished, then committed", true, true, false, "new bytes\n"},
        {"dropped unfinished", false, false, false, "old bytes\n"},
        {"finished, then dropped", true, false, false, "old bytes\n"},
        {"discarded", false, false, true, "old bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("out.txt", "old bytes\n");
        std::string error;
        {
            ChessWholeFile file;
            ASSERT_TRUE(file.open(dir.file("out.txt"), error)) << error;
            file.stream() << "new bytes\n";
            EXPECT_TRUE(dir.exists("out.txt.part"));
            EXPECT_EQ(dir.read("out.txt"), "old bytes\n");  // nothing in place before commit
            if (c.finish) {
                EXPECT_TRUE(file.finish(error)) << error;
            }
            if (c.discard) file.discard();
            if (c.commit) {
                EXPECT_TRUE(file.commit(error)) << error;
            }
        }
        EXPECT_EQ(dir.read("out.txt"), c.after);
        EXPECT_FALSE(dir.exists("out.txt.part"));
    }
}

TEST(WholeFile, NamesWhatItCannotWrite) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(writeWholeFile(dir.file("none/out.txt"), "x", error));
    EXPECT_EQ(error, "cannot write " + dir.file("none/out.txt") + ": No such file or directory");
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(writeWholeFile(dir.file("folder"), "x", error));  // the rename cannot put a file over a folder
    EXPECT_EQ(error.rfind("cannot write " + dir.file("folder") + ": ", 0), 0u) << error;
    EXPECT_FALSE(dir.exists("folder.part"));
    // A file replaced keeps its permissions.
    dir.write("private.txt", "old\n");
    std::filesystem::permissions(dir.file("private.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(writeWholeFile(dir.file("private.txt"), "new\n", error)) << error;
    EXPECT_EQ(std::filesystem::status(dir.file("private.txt")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A link is followed: the file it names is replaced, the link stays.
    dir.write("real.txt", "old\n");
    std::filesystem::create_symlink(dir.file("real.txt"), dir.file("link.txt"));
    ASSERT_TRUE(writeWholeFile(dir.file("link.txt"), "new\n", error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(dir.read("real.txt"), "new\n");
    EXPECT_FALSE(dir.exists("link.txt.part"));
    EXPECT_FALSE(dir.exists("real.txt.part"));
    // What is no file to replace is written to as it is: /dev/null stays
    // the device, and no temporary file is made beside it.
    ASSERT_TRUE(writeWholeFile("/dev/null", "discarded\n", error)) << error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_FALSE(std::filesystem::exists("/dev/null.part"));
    // Larger than the buffer, in pieces: every byte arrives.
    std::string big(300000, 'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    ASSERT_TRUE(writeWholeFile(dir.file("big"), big, error)) << error;
    EXPECT_EQ(dir.read("big"), big);
}

}  // namespace
