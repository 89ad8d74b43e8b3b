#include "protocol/cecp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/logger.h"
#include "base/score.h"
#include "base/text.h"
#include "eval/wdl_model.h"
#include "movegen/movegen.h"
#include "protocol/debug_commands.h"
#include "protocol/module.h"

bool ChessProtocolCECP::parseSeconds(const std::string& word, double& seconds) {
    if (word.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || value < 0) return false;
    seconds = value;
    return true;
}

void ChessProtocolCECP::resetTimeControl() {
    // Until the front end sets one: five seconds a move, no depth limit.
    limits = ChessSearchLimits();
    limits.moveTime = 5000;
    clockControl = false;
    module.movesLeft = module.movesPerControl = 30;
    limits.movesToGo = module.movesLeft;
    engineClock = opponentClock = clockBase = 300000;
}

void ChessProtocolCECP::restartTimeControl() {
    // The time control stays; its clocks and moves start again, and the
    // depth limit goes.
    limits.depth = ChessSearchLimits().depth;
    module.movesLeft = module.movesPerControl;
    limits.movesToGo = module.movesLeft;
    engineClock = opponentClock = clockBase;
}

bool ChessProtocolCECP::init() {
    return parseInit();
}

bool ChessProtocolCECP::parseInit() {
    ChessModule& m = module;
    m.prepareEngine();
    resetTimeControl();
    movesReceived = 0;
    goSeen = false;
    forceMode = false;
    return true;
}

std::string ChessProtocolCECP::moveText(ChessMove move) const {
    // Castling in Chess960 is written the xboard way.
    if (engine.isChess960() && move.isCastling()) return move.to() > move.from() ? "O-O" : "O-O-O";
    return engine.getTextMove(move);
}

void ChessProtocolCECP::stopSearch(Lock& lock, bool discard) {
    if (engine.isSearching()) {
        discardResult = discard;
        lock.unlock();
        engine.stopThinking();
        lock.lock();
        discardResult = false;
    }
    // What follows sees every option change made before it.
    applyDeferredOptions();
}

ChessSearchLimits ChessProtocolCECP::searchLimits() const {
    ChessSearchLimits search = limits;
    if (clockControl) {
        const Side s = engine.board.side;
        search.clock[s] = engineClock;
        search.clock[~s] = opponentClock;
    }
    return search;
}

void ChessProtocolCECP::startSearch(Lock& lock) {
    applyDeferredOptions();
    module.prepareBook();
    const ChessSearchLimits search = searchLimits();
    lock.unlock();
    engine.startSearch(search, false);
    lock.lock();
}

void ChessProtocolCECP::startAnalysis(Lock& lock) {
    stopSearch(lock, true);
    ChessSearchLimits analysis;
    analysis.infinite = true;
    lock.unlock();
    engine.startSearch(analysis, false);
    lock.lock();
}

bool ChessProtocolCECP::sendResult() {
    switch (engine.gameResult()) {
        case ChessEngine::GameResult::None:
            return false;
        case ChessEngine::GameResult::WhiteMates:
            module.sendCommand("1-0 {White mates}");
            return true;
        case ChessEngine::GameResult::BlackMates:
            module.sendCommand("0-1 {Black mates}");
            return true;
        case ChessEngine::GameResult::Stalemate:
            module.sendCommand("1/2-1/2 {Stalemate}");
            return true;
        case ChessEngine::GameResult::FiftyMoveRule:
            module.sendCommand("1/2-1/2 {50 move rule}");
            return true;
        case ChessEngine::GameResult::Repetition:
            module.sendCommand("1/2-1/2 {3-fold repetition}");
            return true;
        case ChessEngine::GameResult::InsufficientMaterial:
            module.sendCommand("1/2-1/2 {Insufficient material}");
            return true;
    }
    return false;
}

void ChessProtocolCECP::think(Lock& lock) {
    if (!sendResult()) startSearch(lock);
}

void ChessProtocolCECP::sendFeatures() {
    module.sendCommand("feature myname=\"" + ChessModule::nameProgram + " " + VERSION + "\"");
    // sigint=0: an interrupt would end the program. SIGTERM is left at its
    // default (allowed): front ends such as python-chess reject sigterm=0.
    for (const char* f : {"feature setboard=1", "feature analyze=1", "feature ping=1", "feature draw=0",
                          "feature sigint=0", "feature colors=0", "feature memory=1", "feature smp=1",
                          "feature egt=\"syzygy\"", "feature variants=\"normal,fischerandom\""})
        module.sendCommand(f);
    for (const ChessOption& option : module.options)
        if (!option.name.empty() && option.offeredToXboard)
            module.sendCommand("feature option=\"" + option.xboardFeature() + "\"");
    module.sendCommand("feature done=1");
}

