// Playing strength limited to an Elo figure.
#include "search/strength.h"

#include <algorithm>
#include <cmath>

#include "base/logger.h"

void ChessStrength::setElo(int value) {
    speedLimit = 0;
    nodeLimit = 0;
    if (value >= MAX_ELO) {
        elo = MAX_ELO;
        limited = false;
        Logger::info() << "set engine strength to maximum";
        return;
    }
    elo = std::max(value, MIN_ELO);
    limited = true;
    // Nodes (per search or per second) of a player of this Elo.
    const uint64_t v = uint64_t(std::exp((elo + 749.87557) / 242.573714));
    if (mode == Mode::Nodes) {
        nodeLimit = std::max<uint64_t>(v, 250);
        Logger::info() << "set engine strength to " << elo << " ELO (" << nodeLimit << " nodes)";
    } else {
        speedLimit = std::max<uint64_t>(v, 50);
        Logger::info() << "set engine strength to " << elo << " ELO (" << speedLimit << " node/s)";
    }
}
