#include "engine/engine.h"

#include "base/logger.h"

ChessEngine::ChessEngine() {
    board.clear();
    setStrengthELO(3200);
}

ChessEngine::~ChessEngine() {
    if (isSearching()) stopThinking();
    threads.destroy();
}

void ChessEngine::init(int hashMegabytes) {
    if (isSearching()) stopThinking();
    eval.initEvalData(false);
    positionCount = 0;
    hashTable.init(hashMegabytes < 0 ? 0 : static_cast<unsigned long>(hashMegabytes));
    Logger::info() << "Pawns hash table size : " << 2048 << " Kb by thread";
    threads.create(*this);
    setStartPosition();
}

void ChessEngine::newGame() {
    clearGame();
    searchCount = 0;
    pondering = false;
    depthLimit = 8;
    initialClock = 300000;
    searchMode = MODE_MOVE_TIME;
    checkCounter = 0;
    clockIncrement[0] = clockIncrement[1] = 0;
    movesToGo = 30;
    timeLimit = 10000;
    nodeLimit = 2000;
    moveTime = 5000;
    setStartPosition();
    hashTable.clear();
    clockTime[0] = clockTime[1] = initialClock;
}

void ChessEngine::setSMPMode(SMPMode mode) {
    smpMode = mode;
    Logger::info() << (mode == lazy ? "using Lazy SMP" : "using YBWC");
}
