// -perft, -perftd and -divide: the move-tree counts of the start position or
// of a FEN, reported like the protocols' debug commands.
#include <iostream>

#include "app/chess_tools.h"
#include "protocol/debug_commands.h"
#include "protocol/module.h"

bool runPerftTool(ChessModule& module, PerftReport kind, int depth, const std::string& fen) {
    if (depth < 1) {
        std::cerr << "Invalid depth " << depth << ": the depth must be at least 1" << std::endl;
        return false;
    }
    module.engine.init(1);
    std::string error;
    if (!fen.empty() && !module.engine.setFENPosition(fen, &error)) {
        std::cout << "Bad FEN string ! " << error << std::endl;
        return false;
    }
    sendPerftReport(module, kind, depth);
    return true;
}
