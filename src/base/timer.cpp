/*
 * Splits a millisecond count into hours, minutes, seconds and milliseconds for display: 3723004
 * becomes 01:02:03.004.
 */
#include "base/timer.h"

#include <cstdio>

namespace Timer {

std::string timeToString(unsigned long long ms) {
    unsigned long long hours = ms / 3600000;
    unsigned long long rest = ms % 3600000;
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu", hours, rest / 60000, (rest % 60000) / 1000,
                  ms % 1000);
    return text;
}

}  // namespace Timer
