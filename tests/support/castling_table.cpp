/*
 * Reads the table of castling cases and splits a case's move list into the last move and those
 * before it. Each line is trimmed, cut at its bars and checked before it becomes a case. The
 * checks are gtest expectations, which record a failure without stopping, so the good rows are
 * returned even then.
 */
#include "support/castling_table.h"

#include <gtest/gtest.h>

#include <fstream>

namespace TestSupport {

namespace {

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    // The \r is cut only at the end, so "own\r" from a file with CRLF line ends still equals
    // "own".
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

}  // namespace

std::string StandardCastlingCase::lastMove() const {
    const size_t space = moves.rfind(' ');
    return space == std::string::npos ? moves : moves.substr(space + 1);
}

// A single move has nothing before it: "e1h1" gives "", "e1h1 e8h8" gives "e1h1".
std::string StandardCastlingCase::movesBeforeLast() const {
    const size_t space = moves.rfind(' ');
    return space == std::string::npos ? "" : moves.substr(0, space);
}

std::vector<StandardCastlingCase> readStandardCastlingTable() {
    const std::string name = std::string(VELMOR_TEST_DATA) + "/standard-castling-moves.txt";
    std::ifstream in(name);
    EXPECT_TRUE(in.is_open()) << name;
    std::vector<StandardCastlingCase> cases;
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        number++;
        if (trimmed(text).empty() || text[0] == '#') continue;
        std::vector<std::string> fields;
        // The text after the last bar is a field too, so three bars give four fields.
        for (size_t at = 0;;) {
            const size_t bar = text.find('|', at);
            fields.push_back(trimmed(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        const bool good = fields.size() == 4 && !fields[0].empty() && !fields[1].empty() && !fields[2].empty() &&
                          (fields[3] == "chess.js" || fields[3] == "own");
        EXPECT_TRUE(good) << name << " line " << number << ": " << text;
        if (!good) continue;
        StandardCastlingCase c;
        c.line = number;
        c.fen = fields[0];
        c.moves = fields[1];
        // An empty third field was turned away above, so an empty after can only mean refused.
        c.after = fields[2] == "refused" ? "" : fields[2];
        c.reference = fields[3];
        cases.push_back(c);
    }
    EXPECT_GT(cases.size(), 20u) << name;
    return cases;
}

}  // namespace TestSupport
