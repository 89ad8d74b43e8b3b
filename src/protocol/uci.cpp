#include "protocol/uci.h"

#include <algorithm>
#include <iostream>

#include "base/logger.h"
#include "base/score.h"
#include "base/text.h"
#include "protocol/debug_commands.h"
#include "protocol/module.h"

const char* const ChessProtocolUCI::strMate[2] = {"cp", "mate"};
const char* const ChessProtocolUCI::strBound[3] = {"", "upperbound ", "lowerbound "};

bool ChessProtocolUCI::init() {
    return parseInit();
}

bool ChessProtocolUCI::parseInit() {
    ChessModule& m = module;
    m.sendCommand("id name " + ChessModule::name_program + " " + VERSION);
    m.sendCommand("id author " + ChessModule::name_author);
    for (const ChessOption& option : m.options)
        if (!option.name.empty()) m.sendCommand(option.uciLine());
    m.prepareEngine();
    m.sendCommand("uciok");
    return true;
}

void ChessProtocolUCI::stopSearch() {
    if (engine.isSearching()) engine.stopThinking();
    applyDeferred();
}

void ChessProtocolUCI::applyDeferred() {
    const std::vector<std::string> lines = std::move(deferred);
    deferred.clear();
    for (const std::string& text : lines) {
        std::istringstream line(text);
        parse(line);
    }
}

bool ChessProtocolUCI::parse(std::istringstream& line) {
    const std::string text = line.str();
    std::string word;
    if (!nextWord(line, word)) return true;
    if (!deferred.empty() && !engine.isSearching()) applyDeferred();

    if (word == "go") {
        parseGo(line);
    } else if (word == "position") {
        if (engine.isSearching()) {
            deferred.push_back(text);
            return true;
        }
        applyDeferred();
        parsePosition(line);
    } else if (word == "isready") {
        module.sendCommand("readyok");
    } else if (word == "ponderhit") {
        engine.ponderHit();
    } else if (word == "setoption") {
        if (!parseSetOption(line)) deferred.push_back(text);
    } else if (word == "quit") {
        // The search ends first: its answer still reads these.
        stopSearch();
        module.ponder = false;
        module.ponderMove = ChessMove();
        return false;
    } else if (word == "ucinewgame") {
        stopSearch();
        module.ponderMove = ChessMove();
        engine.newGame();
    } else if (word == "stop") {
        stopSearch();
    } else if (word == "showBookMoves") {
        stopSearch();
        engine.listBookMoves(std::cout);
    } else {
        if (word == "printBoard" || word == "printFEN" || word == "printHashKey") stopSearch();
        handleDebugCommand(module, word, line);
    }
    return true;
}

void ChessProtocolUCI::parseGo(std::istringstream& line) {
    // A new "go" ends a search still running: every "go" gets its own answer.
    stopSearch();
    module.ponderSearch = false;
    // Limits the command does not name keep their values of the last search,
    // except the increments and the moves to go.
    ChessSearchLimits limits = engine.searchLimits();
    limits.increment[WHITE] = limits.increment[BLACK] = 0;
    limits.movesToGo = 0;
    using Mode = ChessSearchLimits::Mode;
    std::string word, value;
    while (nextWord(line, word)) {
        if (word == "ponder") {
            module.ponderSearch = true;
            continue;
        }
        if (word == "infinite") {
            limits.mode = Mode::Infinite;
            continue;
        }
        if (word != "wtime" && word != "btime" && word != "winc" && word != "binc" && word != "movestogo" &&
            word != "movetime" && word != "depth" && word != "nodes")
            continue;
        long long n;
        if (!nextWord(line, value) || !parseInt64Word(value, n)) continue;
        const int clamped = int(std::clamp<long long>(n, -2000000000LL, 2000000000LL));
        if (word == "wtime") {
            limits.clock[WHITE] = clamped;
            limits.mode = Mode::Clock;
        } else if (word == "btime") {
            limits.clock[BLACK] = clamped;
            limits.mode = Mode::Clock;
        } else if (word == "winc") {
            limits.increment[WHITE] = clamped;
        } else if (word == "binc") {
            limits.increment[BLACK] = clamped;
        } else if (word == "movestogo") {
            limits.movesToGo = clamped;
            limits.mode = Mode::Clock;
        } else if (word == "movetime") {
            limits.mode = Mode::MoveTime;
            limits.moveTime = uint64_t(std::max(n, 0LL));
        } else if (word == "depth") {
            limits.mode = Mode::Depth;
            limits.depth = int(std::clamp<long long>(n, 1, MAX_DEPTH));
        } else {
            limits.mode = Mode::Nodes;
            limits.nodes = uint64_t(std::max(n, 0LL));
        }
    }
    engine.startSearch(limits, module.ponderSearch);
}

