// The probe tools: "-probetb FEN", the Syzygy WDL and DTZ of a position and
// of every legal move, and "-probebook FEN", the book moves of a position.
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/chess_tools.h"
#include "movegen/movegen.h"
#include "protocol/module.h"
#include "tablebases/tablebases.h"

namespace {

// Result of the side to move.
const char* wdlText(int wdl) {
    switch (wdl) {
        case -2:
            return "loss";
        case -1:
            return "blessed loss";
        case 0:
            return "draw";
        case 1:
            return "cursed win";
        case 2:
            return "win";
        default:
            return "unknown";
    }
}

// Result of the side that just moved, from the opponent's WDL.
const char* moverText(int opponentWdl) {
    return wdlText(-opponentWdl);
}

}  // namespace

bool probeTablebasesTool(ChessModule& module, const std::string& fen) {
    if (!ToolSetup::prepareProbePosition(module, fen)) return false;
    const std::string& path = module.settingText("SyzygyPath");
    if (path != "<empty>") module.loadTablebases(path);
    const int tables = TableBases::TBnum_piece + TableBases::TBnum_pawn;
    if (tables == 0) {
        std::cout << "Tablebases not loaded." << std::endl;
        return false;
    }

    ChessBoard& board = module.engine.board;
    module.sendCommand("Tablebases loaded = " + std::to_string(tables) +
                       ", largest = " + std::to_string(TableBases::TBlargest));
    module.sendCommand("FEN : " + fen);

    int success;
    const int wdl = TableBases::probeWdl(board, &success);
    module.sendCommand(std::string("WDL = ") + (success ? wdlText(wdl) : "no result"));
    const int dtz = TableBases::probeDtz(board, &success);
    module.sendCommand("DTZ = " + (success ? std::to_string(dtz) : std::string("no result")));

    // Moves ordered by their outcome for the mover: the opponent's loss
    // first, then the DTZ.
    ChessMoveSortList moves;
    MoveGen::generateLegalMoves(board, moves, board.inCheck());
    for (int i = 0; i < moves.end; i++) {
        ChessMoveRec rec;
        board.makeMove(moves.entries[i].move, rec);
        const int w = TableBases::probeWdl(board, &success);
        const int d = TableBases::probeDtz(board, &success);
        board.unMakeMove(moves.entries[i].move, rec);
        moves.entries[i].value = d - 1000 * w;
    }
    moves.sort(0, moves.end);
    for (int i = 0; i < moves.end; i++) {
        const ChessMove m = moves.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        const int w = TableBases::probeWdl(board, &success);
        const int d = TableBases::probeDtz(board, &success);
        board.unMakeMove(m, rec);
        module.sendCommand(m.text() + " : " + moverText(w) + ", DTZ = " + std::to_string(std::abs(d)));
    }
    TableBases::release();
    return true;
}

// With "Book" 0 the book stays closed and nothing is listed.
bool probeBookTool(ChessModule& module, const std::string& fen) {
    if (!ToolSetup::prepareProbePosition(module, fen)) return false;
    if (module.setting("Book") != 0 && !module.openBook()) {
        const std::string& name = module.settingText("BookFile");
        std::cout << (name.empty() ? "no book file: BookFile is empty" : "book file not found: " + name) << std::endl;
        return false;
    }
    module.engine.listBookMoves(std::cout);
    return true;
}
