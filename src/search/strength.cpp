// Playing strength limited to an Elo figure, by a node budget per search or
// by a speed in nodes per second.
#include <cmath>
#include <thread>

#include "base/logger.h"
#include "engine/engine.h"

void ChessEngine::setStrengthELO(int elo) {
    speedLimit = 0;
    strengthNodeLimit = 0;
    if (elo >= 3200) {
        StrengthELO = 3200;
        strengthLimited = false;
        Logger::info() << "set engine strength to maximum";
        return;
    }
    StrengthELO = elo < 1000 ? 1000 : elo;
    strengthLimited = true;
    const uint64_t v = uint64_t(std::exp((StrengthELO + 749.87557) / 242.573714));
    if (limitStrengthMode == 1) {
        strengthNodeLimit = std::max<uint64_t>(v, 250);
        Logger::info() << "set engine strength to " << StrengthELO << " ELO (" << strengthNodeLimit << " nodes)";
    } else {
        speedLimit = std::max<uint64_t>(v, 50);
        Logger::info() << "set engine strength to " << StrengthELO << " ELO (" << speedLimit << " node/s)";
    }
}

void ChessEngine::throttleSpeed() {
    if (++speedCheckCounter % 32 != 0) return;
    const uint64_t elapsed = elapsedMs();
    if (threads.totalNodes() * 1000 / (elapsed + 1) > speedLimit) {
        if (elapsed + 36 < timeLimit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        forceTimeCheck = true;
    }
}
