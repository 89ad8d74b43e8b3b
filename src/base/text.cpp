#include "base/text.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool parseInt64Word(const std::string& word, long long& value) {
    size_t i = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
    if (i >= word.size()) return false;
    long long v = 0;
    for (; i < word.size(); i++) {
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
        if (v < LLONG_MAX / 10) v = v * 10 + (word[i] - '0');  // very long numbers saturate
    }
    value = word[0] == '-' ? -v : v;
    return true;
}

bool parseIntWord(const std::string& word, int& value) {
    long long v;
    if (!parseInt64Word(word, v)) return false;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
    return true;
}

bool parseIntWordExact(const std::string& word, int& value) {
    long long v;
    if (!parseInt64Word(word, v) || v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    return true;
}

bool parseLeadingInt(const std::string& text, int& value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = int(v);
    return true;
}

std::string formatNumber(uint64_t n) {
    if (n < 1000) return std::to_string(n);
    std::string low = std::to_string(n % 1000);
    return formatNumber(n / 1000) + " " + std::string(3 - low.size(), '0') + low;
}

std::string formatShort(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string trimSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool readFiniteNumber(const std::string& word, double& value) {
    if (word.empty() || std::isspace(static_cast<unsigned char>(word[0]))) return false;
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    // strtod also reads "nan" and "inf", and overflows to infinity: a
    // number that would poison every sum after it.
    if (end != word.c_str() + word.size() || !std::isfinite(number)) return false;
    value = number;
    return true;
}