void ChessProtocolCECP::setOption(ChessOption& option, const std::string& value, const std::string& command) {
    // A value the option does not take is refused at once (xboard's error
    // line names the command) and changes nothing.
    if (option.type != ChessOption::Type::Button && !option.accepts(value)) {
        module.sendCommand("Error (option " + option.name + " takes " + option.expectedValue() + ", not '" + value +
                           "'): " + command);
        return;
    }
    if (engine.isSearching() && !option.appliesDuringSearch)
        deferredOptions.emplace_back(&option, value);
    else
        module.changeOption(option, value);
}

void ChessProtocolCECP::applyDeferredOptions() {
    for (const auto& [option, value] : deferredOptions) module.changeOption(*option, value);
    deferredOptions.clear();
}

void ChessProtocolCECP::parseLevel(std::istringstream& line) {
    // level MOVES BASE INCREMENT: BASE in minutes or minutes:seconds,
    // INCREMENT in seconds; fractions are allowed.
    std::string word;
    int mps;
    if (!nextWord(line, word) || !parseIntWord(word, mps)) return;
    double minutes = 0, seconds = 0;
    if (nextWord(line, word)) {
        const size_t colon = word.find(':');
        if (!parseSeconds(word.substr(0, colon), minutes)) return;
        if (colon != std::string::npos && !parseSeconds(word.substr(colon + 1), seconds)) return;
    }
    double increment = 0;
    if (nextWord(line, word) && !parseSeconds(word, increment)) increment = 0;
    module.movesLeft = module.movesPerControl = mps;
    const double base = (minutes * 60 + seconds) * 1000;
    engineClock = opponentClock = clockBase = int(std::clamp(base, 0.0, 2e9));
    const int inc = int(std::clamp(increment * 1000.0, 0.0, 2e9));
    limits.increment[WHITE] = limits.increment[BLACK] = inc;
    limits.movesToGo = mps;
    // A clock replaces a time per move; a depth limit stays.
    limits.moveTime = ChessSearchLimits::NONE;
    clockControl = true;
}

