#include "protocol/uci.h"

#include <algorithm>
#include <iostream>

#include "base/logger.h"
#include "base/score.h"
#include "base/text.h"
#include "eval/wdl_model.h"
#include "protocol/debug_commands.h"
#include "protocol/module.h"

const char* const ChessProtocolUCI::strMate[2] = {"cp", "mate"};
const char* const ChessProtocolUCI::strBound[3] = {"", "upperbound ", "lowerbound "};

bool ChessProtocolUCI::init() {
    return parseInit();
}

bool ChessProtocolUCI::parseInit() {
    ChessModule& m = module;
    m.sendCommand("id name " + ChessModule::nameProgram + " " + VERSION);
    m.sendCommand("id author " + ChessModule::nameAuthor);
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
        std::string word;
        nextWord(line, word);
        if (word == "position") {
            parsePosition(line);
            continue;
        }
        ChessOption* option = nullptr;
        std::string value;
        if (readSetOption(line, option, value)) module.changeOption(*option, value);
    }
}

bool ChessProtocolUCI::parse(std::istringstream& line) {
    const std::string text = line.str();
    std::string word;
    if (!nextWord(line, word)) return true;

    // Commands answered at once, also during a search.
    if (word == "isready") {
        module.sendCommand("readyok");
        return true;
    }
    if (word == "ponderhit") {
        engine.ponderHit();
        return true;
    }
    if (word == "stop") {
        stopSearch();
        return true;
    }
    if (word == "quit") {
        // The search ends first: its answer still reads these.
        stopSearch();
        module.ponder = false;
        module.ponderMove = ChessMove();
        return false;
    }

    // Every other command sees the effect of every command before it. A
    // search that has sent its answer is over but for its last steps: they
    // are waited for, so that the command applies at once. Then the lines
    // that waited for a search that has ended since apply first.
    if (answerSent) engine.waitEndSearch();
    if (!engine.isSearching()) applyDeferred();

    // A new position or option leaves a running search alone and waits for
    // its end (pondering may change at once). A value the option does not
    // take is refused at once, with the option left as it is.
    if (word == "position" || word == "setoption") {
        ChessOption* option = nullptr;
        std::string value;
        if (word == "setoption") {
            if (!readSetOption(line, option, value)) return true;
            if (option->type != ChessOption::Type::Button && !option->accepts(value)) {
                module.sendCommand("info string option " + option->name + " takes " + option->expectedValue() +
                                   ", not '" + value + "'; unchanged");
                return true;
            }
        }
        const bool waits = word == "position" || !option->appliesDuringSearch;
        if (waits && (engine.isSearching() || !deferred.empty())) {
            deferred.push_back(text);
            return true;
        }
        if (word == "position")
            parsePosition(line);
        else
            module.changeOption(*option, value);
        return true;
    }

    // The commands that read or change the game end a running search first.
    if (word == "go") {
        stopSearch();
        parseGo(line);
    } else if (word == "ucinewgame") {
        stopSearch();
        module.ponderMove = ChessMove();
        refusedPosition.clear();
        engine.newGame();
    } else if (word == "showBookMoves") {
        stopSearch();
        module.prepareBook();
        engine.listBookMoves(std::cout);
    } else if (isDebugCommand(word)) {
        stopSearch();
        handleDebugCommand(module, word, line);
    }
    return true;
}

void ChessProtocolUCI::parseGo(std::istringstream& line) {
    module.ponderSearch = false;
    // Only what this line says: every search starts from fresh limits.
    ChessSearchLimits limits;
    std::string word, value;
    bool readingMoves = false;
    std::vector<std::string> badMoves;
    while (nextWord(line, word)) {
        // searchmoves takes the moves that follow it, up to the next word
        // that is not a move.
        if (readingMoves) {
            if (isMoveWord(word) || word == "O-O" || word == "O-O-O") {
                const ChessMove m = engine.moveFromText(word);
                if (engine.isLegalMove(m))
                    limits.searchMoves.push_back(m);
                else
                    badMoves.push_back(word);
                continue;
            }
            readingMoves = false;
        }
        if (word == "ponder") {
            module.ponderSearch = true;
            continue;
        }
        if (word == "infinite") {
            limits.infinite = true;
            continue;
        }
        if (word == "searchmoves") {
            readingMoves = true;
            limits.restrictRoot = true;
            continue;
        }
        if (word != "wtime" && word != "btime" && word != "winc" && word != "binc" && word != "movestogo" &&
            word != "movetime" && word != "depth" && word != "nodes" && word != "mate")
            continue;
        long long n;
        if (!nextWord(line, value) || !parseInt64Word(value, n)) {
            module.sendCommand("info string go: " + word + " needs a number, not '" + value + "'; ignored");
            continue;
        }
        const int clamped = int(std::clamp<long long>(n, -2000000000LL, 2000000000LL));
        if (word == "wtime") {
            limits.clock[WHITE] = clamped;
        } else if (word == "btime") {
            limits.clock[BLACK] = clamped;
        } else if (word == "winc") {
            limits.increment[WHITE] = std::max(clamped, 0);
        } else if (word == "binc") {
            limits.increment[BLACK] = std::max(clamped, 0);
        } else if (word == "movestogo") {
            limits.movesToGo = std::max(clamped, 0);
        } else if (word == "movetime") {
            limits.moveTime = uint64_t(std::max(n, 0LL));
        } else if (word == "depth") {
            limits.depth = int(std::clamp<long long>(n, 1, MAX_DEPTH));
        } else if (word == "mate") {
            limits.mate = int(std::clamp<long long>(n, 1, MAX_PLY / 2));
        } else {
            limits.nodes = uint64_t(std::max(n, 0LL));
        }
    }
    if (module.softNodes) limits.makeNodesSoft();
    if (!badMoves.empty()) {
        std::string list;
        for (const std::string& m : badMoves) list += " " + m;
        module.sendCommand("info string searchmoves: not legal here, ignored:" + list);
    }
    // A list without one legal move restricts nothing.
    if (limits.restrictRoot && limits.searchMoves.empty()) {
        limits.restrictRoot = false;
        module.sendCommand("info string searchmoves: no legal move named, searching every move");
    }
    // The last position was refused: no move of another position is
    // searched, the answer is the null move.
    answeringRefused = !refusedPosition.empty();
    if (answeringRefused) {
        module.sendCommand("info string no search: the last position was refused (" + refusedPosition + ")");
        limits.restrictRoot = true;
        limits.searchMoves.clear();
    }
    answerSent = false;
    module.prepareBook();
    engine.startSearch(limits, module.ponderSearch);
}

