#pragma once

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// A data file with bad lines among its good ones: after every third good
// line comes one made from it whose score, result or FEN is not a number or
// a position (nan, inf, text, a score beyond any, a result that is none),
// each kind once. The good lines keep their order.
struct SpoiltData {
    std::string text;
    std::vector<int> badLines;  // their numbers, from 1
};

inline SpoiltData spoilData(const std::string& clean) {
    const char* const spoilers[][2] = {
        {"nan", "0.5"},   {"inf", "1.0"}, {"-inf", "0.0"}, {"1e999", "0.5"}, {"12abc", "0.5"},
        {"99999", "1.0"}, {"10", "nan"},  {"10", "0.7"},   {"", ""},  // the last: no position
    };
    SpoiltData spoilt;
    std::istringstream in(clean);
    int number = 0;
    size_t next = 0;
    for (std::string line; std::getline(in, line);) {
        spoilt.text += line + "\n";
        number++;
        if (number % 4 != 3 || next == std::size(spoilers)) continue;
        const char* const* spoiler = spoilers[next++];
        const std::string fen = line.substr(0, line.find('|'));
        spoilt.text += *spoiler[0] ? fen + "| " + spoiler[0] + " | " + spoiler[1] + "\n" : "no position | 10 | 0.5\n";
        spoilt.badLines.push_back(++number);
    }
    return spoilt;
}

}  // namespace TestSupport
