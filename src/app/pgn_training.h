#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "app/training_files.h"
#include "app/training_record.h"

// Training positions from games in PGN, as OpenBench's workers upload the
// games of a DATAGEN workload: tag pairs (a [FEN] tag for the genfens
// opening), then the moves in standard algebraic notation, each followed by
// a comment whose first "<score>/<depth>" is the mover's search score in
// pawns ("+0.31/12", "-M4/20" for a mate), and the result. A position is
// kept as the data generator keeps one: the side to move is not in check,
// the move played is neither a capture nor a promotion, and its score is
// no mate or tablebase result; the score is turned to White's point of view in centipawns.
// Games without a result (*) give nothing; a game whose moves cannot be
// followed gives nothing and is named in bad (by its number, from 1).
struct ChessPgnCounts {
    uint64_t games = 0;      // games read
    uint64_t used = 0;       // games that gave positions
    uint64_t positions = 0;  // positions kept
};

// Reads every game of in and hands each position kept to keep (which
// returns false to stop: a write failed). False when keep stopped it.
bool readPgnPositions(std::istream& in, const std::function<bool(const ChessTrainingRecord&)>& keep,
                      ChessPgnCounts& counts, ChessBadLines& bad);

// The mover's score of a move comment in centipawns; false when the
// comment has no "<score>/<depth>" or the score is a mate.
bool readMoveCommentScore(const std::string& comment, double& centipawns);
