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

namespace {

const char* checkText(bool on) {
    return on ? "true" : "false";
}

}  // namespace

bool ChessProtocolUCI::init() {
    return parseInit();
}

bool ChessProtocolUCI::parseInit() {
    ChessModule& m = module;
    m.sendCommand("id name " + ChessModule::name_program + " " + VERSION);
    m.sendCommand("id author " + ChessModule::name_author);
    const std::string options[] = {
        "option name Hash type spin default " + std::to_string(m.Hash) + " min 1 max 65536",
        "option name Ponder type check default false",
        std::string("option name OwnBook type check default ") + checkText(m.Book != 0),
        "option name Book type string default " + m.BookFile,
        "option name Clear Hash type button",
        std::string("option name UsePersonality type check default ") + checkText(m.UsePersonality != 0),
        "option name PersonalityFile type string default " + m.PersonalityFile,
        "option name UCI_Chess960 type check default false",
        "option name MultiPV type spin default 1 min 1 max 32",
        std::string("option name NullMovePruning type check default ") + checkText(m.UseNullMovePruning != 0),
        std::string("option name LateMoveReduction type check default ") + checkText(m.UseLMR != 0),
        "option name Threads type spin default " + std::to_string(m.MaxThreads) + " min 1 max 256",
        "option name SMPMode type combo default " + m.SMPMode + " var ybwc var lazy",
        std::string("option name UCI_LimitStrength type check default ") + checkText(m.UseStrength != 0),
        "option name UCI_Elo type spin default " + std::to_string(m.StrengthELO) + " min 1000 max 3200",
        std::string("option name LimitStrengthMode type combo default ") + (m.UCILimitMode ? "nodes" : "speed") +
            " var speed var nodes",
        "option name DrawScore type spin default " + std::to_string(m.DrawScore) + " min -100 max 100",
        "option name SyzygyPath type string default " + m.SyzygyPath,
        "option name SyzygyProbeDepth type spin default " + std::to_string(m.SyzygyProbeDepth) + " min 1 max 100",
        std::string("option name Syzygy50MoveRule type check default ") + checkText(m.Syzygy50MoveRule == 1),
        "option name SyzygyProbeLimit type spin default " + std::to_string(m.SyzygyProbeLimit) + " min 0 max 6",
    };
    for (const std::string& option : options) m.sendCommand(option);

    engine.init(m.Hash);
    if (m.UsePersonality) engine.eval.loadPersonality(m.PersonalityFile);
    engine.setStrengthELO(m.UseStrength ? m.StrengthELO : 3200);
    engine.newGame();
    if (m.Book == 1 && !m.openBook()) m.Book = 0;
    Logger::info() << "Using " << m.MaxThreads << " threads";
    engine.threads.setMaxThreads(m.MaxThreads, engine);
    m.applyEngineSettings();
    m.loadTablebases(m.SyzygyPath);
    m.sendCommand("uciok");
    return true;
}

void ChessProtocolUCI::stopSearch() {
    if (engine.isSearching()) engine.stopThinking();
}

