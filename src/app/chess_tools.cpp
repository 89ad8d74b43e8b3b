#include "app/chess_tools.h"

ChessTools::ChessTools(ChessEngine& engine, ChessBoard& board) : engine(engine), board(board) {
    engine.registerListener(this);
}

ChessTools::~ChessTools() {
    engine.unregisterListener(this);
}

std::string ChessTools::formatNumber(uint64_t n) {
    if (n < 1000) return std::to_string(n);
    std::string low = std::to_string(n % 1000);
    return formatNumber(n / 1000) + " " + std::string(3 - low.size(), '0') + low;
}

void ChessTools::onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponder, int depth, int seldepth,
                             unsigned long nodesSearched, unsigned long timeMs) {
    resultMove = best;
    resultPonder = ponder;
    resultDepth = depth;
    resultSeldepth = seldepth;
    resultNodes = nodesSearched;
    resultTime = timeMs;
}

void ChessTools::onSendMultiPV(ChessEngineNotifier&, int, int, int, const ChessMove (&)[128], int, unsigned long,
                               unsigned long, int, int, unsigned long) {}
