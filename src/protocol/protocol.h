#pragma once

#include <sstream>
#include <string>

#include "base/score.h"
#include "board/move.h"

class ChessEngine;
class ChessModule;

// A front-end dialect: starts the dialogue, handles one input line at a
// time and turns the engine's notifications into output lines.
class ChessProtocol {
public:
    ChessProtocol(ChessEngine& engine, ChessModule& module) : engine(engine), module(module) {}
    virtual ~ChessProtocol() = default;

    virtual bool init() = 0;
    // Handles one input line; false when the program must end.
    virtual bool parse(std::istringstream& line) = 0;

    virtual void onEndSearch(ChessMove best, ChessMove ponder, int depth, int seldepth, unsigned long nodes,
                             unsigned long timeMs) = 0;
    virtual void onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                               unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                               unsigned long tbhits) = 0;
    virtual void onSendHashFull(unsigned long permill) = 0;
    virtual void onSendInfoDepth(int depth) = 0;
    virtual void onSearchRootMove(ChessMove move, int moveNumber) = 0;
    virtual void onSendInfoMessage(const std::string& text) = 0;

protected:
    ChessEngine& engine;
    ChessModule& module;
};

// Reads the next word of a line: the text up to the next single space (two
// spaces in a row give an empty word). False at the end of the line.
bool nextWord(std::istringstream& line, std::string& word);

// A move in coordinate text: file, rank, file, rank (and a promotion letter
// or any fifth character, which the move reader then checks).
bool isMoveWord(const std::string& word);
