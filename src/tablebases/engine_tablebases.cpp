#include "protocol/module.h"

// Tablebases are not part of this build yet.
void ChessModule::loadTablebases(const std::string&) {}
