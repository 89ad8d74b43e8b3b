#include <iostream>

#include "protocol/module.h"

// Not part of this build yet.
bool ChessModule::cmdRunTestSuite(int, int, int, int, const std::string&) {
    std::cerr << "-testsuite is not available in this build" << std::endl;
    return false;
}
