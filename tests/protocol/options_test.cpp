// The options table: option lines, values from the front end and from the
// settings file, and the actions of the module's options.
#include "protocol/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/config_file.h"
#include "protocol/module.h"
#include "search/search_params.h"
#include "support/process.h"

using TestSupport::TempDir;

namespace {

ChessOption option(ChessOption::Type type, const std::string& name) {
    ChessOption o;
    o.type = type;
    o.name = name;
    return o;
}

TEST(Options, ValuesFromTheFrontEnd) {
    ChessOption spin = option(ChessOption::Type::Spin, "Hash");
    spin.min = 1;
    spin.max = 65536;
    spin.number = 16;
    EXPECT_TRUE(spin.parseValue("64"));
    EXPECT_EQ(spin.number, 64);
    EXPECT_FALSE(spin.parseValue("lots"));
    EXPECT_FALSE(spin.parseValue("64 MB"));
    EXPECT_EQ(spin.number, 64);
    // Outside the range: the nearest end.
    EXPECT_TRUE(spin.parseValue("0"));
    EXPECT_EQ(spin.number, 1);
    EXPECT_TRUE(spin.parseValue("99999999999"));
    EXPECT_EQ(spin.number, 65536);

    // A check is true or false in any case (GUIs differ); any other word
    // is refused and leaves it as it was.
    ChessOption check = option(ChessOption::Type::Check, "Ponder");
    const struct {
        const char* value;
        bool taken, on;
    } checks[] = {{"true", true, true},   {"false", true, false}, {"True", true, true}, {"FALSE", true, false},
                  {"TRUE", true, true},   {"yes", false, true},   {"1", false, true},   {"", false, true},
                  {"true ", false, true}, {"fAlSe", true, false}, {"on", false, false}};
    for (const auto& c : checks) {
        EXPECT_EQ(check.parseValue(c.value), c.taken) << c.value;
        EXPECT_EQ(check.isOn(), c.on) << c.value;
    }
    EXPECT_EQ(check.expectedValue(), "true or false");
    EXPECT_EQ(spin.expectedValue(), "a whole number (1 to 65536)");

    ChessOption combo = option(ChessOption::Type::Combo, "SMPMode");
    combo.vars = {"ybwc", "lazy"};
    combo.text = "ybwc";
    EXPECT_FALSE(combo.parseValue("fast"));
    EXPECT_EQ(combo.text, "ybwc");
    EXPECT_TRUE(combo.parseValue("lazy"));
    EXPECT_EQ(combo.text, "lazy");
    EXPECT_EQ(combo.expectedValue(), "one of ybwc, lazy");

    ChessOption text = option(ChessOption::Type::String, "SyzygyPath");
    EXPECT_TRUE(text.parseValue("/my tables/syzygy;/more"));
    EXPECT_EQ(text.text, "/my tables/syzygy;/more");
}

TEST(Options, ValuesFromTheSettingsFile) {
    TempDir dir;
    dir.write("s.ini", "Mode=1\nRule=2\nFlag=2\nKind=other\nCount=x\n");
    ConfigFile file;
    ASSERT_TRUE(file.load(dir.file("s.ini")));

    ChessOption choice = option(ChessOption::Type::Combo, "LimitStrengthMode");
    choice.key = "Mode";
    choice.setting = ChessOption::Setting::Choice;
    choice.vars = {"speed", "nodes"};
    choice.builtIn = "0";
    choice.readSetting(&file);
    EXPECT_EQ(choice.text, "nodes");
    choice.readSetting(nullptr);
    EXPECT_EQ(choice.text, "speed");

    // A check counts any number but 0 as on, or only 1 when asked to.
    ChessOption flag = option(ChessOption::Type::Check, "Flag");
    flag.key = "Flag";
    flag.setting = ChessOption::Setting::Number;
    flag.builtIn = "0";
    flag.readSetting(&file);
    EXPECT_EQ(flag.number, 2);
    EXPECT_TRUE(flag.isOn());
    flag.onlyOneIsOn = true;
    EXPECT_FALSE(flag.isOn());

    // A combo spelled wrongly in the file takes its first choice.
    ChessOption kind = option(ChessOption::Type::Combo, "Kind");
    kind.key = "Kind";
    kind.setting = ChessOption::Setting::Text;
    kind.vars = {"ybwc", "lazy"};
    kind.builtIn = "ybwc";
    kind.readSetting(&file);
    EXPECT_EQ(kind.text, "ybwc");

    // A number that cannot be read keeps the built-in default and is reported.
    ChessOption count = option(ChessOption::Type::Spin, "Count");
    count.key = "Count";
    count.setting = ChessOption::Setting::Number;
    count.builtIn = "5";
    count.min = 0;
    count.max = 100;
    count.readSetting(&file);
    EXPECT_EQ(count.number, 5);
    ASSERT_EQ(file.problems().size(), 1u);
    EXPECT_NE(file.problems()[0].find("Count"), std::string::npos);
    // A default outside the range is brought into it as well.
    count.builtIn = "-1";
    count.readSetting(&file);
    EXPECT_EQ(count.number, 0);
}

TEST(Options, OptionLines) {
    ChessOption spin = option(ChessOption::Type::Spin, "DrawScore");
    spin.number = -15;
    spin.min = -100;
    spin.max = 100;
    ChessOption check = option(ChessOption::Type::Check, "Ponder");
    ChessOption combo = option(ChessOption::Type::Combo, "SMPMode");
    combo.vars = {"ybwc", "lazy"};
    combo.text = "lazy";
    ChessOption text = option(ChessOption::Type::String, "PersonalityFile");
    const struct {
        const ChessOption& option;
        const char* line;
    } cases[] = {
        {spin, "option name DrawScore type spin default -15 min -100 max 100"},
        {check, "option name Ponder type check default false"},
        {combo, "option name SMPMode type combo default lazy var ybwc var lazy"},
        {text, "option name PersonalityFile type string default "},
        {option(ChessOption::Type::Button, "Clear Hash"), "option name Clear Hash type button"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.option.uciLine(), c.line);
}

// The module's options: names and keys are separate (the option "Book" is
// the key "BookFile"; the key "Book" belongs to "OwnBook"), and an action
// changes the engine.
TEST(Options, ModuleOptionsByNameAndKey) {
    ChessModule module;
    EXPECT_EQ(module.options.findByName("Book")->key, "BookFile");
    EXPECT_EQ(module.options.byKey("Book").name, "OwnBook");
    EXPECT_EQ(module.options.findByName("MaxThreads"), nullptr);     // a key, not a name
    EXPECT_EQ(module.options.findByName("MinSplitDepth"), nullptr);  // the settings file's only

    ChessOption& multiPV = *module.options.findByName("MultiPV");
    EXPECT_TRUE(module.changeOption(multiPV, "50"));
    EXPECT_EQ(module.engine.searchSettings().multiPV, 32);  // limited by the action
    EXPECT_FALSE(module.changeOption(multiPV, "many"));
    EXPECT_EQ(module.engine.searchSettings().multiPV, 32);

    ChessOption& nullMove = *module.options.findByName("NullMovePruning");
    EXPECT_TRUE(module.changeOption(nullMove, "false"));
    EXPECT_FALSE(module.engine.searchSettings().useNullMovePruning);
}

// The README's options table says what the option lines say: every option
// in their order, its type, default and range (a string's empty default as
// "empty", where the table said `<empty>` for SyzygyPath while uci printed
// nothing), a combo's choices with the default first.
TEST(Options, TheReadmeTableShowsTheOptionLines) {
    std::ifstream in(std::string(VELMOR_TEST_DATA) + "/../../README.md");
    ASSERT_TRUE(in.is_open());
    std::vector<std::pair<std::string, std::string>> rows;  // name, type column
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| option | type (default, range) |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        const size_t second = line.find(" | ", 2), third = line.find(" | ", second + 3);
        ASSERT_NE(third, std::string::npos) << line;
        rows.emplace_back(line.substr(2, second - 2), line.substr(second + 3, third - second - 3));
    }
    auto shown = [](const ChessOption& o) -> std::string {
        auto quoted = [](const std::string& text) {
            return text.find('<') != std::string::npos ? "`" + text + "`" : text;
        };
        switch (o.type) {
            case ChessOption::Type::Spin:
                return "spin (" + std::to_string(o.number) + ", " + std::to_string(o.min) + ".." +
                       std::to_string(o.max) + ")";
            case ChessOption::Type::Check:
                return std::string("check (") + (o.isOn() ? "true" : "false") + ")";
            case ChessOption::Type::Combo: {
                std::string text = "combo (" + o.text;
                for (const std::string& var : o.vars)
                    if (var != o.text) text += ", " + var;
                return text + ")";
            }
            case ChessOption::Type::String:
                return "string (" + (o.text.empty() ? std::string("empty") : quoted(o.text)) + ")";
            case ChessOption::Type::Button:
                return "button";
        }
        return "";
    };
    ChessModule module;
    std::vector<std::pair<std::string, std::string>> expected;
    for (const ChessOption& o : module.options) {
        if (o.name.empty()) continue;
        const auto& parameters = searchParameters();
        if (std::any_of(parameters.begin(), parameters.end(),
                        [&](const ChessSearchParameter& p) { return o.name == p.name; }))
            continue;  // a tuning build's
        expected.emplace_back(o.name, shown(o));
    }
    EXPECT_EQ(rows, expected);
}

}  // namespace
