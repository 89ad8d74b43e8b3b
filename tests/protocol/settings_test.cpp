// The module's settings read from the settings file through the options table.
#include <gtest/gtest.h>

#include "protocol/module.h"
#include "support/process.h"

using TestSupport::ScopedCwd;
using TestSupport::TempDir;

namespace {

// Feeds small settings files to fresh modules and checks the values that result. The first test
// walks a table of cases: each one's text is written to its own temporary directory, loaded from
// there, and judged by the case's check function. The second takes the option table of a module
// loaded without a file as its baseline, then writes one key at a time and compares the whole
// table with it. Loading depends on the working directory, so the file must be written and the
// directory entered before loadConfig runs.
struct ConfigCase {
    const char* name;
    const char* file;  // content of velmor.ini, or nullptr for no file
    // A plain function pointer, so a case's lambda must not capture anything.
    void (*check)(const ChessModule&);
};

ChessModule& loaded(ChessModule& m, const ConfigCase& c, TempDir& dir, bool& found) {
    // Only nullptr means no file; an empty string still creates one, which loadConfig must report
    // as found.
    if (c.file) dir.write("velmor.ini", c.file);
    // loadConfig takes no path, so the directory has to be current before the call. The guard ends
    // on return, so the check runs after it.
    ScopedCwd cwd(dir.path());
    found = m.loadConfig();
    return m;
}

const ConfigCase cases[] = {
    {"NoFileKeepsBuiltInValues", nullptr,
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 32);
         EXPECT_EQ(m.setting("LogLevel"), 7);
         EXPECT_EQ(m.settingText("SyzygyPath"), "");
         EXPECT_EQ(m.settingText("BookFile"), "");  // no book is shipped
         EXPECT_EQ(m.settingText("SMPMode"), "ybwc");
         EXPECT_EQ(m.setting("MinSplitDepth"), 4);
         EXPECT_EQ(m.setting("SyzygyProbeLimit"), 6);
     }},
    {"OnlyHashWithSpaces", "Hash = 128  \n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 128);
         EXPECT_EQ(m.setting("LogLevel"), 7);  // absent keys keep their built-in defaults
         EXPECT_EQ(m.settingText("SyzygyPath"), "");
         EXPECT_EQ(m.setting("Book"), 0);
         EXPECT_EQ(m.setting("MaxThreads"), 1);
         EXPECT_EQ(m.setting("StrengthELO"), 3200);
         EXPECT_EQ(m.setting("UseNullMovePruning"), 1);
         EXPECT_EQ(m.setting("UseLMR"), 1);
         EXPECT_EQ(m.setting("Syzygy50MoveRule"), 1);
         EXPECT_EQ(m.settingText("PersonalityFile"), "");
     }},
    {"EmptyFileGivesBuiltInDefaults", "",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 32);
         EXPECT_EQ(m.setting("LogLevel"), 7);
     }},
    {"KeysAreCaseSensitive", "hash=64\n", [](const ChessModule& m) { EXPECT_EQ(m.setting("Hash"), 32); }},
    {"MinSplitDepthAtLeastOne", "MinSplitDepth=0\n", [](const ChessModule& m) { EXPECT_EQ(m.setting("MinSplitDepth"), 1); }},
    {"EloIgnoredWithoutStrength", "UseStrength=0\nStrengthELO=2000\n",
     [](const ChessModule& m) { EXPECT_EQ(m.setting("StrengthELO"), 3200); }},
    {"EloReadWithStrength", "UseStrength=1\nStrengthELO=2000\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("UseStrength"), 1);
         // The counterpart of the case above: the same Elo line counts once UseStrength is 1.
         EXPECT_EQ(m.setting("StrengthELO"), 2000);
     }},
    {"PersonalityResetsElo", "UseStrength=1\nStrengthELO=2000\nUsePersonality=1\n",
     [](const ChessModule& m) {
         // The 2000 in the file gives way to the built-in value although UseStrength is 1.
         EXPECT_EQ(m.setting("StrengthELO"), 3200);
         EXPECT_TRUE(m.usePersonality);
     }},
    {"PersonalityTwoIsOnButNotExactlyOne", "UsePersonality=2\n",
     [](const ChessModule& m) {
         // The option keeps the number as read, while the usePersonality field is true for 1 and
         // not for 2.
         EXPECT_EQ(m.setting("UsePersonality"), 2);
         EXPECT_FALSE(m.usePersonality);
     }},
    {"InnerSpacesKept", "SyzygyPath =  /my tables/syzygy  \nPersonalityFile=a b.txt\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.settingText("SyzygyPath"), "/my tables/syzygy");
         EXPECT_EQ(m.settingText("PersonalityFile"), "a b.txt");
     }},
    {"CommentsAndShortLinesIgnored", "# Hash=5\n   ; Hash=6\nHash\nH=\n  \nMaxThreads=3\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 32);
         // The last line is still read, so the ignored lines before it do not end the reading.
         EXPECT_EQ(m.setting("MaxThreads"), 3);
     }},
    {"RepeatedKeyTakesLastValue", "Hash=5\nDrawScore=-20\nHash=7\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 7);
         EXPECT_EQ(m.setting("DrawScore"), -20);
     }},
    {"CarriageReturnsStayInStrings", "Hash=64\r\nBookFile=book.bin\r\nLogLevel=3\r\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 64);
         EXPECT_EQ(m.setting("LogLevel"), 3);
         // Spaces at the ends are trimmed but the carriage return is not. Numbers do not show it,
         // since they stop at the last digit.
         EXPECT_EQ(m.settingText("BookFile"), "book.bin\r");
     }},
    {"LeadingDigitsOfAValue", "Hash=12abc\nMaxThreads= -3\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 12);
         EXPECT_EQ(m.setting("MaxThreads"), 1);  // -3 brought into 1..256
     }},
    {"ValueWithoutNumberKeepsDefault", "Hash=abc\nMaxThreads=99999999999\nSyzygyProbeLimit=5\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 32);
         // 99999999999 does not fit a 32-bit int, so it counts as no number and the default stays;
         // 100000 in the next case fits and is brought down to 256.
         EXPECT_EQ(m.setting("MaxThreads"), 1);
         EXPECT_EQ(m.setting("SyzygyProbeLimit"), 5);
         // Fatal, because the next lines index both entries. It leaves only this lambda, and the
         // remaining cases still run.
         ASSERT_EQ(m.configProblems().size(), 2u);
         EXPECT_NE(m.configProblems()[0].find("Hash"), std::string::npos);
         EXPECT_NE(m.configProblems()[1].find("MaxThreads"), std::string::npos);
     }},
    // Numbers outside the ranges the option lines announce take the nearest end.
    {"ValuesBroughtIntoTheirRanges",
     "Hash=0\nDrawScore=2147483647\nSyzygyProbeLimit=-4\nSyzygyProbeDepth=1000\nMaxThreads=100000\n"
     "StrengthELO=12\nUseStrength=1\nLogLevel=255\nMinSplitDepth=-5\n",
     [](const ChessModule& m) {
         EXPECT_EQ(m.setting("Hash"), 1);
         // The largest 32-bit int is still a number, so it is limited to 100 and not rejected.
         EXPECT_EQ(m.setting("DrawScore"), 100);
         EXPECT_EQ(m.setting("SyzygyProbeLimit"), 0);
         EXPECT_EQ(m.setting("SyzygyProbeDepth"), 100);
         EXPECT_EQ(m.setting("MaxThreads"), 256);
         // UseStrength stands after StrengthELO in this file, so the order of the two lines does
         // not matter; 12 then rises to 1000.
         EXPECT_EQ(m.setting("StrengthELO"), 1000);
         EXPECT_EQ(m.setting("LogLevel"), 31);
         EXPECT_EQ(m.setting("MinSplitDepth"), 1);
     }},
    {"ValueWithEqualSigns", "SyzygyPath=a=b\n", [](const ChessModule& m) { EXPECT_EQ(m.settingText("SyzygyPath"), "a=b"); }},
};

