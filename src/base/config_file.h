#pragma once

#include <string>
#include <utility>
#include <vector>

// Reader of key=value text files (the settings file and personality files).
// Keys are unique and kept in order of first appearance; a repeated key
// replaces the earlier value in place.
class ConfigFile {
public:
    bool load(const std::string& fileName);

    std::string get(const std::string& key, const std::string& defaultValue) const;

    // The value as a decimal integer (leading blanks, sign and digits; the
    // rest of the text is ignored). A value without a number, or one that
    // does not fit an int, yields defaultValue and is noted in problems().
    int getInt(const std::string& key, int defaultValue);

    std::string trimString(const std::string& text) const;

    const std::vector<std::pair<std::string, std::string>>& entries() const { return items; }
    // Messages about values that could not be used, in the order met.
    const std::vector<std::string>& problems() const { return issues; }

private:
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<std::string> issues;
};
