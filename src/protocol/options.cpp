/*
 * Turns text into option values and back. Values enter by two routes: the settings file or
 * built-in default through readSetting, and front-end text through parseValue; on both, a spin is
 * clamped to its range. Neither route runs onChange, so running the action is left to the caller.
 * The two listing functions print the current value as the default, so settings have to be read
 * before options are announced. The container finds options by linear scan, and the first match
 * wins.
 */
#include "protocol/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/config_file.h"
#include "base/text.h"

// Needs min <= max, as std::clamp requires. A spin declared without a range has 0 to 0 and so is
// pinned to 0.
void ChessOption::clampToRange() {
    if (type == Type::Spin) number = std::clamp(number, min, max);
}

bool ChessOption::parseValue(const std::string& value) {
    switch (type) {
        case Type::Spin:
            if (!parseIntWord(value, number)) return false;
            clampToRange();
            return true;
        case Type::Check: {
            std::string word = value;
            // The cast matters: tolower is undefined for negative values, which a plain char may
            // hold for non-ASCII input.
            for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (word != "true" && word != "false") return false;
            number = word == "true" ? 1 : 0;
            return true;
        }
        // Choices match exactly, case included, unlike the words of a check.
        case Type::Combo:
            if (std::find(vars.begin(), vars.end(), value) == vars.end()) return false;
            text = value;
            return true;
        case Type::String:
            text = value;
            return true;
        case Type::Button:
            return true;
    }
    return false;
}

// Runs the real parser on a copy, so this answer and a later parseValue cannot disagree.
bool ChessOption::accepts(const std::string& value) const {
    ChessOption trial = *this;
    trial.onChange = nullptr;
    return trial.parseValue(value);
}

std::string ChessOption::expectedValue() const {
    switch (type) {
        case Type::Spin:
            return "a whole number (" + std::to_string(min) + " to " + std::to_string(max) + ")";
        case Type::Check:
            return "true or false";
        case Type::Combo: {
            std::string text = "one of ";
            for (size_t i = 0; i < vars.size(); i++) text += (i ? ", " : "") + vars[i];
            return text;
        }
        case Type::String:
            return "any text";
        case Type::Button:
            return "no value";
    }
    return "";
}

void ChessOption::readSetting(ConfigFile* file) {
    switch (setting) {
        case Setting::None:
            // Not in the settings file: the built-in value.
            number = std::atoi(builtIn.c_str());
            text = builtIn;
            clampToRange();
            return;
        case Setting::Number:
        case Setting::Choice: {
            int value = std::atoi(builtIn.c_str());
            if (file) value = file->getInt(key, value);
            // Only a spin is clamped here. A check keeps the raw number, so 2 in the file counts
            // as on, or as off when onlyOneIsOn is set.
            if (setting == Setting::Number) {
                number = value;
                clampToRange();
            } else {
                // Needs at least two choices. With "ybwc" and "lazy", 0 picks "ybwc" while 1, 5 or
                // -1 picks "lazy".
                text = vars[value != 0 ? 1 : 0];
            }
            return;
        }
        case Setting::Text:
            text = file ? file->get(key, builtIn) : builtIn;
            // A choice the file names wrongly falls back to the first one.
            if (type == Type::Combo && std::find(vars.begin(), vars.end(), text) == vars.end()) text = vars[0];
            return;
    }
}

std::string ChessOption::uciLine() const {
    std::string line = "option name " + name + " type ";
    switch (type) {
        case Type::Spin:
            return line + "spin default " + std::to_string(number) + " min " + std::to_string(min) + " max " +
                   std::to_string(max);
        case Type::Check:
            return line + "check default " + (isOn() ? "true" : "false");
        case Type::Combo:
            line += "combo default " + text;
            for (const std::string& var : vars) line += " var " + var;
            return line;
        case Type::String:
            return line + "string default " + text;
        case Type::Button:
            return line + "button";
    }
    return line;
}

std::string ChessOption::xboardFeature() const {
    switch (type) {
        case Type::Spin:
            return name + " -spin " + std::to_string(number) + " " + std::to_string(min) + " " + std::to_string(max);
        case Type::Check:
            return name + " -check " + (isOn() ? "1" : "0");
        case Type::Combo: {
            std::string text = name + " -combo";
            // The current choice gets a star: with "lazy" chosen from "ybwc" and "lazy", the
            // result is "NAME -combo ybwc /// *lazy".
            for (size_t i = 0; i < vars.size(); i++)
                text += (i ? " /// " : " ") + std::string(vars[i] == this->text ? "*" : "") + vars[i];
            return text;
        }
        case Type::String:
            return name + (isFile ? " -file " : " -string ") + text;
        case Type::Button:
            return name + " -button";
    }
    return name;
}

ChessOption& ChessOptions::add(ChessOption option) {
    options.push_back(std::move(option));
    return options.back();
}

// Options without a name are skipped, so an empty name from a malformed setoption line finds
// nothing instead of a file-only setting.
ChessOption* ChessOptions::findByName(const std::string& name) {
    for (ChessOption& o : options)
        if (!o.name.empty() && o.name == name) return &o;
    return nullptr;
}

namespace {

// Being noreturn lets byKey end with this call and no return statement.
[[noreturn]] void missing(const char* what, const std::string& name) {
    // A name written wrongly in the program itself.
    std::fprintf(stderr, "internal error: no option with the %s '%s'\n", what, name.c_str());
    std::abort();
}

}  // namespace

ChessOption& ChessOptions::byName(const std::string& name) {
    ChessOption* option = findByName(name);
    if (!option) missing("name", name);
    return *option;
}

ChessOption& ChessOptions::byKey(const std::string& key) {
    for (ChessOption& o : options)
        if (!o.key.empty() && o.key == key) return o;
    missing("settings key", key);
}

const ChessOption& ChessOptions::byKey(const std::string& key) const {
    // The cast shares one lookup; the scan modifies nothing, and the result is handed back as
    // const.
    return const_cast<ChessOptions&>(*this).byKey(key);
}

// Overwrites every option, those without a settings key included, so a repeated call discards
// changes made by the front end.
void ChessOptions::readSettings(ConfigFile* file) {
    for (ChessOption& o : options) o.readSetting(file);
}
