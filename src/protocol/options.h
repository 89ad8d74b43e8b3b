#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

class ConfigFile;

// One setting of the engine, declared once: the name the front ends see and
// its type, range and choices; the key of the settings file and the
// built-in default; the current value; and what a change from the front end
// does.
struct ChessOption {
    enum class Type { Spin, Check, Combo, String, Button };
    // How the settings file writes the value: a number (also for a check:
    // 0 is off), a number choosing a combo entry (0 the first, any other the
    // second), or text.
    enum class Setting { None, Number, Choice, Text };

    std::string name;  // front-end name; empty for a setting of the file only
    Type type = Type::String;
    std::string key;  // settings-file key; empty for an option of the front ends only
    Setting setting = Setting::None;
    // The value unless the settings file gives one (no file, or a file
    // without the key).
    std::string builtIn;
    // The range of a spin: every value, from wherever it comes, is brought
    // into it.
    int min = 0;
    int max = 0;
    std::vector<std::string> vars;
    // A check counts as on only when its number is exactly 1 (not any
    // number but 0).
    bool onlyOneIsOn = false;
    // Whether a change may reach a running search (otherwise it waits for
    // the search to end).
    bool appliesDuringSearch = false;
    // Whether the action runs only when the value differs from the current one.
    bool actsOnNewValueOnly = false;
    // Whether xboard lists it among the engine's options (settings xboard
    // has commands of its own for are not listed), and whether its text
    // names a file.
    bool offeredToXboard = true;
    bool isFile = false;
    // What a change from the front end does, after the value is stored.
    std::function<void(const ChessOption&)> onChange;

    // The current value: the number of a spin or a check, the text of a
    // combo or a string.
    int number = 0;
    std::string text;

    bool isOn() const { return onlyOneIsOn ? number == 1 : number != 0; }

    // The value as the front end writes it; false, and nothing changed,
    // when it is not one (a spin without a whole number, a check neither
    // true nor false, a combo outside its choices). A spin outside its
    // range takes the nearest end; a check's true and false may be written
    // in any case.
    bool parseValue(const std::string& value);
    // Whether parseValue would take the value (the option is not changed).
    bool accepts(const std::string& value) const;
    // What the option takes, for a message about a value it refused
    // ("true or false", "a whole number (1 to 256)", "one of ybwc, lazy").
    std::string expectedValue() const;
    // The value of the settings file, or the built-in default when the file
    // or the key is missing; a number that cannot be read keeps the default
    // and leaves a message in the file's problems.
    void readSetting(ConfigFile* file);
    // The UCI option line, default included.
    std::string uciLine() const;
    // The text of xboard's option feature: NAME -TYPE and the current value
    // (and range or choices).
    std::string xboardFeature() const;

private:
    void clampToRange();
};

// The engine's settings in declaration order (the order of the option lines).
// An option keeps its address once added.
class ChessOptions {
public:
    ChessOption& add(ChessOption option);
    // By front-end name (nullptr when there is none).
    ChessOption* findByName(const std::string& name);
    // By front-end name and by settings key: the option must exist.
    ChessOption& byName(const std::string& name);
    const ChessOption& byKey(const std::string& key) const;
    ChessOption& byKey(const std::string& key);

    // Every setting from the settings file (nullptr: no file); the file
    // keeps the messages about values that could not be read.
    void readSettings(ConfigFile* file);

    std::deque<ChessOption>::const_iterator begin() const { return options.begin(); }
    std::deque<ChessOption>::const_iterator end() const { return options.end(); }

private:
    // A deque: an option added keeps its address.
    std::deque<ChessOption> options;
};
