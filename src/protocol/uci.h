#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "protocol/options.h"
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
    // A search with the limits of this line alone.
    void parseGo(std::istringstream& line);
    // A position and its moves, all or nothing: a refused one is reported
    // and leaves the game as it was.
    void parsePosition(std::istringstream& line);
    // The option and the value of the rest of a setoption line; false when
    // it names no option or a value is missing.
    bool readSetOption(std::istringstream& line, ChessOption*& option, std::string& value);
    // Commands that read or change the game or shared tables first end a
    // running search, so nothing changes under it; then the lines that
    // waited for it apply.
    void stopSearch();
    // "position" and "setoption" lines that arrived during a search: they
    // leave it alone and apply, in order, once it has ended (before the
    // next command, or when a command stops it).
    void applyDeferred();
    std::vector<std::string> deferred;
    // Why the last position was refused (empty when it was taken): until a
    // position is taken, a search answers the null move.
    std::string refusedPosition;
    // The running search stands for a refused position (read by its answer
    // on the search thread).
    std::atomic<bool> answeringRefused{false};
    // The running search has sent its answer (set on the search thread).
    std::atomic<bool> answerSent{false};
};
