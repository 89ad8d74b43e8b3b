/*
 * Answers the debugging words that both protocols take, from the engine's current position. A
 * protocol can test a word with isDebugCommand, end its search and then pass the rest of the line
 * to handleDebugCommand, which runs the matching branch. The three move-count words share
 * sendPerftReport, which can also be called directly with a depth. Reports leave through the
 * module's sendCommand, except the board, which prints itself to std::cout.
 */
#include "protocol/debug_commands.h"

#include <iomanip>
#include <iostream>

#include "base/text.h"
#include "base/timer.h"
#include "eval/wdl_model.h"
#include "movegen/perft.h"
#include "protocol/module.h"
#include "search/search_params.h"

void sendPerftReport(ChessModule& module, PerftReport kind, int depth) {
    if (depth < 1) {
        module.sendCommand("Invalid depth " + std::to_string(depth) + ": the depth must be at least 1");
        return;
    }
    // The engine's own board by reference, not a copy, so no search may run on it while the count
    // does.
    ChessBoard& board = module.engine.board;
    const auto start = Timer::Clock::now();
    switch (kind) {
        case PerftReport::Perft: {
            const uint64_t nodes = Perft::perft(board, depth);
            // The clock is read before any line is formatted or sent, so the output does not count
            // as counting time.
            const uint64_t elapsed = Timer::elapsedMs(start);
            module.sendCommand("Depth " + std::to_string(depth));
            module.sendCommand("Nodes = " + formatNumber(nodes));
            module.sendCommand("Time  = " + Timer::timeToString(elapsed));
            // Nodes per second from milliseconds; the 1 added keeps a count that ends within the
            // first millisecond from dividing by zero. 200000 nodes in 99 ms give 200000000 / 100
            // = 2000000.
            module.sendCommand("Speed = " + formatNumber(nodes * 1000 / (elapsed + 1)));
            break;
        }
        case PerftReport::Perftd: {
            const Perft::Counts c = Perft::perftDetailed(board, depth);
            const uint64_t elapsed = Timer::elapsedMs(start);
            module.sendCommand("Depth " + std::to_string(depth));
            module.sendCommand("Nodes           = " + formatNumber(c.nodes));
            module.sendCommand("Nodes captures  = " + formatNumber(c.captures));
            module.sendCommand("Nodes e.p       = " + formatNumber(c.enPassants));
            module.sendCommand("Nodes check     = " + formatNumber(c.checks));
            module.sendCommand("Nodes mate      = " + formatNumber(c.mates));
            module.sendCommand("Nodes promotion = " + formatNumber(c.promotions));
            module.sendCommand("Nodes castle    = " + formatNumber(c.castlings));
            module.sendCommand("Time            = " + Timer::timeToString(elapsed));
            module.sendCommand("Speed           = " + formatNumber(c.nodes * 1000 / (elapsed + 1)));
            break;
        }
        case PerftReport::Divide: {
            const auto entries = Perft::divide(board, depth);
            const uint64_t elapsed = Timer::elapsedMs(start);
            // The whole table is gathered into one text and sent with one call, so no line of a
            // search or command can land between its rows.
            std::ostringstream text;
            uint64_t total = 0;
            for (const Perft::DivideEntry& e : entries) {
                // The width holds for the next output only, so it is set again on each row.
                text << std::setw(10) << e.move.text() << " : " << formatNumber(e.count) << "\n";
                total += e.count;
            }
            text << "\ntotal : " << formatNumber(total);
            module.sendCommand(text.str());
            module.sendCommand("Time  = " + Timer::timeToString(elapsed));
            module.sendCommand("Speed = " + formatNumber(total * 1000 / (elapsed + 1)));
            break;
        }
    }
}

// These words must stay the same as those handleDebugCommand branches on: a word added to one
// function belongs in the other too.
bool isDebugCommand(const std::string& word) {
    return word == "perft" || word == "perftd" || word == "divide" || word == "printBoard" || word == "eval" ||
           word == "printHashKey" || word == "printFEN" || word == "spsa";
}

// True means that the word was one of these, not that the command succeeded.
bool handleDebugCommand(ChessModule& module, const std::string& word, std::istringstream& line) {
    ChessEngine& engine = module.engine;
    if (word == "perft" || word == "perftd" || word == "divide") {
        std::string number;
        int depth;
        // A missing depth or one that is no number ends the command without a message, still as a
        // known word; a number below 1 goes on and is refused by sendPerftReport.
        if (!nextWord(line, number) || !parseIntWord(number, depth)) return true;
        sendPerftReport(module,
                        word == "perft"    ? PerftReport::Perft
                        : word == "perftd" ? PerftReport::Perftd
                                           : PerftReport::Divide,
                        depth);
        return true;
    }
    if (word == "printBoard") {
        engine.board.print(std::cout);
        // This output does not pass through sendCommand, which flushes for the other reports, so
        // it is flushed here.
        std::cout << std::flush;
        return true;
    }
    if (word == "eval") {
        ChessEngine::StaticEvaluations scores;
        if (!engine.staticEvaluation(scores)) return true;
        // In pawns of the reported scale (1.00: a 50 % chance to win at the
        // win-rate model's reference material), as the score lines show them.
        auto line = [&](const char* name, int score, bool inUse) {
            std::ostringstream text;
            // Dividing by 100.0 keeps the fraction: a reported score of 35 prints as 0.35, where
            // an integer division would give 0.
            text << std::fixed << std::setprecision(2) << name << WdlModel::reported(score) / 100.0
                 << (inUse ? " (in play)" : "");
            module.sendCommand(text.str());
        };
        // The first line carries no mark, being the score in play itself; of the next two exactly
        // one is marked, as their flags are opposites.
        line("eval = ", scores.inPlay, false);
        line("network eval = ", scores.network, scores.networkInUse);
        line("hand-written eval = ", scores.handWritten, !scores.networkInUse);
        // The model takes the score as the engine holds it, not the rescaled value printed above,
        // together with the material on the board.
        const WdlModel::Wdl wdl = WdlModel::ofScore(scores.inPlay, WdlModel::materialOf(engine.board));
        module.sendCommand("wdl = " + std::to_string(wdl.win) + " " + std::to_string(wdl.draw) + " " +
                           std::to_string(wdl.loss) + " (per mille: win, draw, loss for the side to move)");
        return true;
    }
    if (word == "printHashKey") {
        module.sendCommand(Zobrist::hashKeyToString(engine.board.hashKey));
        return true;
    }
    if (word == "spsa") {
        // The search parameters in OpenBench's SPSA input format.
        std::istringstream lines(searchParametersForSpsa());
        // Sent line by line, so that each parameter gets its own line in the log as well.
        for (std::string text; std::getline(lines, text);) module.sendCommand(text);
        return true;
    }
    if (word == "printFEN") {
        module.sendCommand(engine.fen());
        return true;
    }
    return false;
}