void ChessProtocolUCI::parsePosition(std::istringstream& line) {
    std::string word;
    if (!nextWord(line, word)) return;
    if (word == "startpos") {
        engine.setStartPosition();
        if (nextWord(line, word) && word == "moves") {
            std::string rest;
            std::getline(line, rest);
            engine.setMoveSquareList(rest);
        }
    } else if (word == "fen") {
        std::string rest;
        std::getline(line, rest);
        const size_t at = rest.find("moves");
        std::string fen = rest, moves;
        if (at != std::string::npos) {
            fen = rest.substr(0, at);
            const size_t start = rest.find_first_not_of(' ', at + 6);
            if (at + 5 < rest.size() && start != std::string::npos) moves = rest.substr(start);
        }
        if (!engine.setFENPosition(fen)) {
            Logger::error() << "Bad FEN string ! " << fen;
            module.sendCommand("info string Bad FEN string ! " + fen);
            return;
        }
        if (!moves.empty()) engine.setMoveSquareList(moves);
    }
}

bool ChessProtocolUCI::parseSetOption(std::istringstream& line) {
    // setoption name NAME [value VALUE]: the name may have several words,
    // the value is the rest of the line.
    std::string word;
    if (!nextWord(line, word) || word != "name") return true;
    std::string name, value;
    while (nextWord(line, word) && word != "value") name += (name.empty() ? "" : " ") + word;
    if (word == "value") std::getline(line, value);
    ChessOption* option = module.options.findByName(name);
    if (!option) return true;
    if (option->type != ChessOption::Type::Button && word != "value") return true;
    // Everything but pondering may touch what a running search reads: it
    // waits for the search to end.
    if (!option->appliesDuringSearch && engine.isSearching()) return false;
    module.changeOption(*option, value);
    return true;
}

void ChessProtocolUCI::onEndSearch(ChessMove best, ChessMove ponder, int, int, unsigned long, unsigned long) {
    ChessModule& m = module;
    if (m.ponderSearch) {
        engine.takeBack();
        std::string text = "bestmove " + engine.getTextMove(best);
        if (!m.ponder) {
            // Pondering is off, yet "go ponder" still gets its answer.
            m.ponderSearch = false;
            m.sendCommand(text);
            return;
        }
        if (!ponder.isNull()) text += " ponder " + engine.getTextMove(ponder);
        m.sendCommand(text);
        return;
    }
    if (!engine.searchLimits().isInfinite() && !best.isNull()) engine.playMove(best);
    m.ponderMove = ponder;
    std::string text = "bestmove " + engine.getTextMove(best);
    if (m.ponder && !ponder.isNull()) text += " ponder " + engine.getTextMove(ponder);
    m.sendCommand(text);
}

void ChessProtocolUCI::onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                                     unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                                     unsigned long tbhits) {
    std::string text = "info";
    if (multipv != 0) text += " multipv " + std::to_string(multipv);
    text += " depth " + std::to_string(depth) + " seldepth " + std::to_string(seldepth);
    const bool mate = Score::isMate(score);
    const int value = mate ? Score::movesToMate(score) : score;
    text += std::string(" score ") + strMate[mate] + " " + std::to_string(value) + " " +
            strBound[bound >= 0 && bound <= 2 ? bound : 0];
    text += "time " + std::to_string(timeMs) + " nodes " + std::to_string(nodes) + " nps " +
            std::to_string(nodes * 1000 / (timeMs + 1)) + " tbhits " + std::to_string(tbhits);
    text += " pv " + engine.getTextPV(pv, pvLength);
    module.sendCommand(text);
}

void ChessProtocolUCI::onSendHashFull(unsigned long permill) {
    module.sendCommand("info hashfull " + std::to_string(permill));
}

void ChessProtocolUCI::onSendInfoDepth(int depth) {
    module.sendCommand("info depth " + std::to_string(depth));
}

void ChessProtocolUCI::onSearchRootMove(ChessMove move, int moveNumber) {
    module.sendCommand("info currmove " + engine.getTextMove(move) + " currmovenumber " + std::to_string(moveNumber));
}

void ChessProtocolUCI::onSendInfoMessage(const std::string& text) {
    module.sendCommand("info string " + text);
}
