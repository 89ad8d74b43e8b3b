/*
 * Reads "key = value" lines into a list that keeps the order of first appearance, and answers
 * lookups by walking it. Loading does not empty the list, so a second file adds to the first and
 * overrides its keys.
 */
#include "base/config_file.h"

#include <filesystem>
#include <fstream>

#include "base/text.h"

bool ConfigFile::load(const std::string& fileName) {
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) return false;
    std::ifstream in(fileName);
    if (!in.is_open()) return false;
    std::string line;
    while (std::getline(in, line)) {
        // The shortest line with both a key and a value has three characters, as "k=v".
        if (line.size() <= 2) continue;
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
        // Split at the first '=', so "opts=a=b" gives the key "opts" and the value "a=b".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trimString(line.substr(0, eq));
        std::string value = trimString(line.substr(eq + 1));
        bool replaced = false;
        for (auto& item : items) {
            if (item.first == key) {
                item.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) items.emplace_back(key, value);
    }
    return true;
}

std::string ConfigFile::get(const std::string& key, const std::string& defaultValue) const {
    for (const auto& item : items)
        if (item.first == key) return item.second;
    return defaultValue;
}

// A missing key gives the default silently; a value that does not parse also leaves a message in
// issues.
int ConfigFile::getInt(const std::string& key, int defaultValue) {
    for (const auto& item : items) {
        if (item.first != key) continue;
        int value;
        if (parseLeadingInt(item.second, value)) return value;
        issues.push_back("invalid integer value '" + item.second + "' for key " + key + ", using default " +
                         std::to_string(defaultValue));
        return defaultValue;
    }
    return defaultValue;
}

std::string ConfigFile::trimString(const std::string& text) const {
    size_t first = text.find_first_not_of(' ');
    // Text of spaces only must leave here, since substr would throw for npos.
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}
