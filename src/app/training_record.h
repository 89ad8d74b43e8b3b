#pragma once

#include <string>

#include "board/board.h"

// One labelled position of the training data, as the data generator writes
// it and the evaluation tuner and the network trainer read it, whatever
// the file's format: the position, the search score in centipawns from
// White's point of view and the game's result for White.
struct ChessTrainingRecord {
    ChessTrainingRecord() { board.clear(); }

    ChessBoard board;
    int moveNumber = 1;   // the FEN's full-move number, which the board does not keep
    double score = 0;     // centipawns, White's point of view
    double result = 0.5;  // 1 (White won), 0.5 (draw) or 0 (Black won)
};

// The text format, one record a line:
//     <FEN> | <score> | <result>
// Reads a line into record. Empty when it is good, else what is wrong, in
// the order checked: a missing field, a score that is not a number (nan,
// inf, text) or beyond any score the engine gives, a result other than 1,
// 0.5 and 0, a FEN that is not a playable position. The record is changed
// only when the line is good.
std::string readTrainingLine(const std::string& text, ChessTrainingRecord& record);

// The line of a record (without its end of line), as the generator writes
// it: the FEN as the engine writes it, the score as a whole number when it
// is one and the result as 1.0, 0.5 or 0.0. Reading it back gives the
// record again.
std::string trainingLine(const ChessTrainingRecord& record);
// The line of a position given by its FEN (the generator's own positions).
std::string trainingLine(const std::string& fen, double score, double result);