TEST(Settings, ReadFromTheSettingsFile) {
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A new module for each case, so no value carries over from the one before.
        ChessModule module;
        bool found = false;
        c.check(loaded(module, c, dir, found));
        EXPECT_EQ(found, c.file != nullptr);
    }
}

// A file with one key changes that setting alone: every key it does not
// hold keeps the value it has without a file (a file with only SyzygyPath
// used to drop Hash to 1 MB and switch the log off).
TEST(Settings, OneKeyChangesOnlyItsOwnSetting) {
    TempDir none;
    ChessModule builtIn;
    {
        // An empty directory keeps a settings file lying in the test's own working directory out
        // of the baseline.
        ScopedCwd cwd(none.path());
        ASSERT_FALSE(builtIn.loadConfig());
    }
    // A value of each key other than its built-in one.
    auto otherValue = [](const ChessOption& o) -> std::string {
        switch (o.setting) {
            case ChessOption::Setting::Number:
                // One more than the built-in number, or the minimum when that is already the
                // maximum. A check option takes one more even at its maximum, so 1 becomes 2.
                return std::to_string(o.number < o.max || o.type == ChessOption::Type::Check ? o.number + 1 : o.min);
            case ChessOption::Setting::Choice:
                return "1";
            case ChessOption::Setting::Text:
                // Relies on the last combo entry not being the built-in one, and on the list not
                // being empty.
                return o.type == ChessOption::Type::Combo ? o.vars.back() : "some file.bin";
            case ChessOption::Setting::None:
                break;
        }
        return "";
    };
    int keys = 0;
    for (const ChessOption& key : builtIn.options) {
        // Options without a key cannot be set from the file, but the inner loop still compares
        // them.
        if (key.key.empty()) continue;
        keys++;
        SCOPED_TRACE(key.key);
        TempDir dir;
        dir.write("velmor.ini", key.key + "=" + otherValue(key) + "\n");
        ChessModule module;
        {
            ScopedCwd cwd(dir.path());
            ASSERT_TRUE(module.loadConfig());
        }
        EXPECT_TRUE(module.configProblems().empty());
        // Walks both option tables in step, which needs every module to build them in the same
        // order.
        auto mine = module.options.begin();
        for (const ChessOption& expected : builtIn.options) {
            const ChessOption& got = *mine++;
            // The Elo is read only with a strength limit.
            const bool own = &expected == &key && key.key != "StrengthELO";
            const bool same = got.number == expected.number && got.text == expected.text;
            // Checks both directions at once: the written key must differ from the baseline and
            // every other option must equal it. With StrengthELO as the key, nothing may differ.
            EXPECT_EQ(same, !own) << (expected.key.empty() ? expected.name : expected.key) << ": " << got.number
                                  << " '" << got.text << "' against " << expected.number << " '" << expected.text
                                  << "'";
        }
    }
    // Keeps the test from passing when the loop skipped nearly every option.
    EXPECT_GT(keys, 15);
}

}  // namespace
