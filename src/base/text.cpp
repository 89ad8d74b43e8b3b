#include "base/text.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The sign and magnitude of a whole decimal word; false when it is none.
// A magnitude beyond 64 bits sets overflow (the digits are all read).
bool readDecimalWord(const std::string& word, bool& negative, uint64_t& magnitude, bool& overflow) {
    const size_t start = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
    if (start >= word.size()) return false;
    negative = word[0] == '-';
    magnitude = 0;
    overflow = false;
    for (size_t i = start; i < word.size(); i++) {
        if (word[i] < '0' || word[i] > '9') return false;
        const uint64_t digit = uint64_t(word[i] - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
    }
    return true;
}

// The word's value when it lies within [min, max].
bool readIntegerIn(const std::string& word, long long min, long long max, long long& value) {
    bool negative = false, overflow = false;
    uint64_t magnitude = 0;
    if (!readDecimalWord(word, negative, magnitude, overflow) || overflow) return false;
    // The magnitudes of the range's ends (min's taken without overflow).
    const uint64_t lowest = min < 0 ? uint64_t(-(min + 1)) + 1 : 0, highest = max > 0 ? uint64_t(max) : 0;
    if (negative ? magnitude > lowest : magnitude > highest) return false;
    const long long v = !negative        ? static_cast<long long>(magnitude)
                        : magnitude == 0 ? 0
                                         : -static_cast<long long>(magnitude - 1) - 1;
    if (v < min || v > max) return false;
    value = v;
    return true;
}

}  // namespace

bool parseInt64Word(const std::string& word, long long& value) {
    return readIntegerIn(word, LLONG_MIN, LLONG_MAX, value);
}

bool parseIntWordExact(const std::string& word, int& value) {
    long long v;
    if (!readIntegerIn(word, INT_MIN, INT_MAX, v)) return false;
    value = int(v);
    return true;
}

bool parseIntWord(const std::string& word, int& value) {
    bool negative = false, overflow = false;
    uint64_t magnitude = 0;
    if (!readDecimalWord(word, negative, magnitude, overflow)) return false;
    if (negative)
        value = overflow || magnitude >= uint64_t(INT_MAX) + 1 ? INT_MIN : -int(magnitude);
    else
        value = overflow || magnitude >= uint64_t(INT_MAX) ? INT_MAX : int(magnitude);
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
        // One more than INT_MAX passes here because the sign is not applied yet: -2147483648 is
        // accepted, while 2147483648 fails the range test below.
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
    // The zeros keep inner groups three digits wide: 1005 splits into 1 and 5 and gives "1 005".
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
    // strtod reads hexadecimal too ("0x10" as 16, "0x1p4"): not a number
    // any of the texts read here writes.
    if (word.find_first_of("xX") != std::string::npos) return false;
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    // strtod also reads "nan" and "inf", and overflows to infinity: a
    // number that would poison every sum after it.
    if (end != word.c_str() + word.size() || !std::isfinite(number)) return false;
    value = number;
    return true;
}
