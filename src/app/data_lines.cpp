/*
 * Splits a data line into FEN, score and result, and tallies rejected lines with their reasons. A
 * non-empty answer from readDataLine is the reason that add stores. Nothing here locks, so threads
 * need a ChessBadLines each, joined by merge before report.
 */
#include "app/data_lines.h"

#include <algorithm>
#include <cmath>

#include "app/command_line.h"
#include "base/score.h"
#include "base/text.h"

std::string readDataLine(const std::string& text, ChessDataLine& line) {
    const size_t a = text.find('|');
    // A missing first '|' carries npos into b, so one test covers both separators.
    const size_t b = a == std::string::npos ? a : text.find('|', a + 1);
    if (b == std::string::npos) return "not '<FEN> | <score> | <result>'";
    std::string result = text.substr(b + 1);
    if (!result.empty() && result.back() == '\r') result.pop_back();  // a file written on Windows
    result = trimSpaces(result);
    const std::string score = trimSpaces(text.substr(a + 1, b - a - 1));
    if (!readFiniteNumber(score, line.score)) return "the score '" + score + "' is not a number";
    // No search score reaches a mate's, and the generator writes none: a
    // larger one is not a score.
    if (std::abs(line.score) > Score::MATE) return "the score " + score + " is beyond any score";
    if (!readFiniteNumber(result, line.result) || !(line.result == 0 || line.result == 0.5 || line.result == 1))
        return "the result '" + result + "' is not 1.0, 0.5 or 0.0";
    // Set only on success; after a failure line may already hold the new score beside its old FEN.
    line.fen = text.substr(0, a);
    return "";
}

void ChessBadLines::add(uint64_t lineNumber, const std::string& why) {
    total++;
    if (first.size() < SHOWN || lineNumber < first.back().first) {
        first.insert(std::upper_bound(first.begin(), first.end(), std::make_pair(lineNumber, why)), {lineNumber, why});
        if (first.size() > SHOWN) first.pop_back();
    }
}

void ChessBadLines::merge(const ChessBadLines& other) {
    const uint64_t before = total;
    for (const auto& [number, why] : other.first) add(number, why);
    // add has counted just the shown lines: 3 here plus 25 there, 10 shown, gives 13, so the total
    // is set to 28.
    total = before + other.total;
}

void ChessBadLines::report(std::ostream& out, const std::string& tool, const std::string& file) const {
    for (const auto& [number, why] : first) out << tool << ": " << file << " line " << number << ": " << why << "\n";
    if (total > first.size())
        out << tool << ": " << file << ": " << total - first.size() << " more bad lines skipped\n";
    out.flush();
}
