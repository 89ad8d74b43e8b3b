#pragma once

#include <sstream>
#include <string>

class ChessModule;

// The debugging commands shared by both protocols (perft, perftd, divide,
// printBoard, eval, printHashKey, printFEN, and spsa: the search parameters
// in OpenBench's SPSA input format). Returns false when the word is none of
// them.
// The protocol ends a running search before it hands one over.
bool handleDebugCommand(ChessModule& module, const std::string& word, std::istringstream& line);
bool isDebugCommand(const std::string& word);

// The move-tree counts of the engine's current position, sent as reports
// through the module (also the reports of the command-line tools). A depth
// below 1 is refused with a message.
enum class PerftReport { Perft, Perftd, Divide };
void sendPerftReport(ChessModule& module, PerftReport kind, int depth);
