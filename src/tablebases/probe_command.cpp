#include <iostream>

#include "protocol/module.h"

// Not part of this build yet.
bool ChessModule::cmdProbeTablebases(const std::string&) {
    std::cerr << "-probetb is not available in this build" << std::endl;
    return false;
}
