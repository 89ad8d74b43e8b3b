#pragma once

#include <string>
#include <vector>

#include "protocol/protocol.h"

// The Universal Chess Interface dialect.
class ChessProtocolUCI : public ChessProtocol {
public:
    using ChessProtocol::ChessProtocol;

    static const char* const strMate[2];
    static const char* const strBound[3];

    bool init() override;
    bool parse(std::istringstream& line) override;
    bool parseInit();

    void onEndSearch(ChessMove best, ChessMove ponder, int depth, int seldepth, unsigned long nodes,
                     unsigned long timeMs) override;
    void onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                       unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(unsigned long permill) override;
    void onSendInfoDepth(int depth) override;
    void onSearchRootMove(ChessMove move, int moveNumber) override;
    void onSendInfoMessage(const std::string& text) override;

private:
    void parseGo(std::istringstream& line);
    void parsePosition(std::istringstream& line);
    // False when the option must wait for the running search to end.
    bool parseSetOption(std::istringstream& line);
    // Commands that read or change the game or shared tables first end a
    // running search, so nothing changes under it; then the lines that
    // waited for it apply.
    void stopSearch();
    // "position" and "setoption" lines that arrived during a search: they
    // leave it alone and apply, in order, once it has ended (before the
    // next command, or when a command stops it).
    void applyDeferred();
    std::vector<std::string> deferred;
};
