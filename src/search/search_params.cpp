/*
 * Expands the parameter list into one table whose rows point at the live values. The setter and
 * the SPSA listing both walk it. Only a tuning build writes through the pointers; otherwise the
 * setter just returns false.
 */
#include "search/search_params.h"

#include <cstring>

#include "search/search.h"

namespace {

#define VELMOR_PARAMETER_ROW(name, value, min, max, step) {#name, value, min, max, step, &SearchParams::name},
const ChessSearchParameter parameters[] = {VELMOR_SEARCH_PARAMETERS(VELMOR_PARAMETER_ROW)};
#undef VELMOR_PARAMETER_ROW

}  // namespace

std::span<const ChessSearchParameter> searchParameters() {
    return parameters;
}

bool setSearchParameter(const char* name, int value) {
#ifdef VELMOR_TUNE
    for (const ChessSearchParameter& p : parameters) {
        if (std::strcmp(p.name, name) != 0) continue;
        if (value < p.min || value > p.max) return false;
        *const_cast<int*>(p.value) = value;
        // Must follow the write, so that the derived tables use the new value.
        ChessSearch::initTables();
        return true;
    }
#else
    (void)name;
    (void)value;
#endif
    return false;
}

// Reads the current value through the pointer, not defaultValue, so earlier changes show up.
std::string searchParametersForSpsa() {
    std::string text;
    for (const ChessSearchParameter& p : parameters)
        text += std::string(p.name) + ", int, " + std::to_string(*p.value) + ", " + std::to_string(p.min) + ", " +
                std::to_string(p.max) + ", " + std::to_string(p.step) + ", 0.002\n";
    return text;
}
