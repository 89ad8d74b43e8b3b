#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The lines of the data generator's files, as the tuner and the network
// trainer read them: "<FEN> | <score> | <result>", the search score in
// centipawns and the game's result (1, 0.5 or 0) for White.
struct ChessDataLine {
    std::string fen;
    double score = 0;
    double result = 0.5;
};

// Reads the score and the result of a line (the FEN is only cut out: each
// tool sets it on its board). Empty when both are good, else what is wrong:
// a missing field, a number that is not one (nan, inf, text), a result
// other than 1, 0.5 and 0, a score beyond any the engine gives.
std::string readDataLine(const std::string& text, ChessDataLine& line);

// The lines of a file a tool skipped: how many, and the first few with
// their numbers and what was wrong, for the tool's report.
class ChessBadLines {
public:
    static constexpr size_t SHOWN = 10;

    void add(uint64_t lineNumber, const std::string& why);
    // Those of another part of the same file (read on another thread).
    void merge(const ChessBadLines& other);
    uint64_t count() const { return total; }
    // One line "<tool>: <file> line <n>: <why>" for each shown, then how
    // many more there were.
    void report(std::ostream& out, const std::string& tool, const std::string& file) const;

private:
    uint64_t total = 0;
    std::vector<std::pair<uint64_t, std::string>> first;  // by line number
};
