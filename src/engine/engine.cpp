#include "engine/engine.h"

#include "app/logger.h"

ChessEngine::ChessEngine() = default;

ChessEngine::~ChessEngine() = default;

void ChessEngine::setSMPMode(SMPMode mode) {
    smpMode = mode;
    Logger::info() << (mode == lazy ? "using Lazy SMP" : "using YBWC");
}
