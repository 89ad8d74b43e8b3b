#pragma once

#include "protocol/protocol.h"

class ChessProtocolCECP : public ChessProtocol {
public:
    using ChessProtocol::ChessProtocol;

    bool init() override;
    bool parse(std::istringstream& line) override;

    void onEndSearch(ChessMove best, ChessMove ponder, int depth, int seldepth, unsigned long nodes,
                     unsigned long timeMs) override;
    void onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[128], int pvLength,
                       unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(unsigned long permill) override;
    void onSendInfoDepth(int depth) override;
    void onSearchRootMove(ChessMove move, int moveNumber) override;
    void onSendInfoMessage(const std::string& text) override;
};
