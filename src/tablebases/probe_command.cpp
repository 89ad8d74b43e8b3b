// The "-probetb FEN" tool: WDL and DTZ of a position and of every legal move.
#include <cstdlib>
#include <iostream>
#include <string>

#include "movegen/movegen.h"
#include "protocol/module.h"
#include "tablebases/tablebases.h"

namespace {

// Result of the side to move.
const char* wdlText(int wdl) {
    switch (wdl) {
        case -2: return "loss";
        case -1: return "blessed loss";
        case 0: return "draw";
        case 1: return "cursed win";
        case 2: return "win";
        default: return "unknown";
    }
}

// Result of the side that just moved, from the opponent's WDL.
const char* moverText(int opponentWdl) { return wdlText(-opponentWdl); }

}  // namespace

bool ChessModule::cmdProbeTablebases(const std::string& fen) {
    if (!prepareToolPosition(fen)) return false;
    if (SyzygyPath != "<empty>") loadTablebases(SyzygyPath);
    const int tables = TableBases::TBnum_piece + TableBases::TBnum_pawn;
    if (tables == 0) {
        std::cout << "Tablebases not loaded." << std::endl;
        return false;
    }

    ChessBoard& board = engine.board;
    sendCommand("Tablebases loaded = " + std::to_string(tables) + ", largest = " +
                std::to_string(TableBases::TBlargest));
    sendCommand("FEN : " + fen);

    int success;
    const int wdl = TableBases::probe_wdl(board, &success);
    sendCommand(std::string("WDL = ") + (success ? wdlText(wdl) : "no result"));
    const int dtz = TableBases::probe_dtz(board, &success);
    sendCommand("DTZ = " + (success ? std::to_string(dtz) : std::string("no result")));

    // Moves ordered by their outcome for the mover: the opponent's loss
    // first, then the DTZ.
    ChessMoveSortList moves;
    ChessMoveGen::generateLegalMoves(board, moves, board.inCheck());
    for (int i = 0; i < moves.end; i++) {
        ChessMoveRec rec;
        board.makeMove(moves.entries[i].move, rec);
        const int w = TableBases::probe_wdl(board, &success);
        const int d = TableBases::probe_dtz(board, &success);
        board.unMakeMove(moves.entries[i].move, rec);
        moves.entries[i].value = d - 1000 * w;
    }
    moves.sort(0, moves.end);
    for (int i = 0; i < moves.end; i++) {
        const ChessMove m = moves.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        const int w = TableBases::probe_wdl(board, &success);
        const int d = TableBases::probe_dtz(board, &success);
        board.unMakeMove(m, rec);
        sendCommand(m.text() + " : " + moverText(w) + ", DTZ = " + std::to_string(std::abs(d)));
    }
    TableBases::release();
    return true;
}
