#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "engine/engine.h"

// The developer tools' helper: move-tree counts (perft, perftd, divide) and
// the engine listener of the test suite and the benchmark. It registers
// itself with the engine for its lifetime.
// Whether move is one of the words of text (words separated by single spaces).
bool findMoveInString(const std::string& text, const std::string& move);

class ChessTools : public ChessEngineListener {
public:
    struct Entry {
        uint64_t count = 0;
        std::string text;
    };

    ChessTools(ChessEngine& engine, ChessBoard& board);
    ~ChessTools() override;
    ChessTools(const ChessTools&) = delete;
    ChessTools& operator=(const ChessTools&) = delete;

    // Adds the number of leaves at depth to nodes.
    void perft(int depth);
    // As perft, and classifies every leaf move.
    void perftd(int depth);
    // Number of leaves at depth.
    uint64_t searchAllMoves(int depth);

    // A score for the report lines: +M3 / -M2 for mates, +0.35 / -1.20 otherwise.
    static std::string scoreText(int score);
    // Short algebraic text of a move (Nbd2, R1e3, exd5, e8=Q, O-O-O, Kxf2)
    // given the pseudo-legal moves of its position; no check sign.
    static std::string shortMoveText(ChessMove move, const ChessMoveSortList& moves, int count);

    void onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponder, int depth, int seldepth,
                     unsigned long nodes, unsigned long timeMs) override;
    void onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score, const ChessMove (&pv)[128],
                       int pvLength, unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(ChessEngineNotifier&, unsigned long) override {}
    void onSendInfoDepth(ChessEngineNotifier&, int) override {}
    void onSearchRootMove(ChessEngineNotifier&, ChessMove, int) override {}
    void onSendInfoMessage(ChessEngineNotifier&, const std::string&) override {}

    ChessEngine& engine;
    ChessBoard& board;
    Entry entries[256];
    int entryCount = 0;

    uint64_t nodes = 0;
    uint64_t captures = 0;
    uint64_t enPassants = 0;
    uint64_t promotions = 0;
    uint64_t castlings = 0;
    uint64_t checks = 0;
    uint64_t mates = 0;

    // Result of the last search (from its end notification).
    uint64_t resultNodes = 0;
    uint64_t resultTime = 0;
    ChessMove resultMove;
    ChessMove resultPonder;
    int resultDepth = 0;
    int resultSeldepth = 0;
    bool quiet = false;
};
