/*
 * Loads a small file of awkward lines into a ConfigFile and checks what lookups then return,
 * including the caller's default for absent keys.
 */
#include <gtest/gtest.h>

#include "base/config_file.h"
#include "support/process.h"

using TestSupport::TempDir;

namespace {

TEST(ConfigFile, ReaderRules) {
    TempDir dir;
    dir.write("x.ini", "a=b\nc=\n  d  =  e f  \nrepeat=1\nz=9\nrepeat=2\n");
    ConfigFile config;
    ASSERT_TRUE(config.load(dir.file("x.ini")));
    EXPECT_EQ(config.get("a", "?"), "b");  // a three-character line is read
    EXPECT_EQ(config.get("c", "?"), "?");  // "c=" is too short
    EXPECT_EQ(config.get("d", "?"), "e f");
    // Six lines give four entries: "c=" is not stored, and the second "repeat" overwrites the
    // first while keeping its place before "z".
    ASSERT_EQ(config.entries().size(), 4u);
    EXPECT_EQ(config.entries()[2].first, "repeat");  // replaced in place
    EXPECT_EQ(config.entries()[2].second, "2");
    EXPECT_EQ(config.getInt("missing", 42), 42);
    EXPECT_EQ(config.trimString("   "), "");
    EXPECT_FALSE(config.load(dir.file("absent.ini")));
}

}  // namespace
