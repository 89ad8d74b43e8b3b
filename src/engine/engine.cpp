#include "engine/engine.h"

#include "app/logger.h"

ChessEngine::ChessEngine() {
    board.clear();
}

ChessEngine::~ChessEngine() = default;

void ChessEngine::init(int /*hashMegabytes*/) {
    positionCount = 0;
    setStartPosition();
}

void ChessEngine::setSMPMode(SMPMode mode) {
    smpMode = mode;
    Logger::info() << (mode == lazy ? "using Lazy SMP" : "using YBWC");
}