bool ChessProtocolUCI::parse(std::istringstream& line) {
    std::string word;
    if (!nextWord(line, word)) return true;

    if (word == "go") {
        parseGo(line);
    } else if (word == "position") {
        stopSearch();
        parsePosition(line);
    } else if (word == "isready") {
        module.sendCommand("readyok");
    } else if (word == "ponderhit") {
        engine.ponderHit();
    } else if (word == "setoption") {
        parseSetOption(line);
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
        engine.book.showBookMoves(engine.board, engine.ownBook, std::cout);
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
    engine.clockIncrement[WHITE] = engine.clockIncrement[BLACK] = 0;
    engine.movesToGo = 0;
    std::string word, value;
    while (nextWord(line, word)) {
        if (word == "ponder") {
            module.ponderSearch = true;
            continue;
        }
        if (word == "infinite") {
            engine.searchMode = ChessEngine::MODE_INFINITE;
            continue;
        }
        if (word != "wtime" && word != "btime" && word != "winc" && word != "binc" && word != "movestogo" &&
            word != "movetime" && word != "depth" && word != "nodes")
            continue;
        long long n;
        if (!nextWord(line, value) || !parseInt64Word(value, n)) continue;
        const int clamped = int(std::clamp<long long>(n, -2000000000LL, 2000000000LL));
        if (word == "wtime") {
            engine.clockTime[WHITE] = clamped;
            engine.searchMode = ChessEngine::MODE_CLOCK;
        } else if (word == "btime") {
            engine.clockTime[BLACK] = clamped;
            engine.searchMode = ChessEngine::MODE_CLOCK;
        } else if (word == "winc") {
            engine.clockIncrement[WHITE] = clamped;
        } else if (word == "binc") {
            engine.clockIncrement[BLACK] = clamped;
        } else if (word == "movestogo") {
            engine.movesToGo = clamped;
            engine.searchMode = ChessEngine::MODE_CLOCK;
        } else if (word == "movetime") {
            engine.searchMode = ChessEngine::MODE_MOVE_TIME;
            engine.moveTime = uint64_t(std::max(n, 0LL));
        } else if (word == "depth") {
            engine.searchMode = ChessEngine::MODE_DEPTH;
            engine.depthLimit = int(std::clamp<long long>(n, 1, 127));
        } else {
            engine.searchMode = ChessEngine::MODE_NODES;
            engine.nodeLimit = uint64_t(std::max(n, 0LL));
        }
    }
    engine.startSearch(module.ponderSearch);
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

void ChessProtocolUCI::parseSetOption(std::istringstream& line) {
    std::string word, name, value;
    if (!nextWord(line, word) || word != "name" || !nextWord(line, name)) return;
    if (name == "Clear") {
        if (nextWord(line, word) && word == "Hash") {
            stopSearch();
            engine.hashTable.clear();
        }
        return;
    }
    if (!nextWord(line, word) || word != "value" || !nextWord(line, value)) return;
    setOption(name, value);
}

void ChessProtocolUCI::setOption(const std::string& name, const std::string& value) {
    ChessModule& m = module;
    const bool on = value == "true";
    int number = 0;
    const bool numeric = parseIntWord(value, number);
    if (name == "Ponder") {
        m.ponder = on;
        return;
    }
    // Everything else may touch what a running search reads.
    stopSearch();
    if (name == "Hash") {
        if (numeric) engine.hashTable.init(unsigned(std::clamp(number, 1, 65536)));
    } else if (name == "NullMovePruning") {
        engine.UseNullMovePruning = on;
    } else if (name == "LateMoveReduction") {
        engine.UseLMR = on;
    } else if (name == "OwnBook") {
        if (on) {
            m.Book = 1;
            if (!m.openBook()) {
                m.sendCommand("info string book file not found");
                m.Book = 0;
            }
        } else {
            m.Book = 0;
            m.closeBook();
        }
    } else if (name == "Book") {
        m.BookFile = value;
        if (m.Book != 0 && !m.openBook()) {
            m.sendCommand("info string book file not found");
            m.Book = 0;
        }
    } else if (name == "MultiPV") {
        if (numeric) engine.multiPV = std::clamp(number, 1, 32);
    } else if (name == "UCI_Elo") {
        if (!numeric) return;
        if (m.UseStrength) engine.setStrengthELO(number);
        m.StrengthELO = number;
    } else if (name == "UCI_LimitStrength") {
        engine.setStrengthELO(on ? m.StrengthELO : 3200);
        m.UseStrength = on ? 1 : 0;
    } else if (name == "LimitStrengthMode") {
        engine.limitStrengthMode = value == "nodes" ? 1 : 0;
        engine.setStrengthELO(engine.StrengthELO);
    } else if (name == "SyzygyPath") {
        Logger::info() << value;
        m.loadTablebases(value);
    } else if (name == "SyzygyProbeDepth") {
        if (numeric) engine.SyzygyProbeDepth = number;
    } else if (name == "Syzygy50MoveRule") {
        engine.Syzygy50MoveRule = on;
    } else if (name == "SyzygyProbeLimit") {
        if (numeric) engine.SyzygyProbeLimit = number;
    } else if (name == "DrawScore") {
        if (numeric) engine.eval.DrawScore = number;
    } else if (name == "UCI_Chess960") {
        engine.chess960 = on;
    } else if (name == "SMPMode") {
        if (value == m.SMPMode || (value != "ybwc" && value != "lazy")) return;
        if (value == "ybwc") {
            engine.setSMPMode(ybwc);
        } else {
            engine.smpMode = lazy;
            Logger::info() << "using Lazy SMP";
        }
        m.SMPMode = value;
        engine.threads.setMaxThreads(m.MaxThreads, engine);
        Logger::info() << "SMPMode = " << value;
    } else if (name == "Threads") {
        if (!numeric || number == m.MaxThreads) return;
        engine.threads.setMaxThreads(number, engine);
        m.MaxThreads = number;
        Logger::info() << "Using " << number << " threads";
    } else if (name == "UsePersonality") {
        m.usePersonality = on;
        engine.eval.loadPersonality(on ? m.PersonalityFile : "");
    } else if (name == "PersonalityFile") {
        m.PersonalityFile = value;
        engine.eval.loadPersonality(m.usePersonality ? value : "");
    }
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
    if (engine.searchMode != ChessEngine::MODE_INFINITE && !best.isNull()) engine.playMove(best);
    m.ponderMove = ponder;
    std::string text = "bestmove " + engine.getTextMove(best);
    if (m.ponder && !ponder.isNull()) text += " ponder " + engine.getTextMove(ponder);
    m.sendCommand(text);
}

void ChessProtocolUCI::onSendMultiPV(int multipv, int depth, int score, const ChessMove (&pv)[128], int pvLength,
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