bool ChessProtocolCECP::parse(std::istringstream& line) {
    const std::string command = line.str();
    std::string word;
    if (!nextWord(line, word)) return true;
    Lock lock(mutex);
    ChessModule& m = module;
    if (!deferredOptions.empty() && !engine.isSearching()) applyDeferredOptions();

    if (isMoveWord(word) || word == "O-O" || word == "O-O-O") {
        handleMove(word, lock);
        return true;
    }
    // A number argument; commands with a missing or malformed one do nothing.
    auto number = [&](int& value) {
        std::string text;
        return nextWord(line, text) && parseIntWord(text, value);
    };
    // Commands that change the position restart an analysis on the new one.
    auto analyseAgain = [&] {
        if (analyzing) startAnalysis(lock);
    };
    int n;
    if (word == "time") {
        if (number(n)) engineClock = int(std::clamp<long long>(10LL * n, -2000000000LL, 2000000000LL));
    } else if (word == "otim") {
        if (number(n)) opponentClock = int(std::clamp<long long>(10LL * n, -2000000000LL, 2000000000LL));
    } else if (word == "go") {
        stopSearch(lock, true);
        analyzing = false;
        if (!goSeen) {
            goSeen = true;
            if (m.movesLeft != 0) {
                m.movesLeft -= movesReceived / 2;
                limits.movesToGo = m.movesLeft;
            }
        }
        forceMode = false;
        think(lock);
    } else if (word == "quit") {
        m.ponder = false;
        stopSearch(lock, true);
        return false;
    } else if (word == "undo" || word == "remove") {
        stopSearch(lock, true);
        engine.takeBack();
        if (word == "remove") engine.takeBack();
        analyseAgain();
    } else if (word == "force") {
        stopSearch(lock, true);
        forceMode = true;
        analyseAgain();
    } else if (word == "result") {
        stopSearch(lock, true);
    } else if (word == "exit") {
        analyzing = false;
        stopSearch(lock, true);
    } else if (word == "analyze") {
        analyzing = true;
        startAnalysis(lock);
    } else if (word == "setboard") {
        stopSearch(lock, true);
        std::string fen;
        std::getline(line, fen);
        std::string error;
        if (!engine.setFENPosition(fen, &error)) {
            // The engine keeps its board.
            Logger::error() << "Bad FEN string ! " << trimSpaces(fen) << ": " << error;
            m.sendCommand("tellusererror Illegal position");
        }
        analyseAgain();
    } else if (word == "?") {
        // Move now; an analysis has no move to make.
        if (!analyzing) stopSearch(lock, false);
    } else if (word == "new") {
        m.ponder = false;
        m.ponderMove = ChessMove();
        stopSearch(lock, true);
        engine.newGame();
        engine.setChess960(false);
        restartTimeControl();
        movesReceived = 0;
        goSeen = false;
        forceMode = false;
        analyseAgain();
    } else if (word == "easy") {
        // Pondering off: a ponder search ends (its expected move is taken
        // back); a search on the engine's own clock goes on to its move.
        m.ponder = false;
        if (m.ponderSearch) stopSearch(lock, true);
        m.ponderMove = ChessMove();
    } else if (word == "hard") {
        m.ponder = true;
    } else if (word == "post") {
        post = true;
    } else if (word == "nopost") {
        post = false;
    } else if (word == "protover") {
        if (number(n)) {
            protover = n;
            sendFeatures();
        }
    } else if (word == "ping") {
        std::string text;
        nextWord(line, text);
        m.sendCommand("pong " + text);
    } else if (word == "st") {
        std::string text;
        double seconds;
        if (nextWord(line, text) && parseSeconds(text, seconds)) {
            stopSearch(lock, true);
            // A time per move replaces a clock; a depth limit stays.
            limits.moveTime = uint64_t(std::min(seconds * 1000, 2e12));
            clockControl = false;
        }
    } else if (word == "sd") {
        if (number(n)) {
            stopSearch(lock, true);
            // Beside the time control, not instead of it.
            limits.depth = std::clamp(n, 1, MAX_DEPTH);
        }
    } else if (word == "level") {
        stopSearch(lock, true);
        parseLevel(line);
    } else if (word == "variant") {
        std::string name;
        nextWord(line, name);
        engine.setChess960(name == "fischerandom");
    } else if (word == "option") {
        // option NAME or option NAME=VALUE
        std::string rest;
        std::getline(line, rest);
        const size_t equals = rest.find('=');
        const std::string name = rest.substr(0, equals);
        ChessOption* option = m.options.findByName(name);
        if (option && (option->type == ChessOption::Type::Button) == (equals == std::string::npos)) {
            std::string value = equals == std::string::npos ? "" : rest.substr(equals + 1);
            // xboard writes a check as 1 or 0.
            if (option->type == ChessOption::Type::Check && (value == "1" || value == "0"))
                value = value == "1" ? "true" : "false";
            setOption(*option, value, command);
        }
    } else if (word == "memory") {
        std::string text;
        if (nextWord(line, text)) setOption(m.options.byName("Hash"), text, command);
    } else if (word == "cores") {
        std::string text;
        if (nextWord(line, text)) setOption(m.options.byName("Threads"), text, command);
    } else if (word == "egtpath") {
        std::string type, path;
        if (nextWord(line, type) && type == "syzygy") {
            std::getline(line, path);
            setOption(m.options.byName("SyzygyPath"), path, command);
        }
    } else if (word == "usermove") {
        std::string move;
        if (nextWord(line, move) && !move.empty()) handleMove(move, lock);
    } else if (isDebugCommand(word)) {
        stopSearch(lock, true);
        handleDebugCommand(m, word, line);
    }
    return true;
}

