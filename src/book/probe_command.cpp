#include <iostream>

#include "protocol/module.h"

// Not part of this build yet.
bool ChessModule::cmdProbeBook(const std::string&) {
    std::cerr << "-probebook is not available in this build" << std::endl;
    return false;
}
