#pragma once

#include <sstream>
#include <string>

class ChessModule;

// The debugging commands shared by both protocols (perft, perftd, divide,
// printBoard, eval, printHashKey, printFEN). Returns false when the word is
// none of them.
bool handleDebugCommand(ChessModule& module, const std::string& word, std::istringstream& line);

// A whole decimal int; false for anything else.
bool parseIntWord(const std::string& word, int& value);
// A whole decimal int clamped to 64 bits.
bool parseInt64Word(const std::string& word, long long& value);
