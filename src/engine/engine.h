#pragma once

#include "engine/listener.h"

enum SMPMode : int { ybwc = 0, lazy = 1 };

// The engine: game, settings, limits and search threads. It notifies its
// listeners of search progress.
class ChessEngine : public ChessEngineNotifier {
public:
    ChessEngine();
    ~ChessEngine() override;

    // Selects the parallel search mode and logs it.
    void setSMPMode(SMPMode mode);

    // Whether the main search thread is busy with a search.
    bool isSearching() const { return false; }
    void stopThinking() {}

    SMPMode smpMode = ybwc;
    int limitStrengthMode = 0;
};
