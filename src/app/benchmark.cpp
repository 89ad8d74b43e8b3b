#include <iostream>

#include "protocol/module.h"

// Not part of this build yet.
bool ChessModule::cmdBenchmark(int, int, int, int, const std::string&) {
    std::cerr << "-benchmark is not available in this build" << std::endl;
    return false;
}
