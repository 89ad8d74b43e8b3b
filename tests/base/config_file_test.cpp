#include <gtest/gtest.h>

#include "base/config_file.h"
#include "protocol/module.h"
#include "support/process.h"

using testsupport::ScopedCwd;
using testsupport::TempDir;

namespace {

struct ConfigCase {
    const char* name;
    const char* file;  // content of velmor.ini, or nullptr for no file
    void (*check)(const ChessModule&);
};

ChessModule& loaded(ChessModule& m, const ConfigCase& c, TempDir& dir, bool& found) {
    if (c.file) dir.write("velmor.ini", c.file);
    ScopedCwd cwd(dir.path());
    found = m.loadConfig();
    return m;
}

const ConfigCase cases[] = {
    {"NoFileKeepsBuiltInValues", nullptr,
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 32);
         EXPECT_EQ(m.LogLevel, 7);
         EXPECT_EQ(m.SyzygyPath, "");
         EXPECT_EQ(m.BookFile, "velmorbook-30.bin");
         EXPECT_EQ(m.SMPMode, "ybwc");
         EXPECT_EQ(m.MinSplitDepth, 4);
         EXPECT_EQ(m.SyzygyProbeLimit, 6);
     }},
    {"OnlyHashWithSpaces", "Hash = 128  \n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 128);
         EXPECT_EQ(m.LogLevel, 0);  // the file exists: absent keys take their key-absent defaults
         EXPECT_EQ(m.SyzygyPath, "<empty>");
         EXPECT_EQ(m.Book, 0);
         EXPECT_EQ(m.MaxThreads, 1);
         EXPECT_EQ(m.StrengthELO, 3200);
         EXPECT_EQ(m.UseNullMovePruning, 1);
         EXPECT_EQ(m.UseLMR, 1);
         EXPECT_EQ(m.Syzygy50MoveRule, 1);
         EXPECT_EQ(m.PersonalityFile, "");
     }},
    {"EmptyFileGivesKeyAbsentDefaults", "",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 0);
         EXPECT_EQ(m.LogLevel, 0);
     }},
    {"KeysAreCaseSensitive", "hash=64\n", [](const ChessModule& m) { EXPECT_EQ(m.Hash, 0); }},
    {"MinSplitDepthAtLeastOne", "MinSplitDepth=0\n", [](const ChessModule& m) { EXPECT_EQ(m.MinSplitDepth, 1); }},
    {"EloIgnoredWithoutStrength", "UseStrength=0\nStrengthELO=2000\n",
     [](const ChessModule& m) { EXPECT_EQ(m.StrengthELO, 3200); }},
    {"EloReadWithStrength", "UseStrength=1\nStrengthELO=2000\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.UseStrength, 1);
         EXPECT_EQ(m.StrengthELO, 2000);
     }},
    {"PersonalityResetsElo", "UseStrength=1\nStrengthELO=2000\nUsePersonality=1\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.StrengthELO, 3200);
         EXPECT_TRUE(m.usePersonality);
     }},
    {"PersonalityTwoIsOnButNotExactlyOne", "UsePersonality=2\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.UsePersonality, 2);
         EXPECT_FALSE(m.usePersonality);
     }},
    {"InnerSpacesKept", "SyzygyPath =  /my tables/syzygy  \nPersonalityFile=a b.txt\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.SyzygyPath, "/my tables/syzygy");
         EXPECT_EQ(m.PersonalityFile, "a b.txt");
     }},
    {"CommentsAndShortLinesIgnored", "# Hash=5\n   ; Hash=6\nHash\nH=\n  \nMaxThreads=3\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 0);
         EXPECT_EQ(m.MaxThreads, 3);
     }},
    {"RepeatedKeyTakesLastValue", "Hash=5\nDrawScore=-20\nHash=7\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 7);
         EXPECT_EQ(m.DrawScore, -20);
     }},
    {"CarriageReturnsStayInStrings", "Hash=64\r\nBookFile=book.bin\r\nLogLevel=3\r\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 64);
         EXPECT_EQ(m.LogLevel, 3);
         EXPECT_EQ(m.BookFile, "book.bin\r");
     }},
    {"LeadingDigitsOfAValue", "Hash=12abc\nMaxThreads= -3\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 12);
         EXPECT_EQ(m.MaxThreads, -3);
     }},
    {"ValueWithoutNumberKeepsDefault", "Hash=abc\nMaxThreads=99999999999\nSyzygyProbeLimit=5\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.Hash, 0);
         EXPECT_EQ(m.MaxThreads, 1);
         EXPECT_EQ(m.SyzygyProbeLimit, 5);
         ASSERT_EQ(m.configProblems().size(), 2u);
         EXPECT_NE(m.configProblems()[0].find("Hash"), std::string::npos);
         EXPECT_NE(m.configProblems()[1].find("MaxThreads"), std::string::npos);
     }},
    {"ValueWithEqualSigns", "SyzygyPath=a=b\n", [](const ChessModule& m) { EXPECT_EQ(m.SyzygyPath, "a=b"); }},
};

TEST(ConfigFile, ModuleSettingsTable) {
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ChessModule module;
        bool found = false;
        c.check(loaded(module, c, dir, found));
        EXPECT_EQ(found, c.file != nullptr);
    }
}

TEST(ConfigFile, ReaderRules) {
    TempDir dir;
    dir.write("x.ini", "a=b\nc=\n  d  =  e f  \nrepeat=1\nz=9\nrepeat=2\n");
    ConfigFile config;
    ASSERT_TRUE(config.load(dir.file("x.ini")));
    EXPECT_EQ(config.get("a", "?"), "b");  // a three-character line is read
    EXPECT_EQ(config.get("c", "?"), "?");  // "c=" is too short
    EXPECT_EQ(config.get("d", "?"), "e f");
    ASSERT_EQ(config.entries().size(), 4u);
    EXPECT_EQ(config.entries()[2].first, "repeat");  // replaced in place
    EXPECT_EQ(config.entries()[2].second, "2");
    EXPECT_EQ(config.getInt("missing", 42), 42);
    EXPECT_EQ(config.trimString("   "), "");
    EXPECT_FALSE(config.load(dir.file("absent.ini")));
}

}  // namespace