void ChessProtocolCECP::handleMove(const std::string& word, Lock& lock) {
    ChessModule& m = module;
    // The move is read in the position it is played in: while pondering,
    // the one before the expected reply. An illegal move changes nothing
    // (a search or an analysis goes on).
    const bool pondering = engine.isSearching() && m.ponderSearch;
    const ChessBoard& position = pondering ? ponderBoard : engine.board;
    if (!isLegalIn(position, engine.moveFromText(word, position))) {
        engine.errorMoveFromGUI(word);
        return;
    }
    movesReceived++;
    if (engine.isSearching() && m.ponder && m.ponderSearch && !m.ponderMove.isNull()) {
        // The whole move, read in the position before the expected reply.
        if (engine.moveFromText(word, ponderBoard) == m.ponderMove) {
            // Ponder hit: the search on the expected move goes on as the real one.
            m.ponderSearch = false;
            {
                std::lock_guard<std::mutex> thinkingLock(thinkingMutex);
                ponderHitTaken = true;
                thinkingSinceHit = false;
            }
            engine.ponderHit();
            return;
        }
        // Ponder miss: the expected move is taken back at the end of the
        // ponder search; the real move is played below.
    }
    // An analysis, a ponder miss or a search the front end forgot: the move
    // is played on a stopped board.
    stopSearch(lock, true);
    if (!engine.setMoveSquareList(word)) return;
    if (analyzing) {
        startAnalysis(lock);
        return;
    }
    if (forceMode) return;
    limits.movesToGo = m.movesLeft;
    think(lock);
}

bool ChessProtocolCECP::isLegalIn(const ChessBoard& position, ChessMove move) {
    if (move.isNull()) return false;
    ChessMoveSortList list;
    const int count = MoveGen::generateLegalMoves(position, list, position.inCheck());
    for (int i = 0; i < count; i++)
        if (list.entries[i].move == move) return true;
    return false;
}

void ChessProtocolCECP::onEndSearch(ChessMove best, ChessMove ponder, int, int, unsigned long, unsigned long) {
    Lock lock(mutex);
    ChessModule& m = module;
    // The last thinking line of a ponder search that became the real one,
    // when the search showed none since the hit (it had reached its depth
    // and played at once): it goes with the move, so that the GUI records
    // a score and a depth for it. Every search starts without one.
    std::string hitLine;
    {
        std::lock_guard<std::mutex> thinkingLock(thinkingMutex);
        if (ponderHitTaken && !thinkingSinceHit) hitLine = lastThinking;
        ponderHitTaken = false;
        lastThinking.clear();
    }
    if (m.ponderSearch) {
        // A ponder search ended by a miss or a stop: the expected move goes.
        engine.takeBack();
        m.ponderSearch = false;
        return;
    }
    // An analysis never moves; a move is announced only once it is played.
    if (discardResult || engine.searchLimits().isInfinite()) return;
    // No move (a ponder hit into a mate or a stalemate): the game is over,
    // said the way a request to move there is answered.
    if (best.isNull()) {
        sendResult();
        return;
    }
    if (!engine.playMove(best)) return;
    m.ponderMove = ponder;
    if (m.movesPerControl != 0) {
        m.movesLeft--;
        if (m.movesLeft <= 0) m.movesLeft = m.movesPerControl;
    }
    if (!hitLine.empty() && post) m.sendCommand(hitLine);
    m.sendCommand("move " + moveText(best));
    if (m.ponder) {
        m.ponderSearch = false;
        if (!m.ponderMove.isNull()) {
            const std::string text = engine.getTextMove(m.ponderMove);
            m.sendCommand("Hint: " + text);
            ponderBoard = engine.board;
            if (engine.setMoveSquareList(text)) {
                m.ponderSearch = true;
                engine.chainSearch(searchLimits(), true);
            }
        }
    }
}

void ChessProtocolCECP::onSendMultiPV(int, int depth, int score, const ChessMove (&pv)[MAX_PLY], int pvLength,
                                      unsigned long nodes, unsigned long timeMs, int, int, unsigned long) {
    // A line without moves (a root without a legal move) is no thinking
    // output: the result says how the game ended.
    if (!post || pvLength == 0) return;
    std::string moves;
    for (int i = 0; i < pvLength; i++) {
        if (i) moves += ' ';
        moves += moveText(pv[i]);
    }
    // Mates the way xboard shows them: 100000 + N for a mate in N moves,
    // -100000 - N when mated in N; other scores as UCI shows them.
    const int shown = Score::isMate(score) ? (score > 0 ? 100000 : -100000) + Score::movesToMate(score)
                                           : WdlModel::reported(score);
    const std::string text = std::to_string(depth) + " " + std::to_string(shown) + " " + std::to_string(timeMs / 10) +
                             " " + std::to_string(nodes) + " " + moves;
    module.sendCommand(text);
    std::lock_guard<std::mutex> thinkingLock(thinkingMutex);
    lastThinking = text;
    thinkingSinceHit = true;
}

void ChessProtocolCECP::onSendInfoMessage(const std::string& text) {
    module.sendCommand(text);
}
