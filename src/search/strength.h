#pragma once

#include <cstdint>

// Playing strength limited to an Elo figure, by a node budget per search or
// by a speed in nodes per second.
struct ChessStrength {
    static constexpr int MIN_ELO = 1000;
    // The full strength: no limit.
    static constexpr int MAX_ELO = 3200;

    enum class Mode : int { Speed = 0, Nodes = 1 };

    Mode mode = Mode::Speed;
    int elo = MAX_ELO;
    bool limited = false;
    uint64_t speedLimit = 0;  // nodes per second, 0 for none
    uint64_t nodeLimit = 0;   // nodes per search, 0 for none

    // Sets the Elo (limited to MIN_ELO..MAX_ELO) and derives the limit of the
    // current mode; logs the result.
    void setElo(int value);
};
