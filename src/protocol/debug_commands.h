#pragma once

#include <sstream>
#include <string>

class ChessModule;

// The debugging commands shared by both protocols (perft, perftd, divide,
// printBoard, eval, printHashKey, printFEN). Returns false when the word is
// none of them.
bool handleDebugCommand(ChessModule& module, const std::string& word, std::istringstream& line);
