/*
 * Hands the given paths to the table base initialisation.
 */
#include "protocol/module.h"
#include "tablebases/tablebases.h"

void ChessModule::loadTablebases(const std::string& paths) {
    TableBases::init_tablebases(paths.c_str());
}
