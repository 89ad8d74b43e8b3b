/*
 * Plays random legal games, each of at most 40 plies, and writes a line for each position kept
 * until count lines exist.
 */
#include "support/training_data.h"

#include <random>

#include "board/fen.h"
#include "support/board_helpers.h"

namespace TestSupport {

std::string randomGameLines(int count, unsigned seed) {
    ensureTables();
    std::mt19937 rng(seed);
    std::string text;
    while (count > 0) {
        ChessBoard board = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        // Drawn once, so all lines of a game share it; each result has about one chance in three.
        const char* result = rng() % 3 == 0 ? "1.0" : rng() % 2 ? "0.0" : "0.5";
        for (int ply = 0; ply < 40 && count > 0; ply++) {
            const auto moves = legalMoves(board);
            if (moves.empty()) break;
            ChessMoveRec rec;
            board.makeMove(moves[rng() % moves.size()], rec);
            // Plies count from 0, so the first position kept follows the fifth move.
            if (ply < 4 || board.inCheck()) continue;
            text += ChessFENParser(board).get() + " | " + std::to_string(int(rng() % 401) - 200) + " | " + result + "\n";
            count--;
        }
    }
    return text;
}

}  // namespace TestSupport
