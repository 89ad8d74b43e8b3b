#include "protocol/debug_commands.h"

#include <iomanip>
#include <iostream>

#include "base/text.h"
#include "board/fen.h"
#include "protocol/module.h"

bool handleDebugCommand(ChessModule& module, const std::string& word, std::istringstream& line) {
    ChessEngine& engine = module.engine;
    if (word == "perft" || word == "perftd" || word == "divide") {
        std::string number;
        int depth;
        if (!nextWord(line, number) || !parseIntWord(number, depth)) return true;
        if (engine.isSearching()) engine.stopThinking();
        if (word == "perft")
            module.doPerft(depth);
        else if (word == "perftd")
            module.doPerftd(depth);
        else
            module.doDivide(depth);
        return true;
    }
    if (word == "printBoard") {
        engine.board.print(std::cout);
        std::cout << std::flush;
        return true;
    }
    if (word == "eval") {
        if (engine.isSearching()) engine.stopThinking();
        if (engine.threads.threads.empty()) return true;
        const int score = engine.eval.evaluate(engine.board, engine.threads.threads[0]->pawnHashTable, -32000, 32000);
        std::ostringstream text;
        text << std::fixed << std::setprecision(2);
        text << "eval = " << score / 100.0;
        module.sendCommand(text.str());
        return true;
    }
    if (word == "printHashKey") {
        module.sendCommand(Zobrist::hashKeyToString(engine.board.hashKey));
        return true;
    }
    if (word == "printFEN") {
        module.sendCommand(ChessFENParser(engine.board).get());
        return true;
    }
    return false;
}