void ChessProtocolUCI::parsePosition(std::istringstream& line) {
    std::string word, fen, moves;
    if (!nextWord(line, word)) return;
    std::string rest;
    std::getline(line, rest);
    if (word == "startpos") {
        std::istringstream words(rest);
        std::string next;
        words >> next;
        if (next == "moves") std::getline(words, moves);
    } else if (word == "fen") {
        const size_t at = rest.find("moves");
        fen = rest.substr(0, at);
        if (at != std::string::npos) moves = rest.substr(at + 5);
    } else {
        return;
    }
    std::string error;
    const bool noFen = word == "fen" && trimSpaces(fen).empty();  // not the start position
    if (noFen) error = "empty position";
    if (!noFen && engine.setPosition(fen, moves, error)) {
        refusedPosition.clear();
        return;
    }
    // The engine keeps the position it had, and the next search answers
    // with the null move.
    refusedPosition = error;
    const std::string message = word == "startpos" || error.rfind("Illegal move", 0) == 0
                                    ? error + "; position refused"
                                    : "Bad FEN string ! " + trimSpaces(fen) + ": " + error + "; position refused";
    Logger::error() << message;
    module.sendCommand("info string " + message);
}

bool ChessProtocolUCI::readSetOption(std::istringstream& line, ChessOption*& option, std::string& value) {
    // setoption name NAME [value VALUE]: the name may have several words,
    // the value is the rest of the line.
    std::string word;
    if (!nextWord(line, word) || word != "name") return false;
    std::string name;
    while (nextWord(line, word) && word != "value") name += (name.empty() ? "" : " ") + word;
    value.clear();
    if (word == "value") std::getline(line, value);
    option = module.options.findByName(name);
    if (!option) return false;
    return option->type == ChessOption::Type::Button || word == "value";
}

void ChessProtocolUCI::onEndSearch(ChessMove best, ChessMove ponder, int, int, unsigned long, unsigned long) {
    ChessModule& m = module;
    // Every path below answers, and the search is over once this returns:
    // the commands that follow the answer wait for that instead of waiting
    // for the next command.
    answerSent = true;
    if (answeringRefused) {
        // No search of a refused position: the game stays as it is.
        m.ponderSearch = false;
        m.ponderMove = ChessMove();
        m.sendCommand("bestmove 0000");
        return;
    }
    // The position stays as the last "position" command set it: the front
    // end sends the next one with the moves played since (asking twice
    // searches the same position twice).
    std::string text = "bestmove " + engine.getTextMove(best);
    if (m.ponderSearch && !m.ponder) {
        // Pondering is off, yet "go ponder" still gets its answer.
        m.ponderSearch = false;
        m.sendCommand(text);
        return;
    }
    if (!m.ponderSearch) m.ponderMove = ponder;
    if (m.ponder && !ponder.isNull()) text += " ponder " + engine.getTextMove(ponder);
    m.sendCommand(text);
}

void ChessProtocolUCI::onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                                     unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                                     unsigned long tbhits) {
    std::string text = "info";
    if (multipv != 0) text += " multipv " + std::to_string(multipv);
    // A line without moves is the score of a root without a legal move
    // (checkmate or stalemate): depth 0 and the score alone.
    const bool gameOver = pvLength == 0;
    text += " depth " + std::to_string(depth);
    if (!gameOver) text += " seldepth " + std::to_string(seldepth);
    const bool mate = Score::isMate(score);
    const int value = mate ? Score::movesToMate(score) : WdlModel::reported(score);
    text += std::string(" score ") + strMate[mate] + " " + std::to_string(value);
    if (module.showWdl) {
        // A root the tables decide is certain, a draw too, and so is the
        // end of the game.
        const bool certainDraw =
            !mate && (gameOver || engine.rootTablebaseResult().result == ChessTablebaseRoot::Draw);
        const WdlModel::Wdl wdl =
            certainDraw ? WdlModel::Wdl{0, 1000, 0} : WdlModel::ofScore(score, WdlModel::materialOf(engine.board));
        text += " wdl " + std::to_string(wdl.win) + " " + std::to_string(wdl.draw) + " " + std::to_string(wdl.loss);
    }
    if (gameOver) {
        module.sendCommand(text);
        return;
    }
    text += " ";
    text += strBound[bound >= 0 && bound <= 2 ? bound : 0];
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
