#pragma once

#include <vector>

#include "base/score.h"
#include "board/move.h"

// One reported line of the root search.
struct ChessMultiPVEntry {
    int previousScore = 0;
    int score = 0;
    int depth = 0;
    int pvLength = 0;
    ChessMove pv[MAX_PLY];
};

struct ChessMultiPV {
    std::vector<ChessMultiPVEntry> entries;

    // Stable: greater depth first, then higher score.
    void sortMultiPVLines();
};
