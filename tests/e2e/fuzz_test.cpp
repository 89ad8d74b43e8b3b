// Random but plausible UCI and xboard dialogues with the real executable,
// from fixed seeds. A referee (the engine's own game code, in this process)
// follows every position and checks what the engine says: no crash, every
// isready and ping answered, exactly one bestmove per go (and none before the
// stop of an infinite or ponder search), every move legal, and no move
// announced that the engine did not play.
//
// VELMOR_FUZZ_DIALOGUES sets the number of dialogues of each protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "board/fen.h"
#include "engine/engine.h"
#include "eval/nnue.h"
#include "support/network_helpers.h"
#include "support/board_helpers.h"
#include "support/castling_table.h"
#include "support/process.h"

using TestSupport::ChildProcess;
using TestSupport::TempDir;

namespace {

int dialogueCount() {
    const char* env = std::getenv("VELMOR_FUZZ_DIALOGUES");
    return env ? std::atoi(env) : 100;
}

const char* const FENS[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",    // stalemate
    "7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1",  // mated
    "8/8/4k3/8/8/4K3/8/8 w - - 0 1",
    "3k4/8/8/8/8/8/8/R3K2R w KQ - 99 70",
    "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1",
    // Two rooks on a wing: K/q name the outer rook, a file letter its rook.
    "4k3/8/8/8/8/8/8/4KR1R w K - 0 1",
    "r1r1k3/8/8/8/8/8/8/4K3 b q - 0 1",
    "r1r1k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3KR1R w FQkc - 0 1",
    "rr2k2r/8/8/8/8/8/8/R3K1RR w GQkb - 0 1",
};

// The game as the test knows it, kept with the engine's own code.
struct Referee {
    Referee() { engine.setStartPosition(); }
    ChessEngine engine;

    std::string fen() const { return engine.fen(); }
    // The move a text stands for, if it is legal in the position.
    static bool legalIn(const ChessEngine& e, const ChessBoard& b, const std::string& text, ChessMove* move = nullptr) {
        const ChessMove m = e.moveFromText(text, b);
        for (ChessMove legal : TestSupport::legalMoves(b)) {
            if (legal != m) continue;
            if (move) *move = m;
            return true;
        }
        return false;
    }
    // A few random legal moves, played and returned as one text.
    std::string playRandomMoves(std::mt19937& rng, int count) {
        std::string moves;
        for (int i = 0; i < count; i++) {
            const auto legal = TestSupport::legalMoves(engine.board);
            if (legal.empty()) break;
            const ChessMove m = legal[rng() % legal.size()];
            if (!moves.empty()) moves += ' ';
            moves += engine.getTextMove(m);
            engine.playMove(m);
        }
        return moves;
    }
};

// One dialogue: the process, what was said, and how it failed.
struct Dialogue {
    Dialogue(const std::string& protocol, unsigned seed) : rng(seed) {
        dir.write("velmor.ini", "Hash=4\nLogLevel=0\n");
        writeEvaluationFiles();
        child = std::make_unique<ChildProcess>(VELMOR_EXE, std::vector<std::string>{}, dir.path());
        child->readLine();
        send(protocol);
    }
    void send(const std::string& line) {
        transcript << "<< " << line << "\n";
        child->writeLine(line);
    }
    std::optional<std::string> read(int timeoutMs) {
        auto line = child->readLine(timeoutMs);
        if (line) transcript << ">> " << *line << "\n";
        return line;
    }
    void fail(const std::string& what) {
        if (failure.empty()) failure = what;
    }
    int random(int low, int high) { return low + int(rng() % unsigned(high - low + 1)); }
    // Files for the evaluation options: a personality with every value at
    // an end of its range (the randomness at its most negative, which
    // doubles the score), and networks whose outputs lie far past the mate
    // scores though the loader accepts them.
    void writeEvaluationFiles() {
        std::string extreme;
        for (const char* key : {"PawnValue", "KnightValue", "BishopValue", "RookValue", "QueenValue", "PawnValueEnd",
                                "KnightValueEnd", "BishopValueEnd", "RookValueEnd", "QueenValueEnd", "KingSafetyOwn",
                                "KingSafetyOpp", "MobilityOwn", "MobilityOpp"})
            extreme += std::string(key) + "=99999\n";
        dir.write("extreme.txt", extreme + "Randomness=-100\n");
        auto net = std::make_unique<ChessNetwork>(ChessNetwork::builtIn());
        TestSupport::setEveryOutput(*net, INT32_MAX);
        net->save(dir.file("huge.vnn"));
        TestSupport::setEveryOutput(*net, 0, Nnue::MAX_OUTPUT_WEIGHT, -Nnue::MAX_OUTPUT_WEIGHT);
        net->save(dir.file("flip.vnn"));
    }
    // Sends 8 to 24 commands drawn by their weights, each followed by after().
    void play(const std::vector<std::pair<int, std::function<void()>>>& commands, const std::function<void()>& after) {
        int total = 0;
        for (const auto& c : commands) total += c.first;
        const int steps = random(8, 24);
        for (int i = 0; i < steps && failure.empty(); i++) {
            int pick = random(0, total - 1);
            for (const auto& c : commands) {
                if ((pick -= c.first) >= 0) continue;
                c.second();
                break;
            }
            after();
        }
    }

    std::mt19937 rng;
    TempDir dir;
    std::unique_ptr<ChildProcess> child;
    std::ostringstream transcript;
    std::string failure;
};

std::string randomOption(Dialogue& d, bool xboard) {
    static const char* const names[] = {"Hash",
                                        "MultiPV",
                                        "DrawScore",
                                        "Threads",
                                        "SMPMode",
                                        "UCI_Elo",
                                        "UCI_LimitStrength",
                                        "LimitStrengthMode",
                                        "SyzygyProbeDepth",
                                        "NullMovePruning",
                                        "LateMoveReduction",
                                        "Clear Hash",
                                        "UsePersonality",
                                        "PersonalityFile",
                                        "UseNNUE",
                                        "EvalFile",
                                        "Nonsense"};
    static const char* const values[] = {"1",     "0",           "-5",          "2",    "64",
                                         "true",  "false",       "lazy",        "ybwc", "nodes",
                                         "speed", "99999999999", "-2147483648", "x",    ""};
    const std::string name = names[d.rng() % std::size(names)];
    std::string value = values[d.rng() % std::size(values)];
    if (name == "Threads" && value != "1") value = "2";  // keep the machine's two cores
    // Keep the machine's memory: the largest table (half the memory there is)
    // would be cleared page by page, for many seconds under the sanitizers.
    if (name == "Hash" && value == "99999999999") value = "33";
    // The evaluation's files: extreme ones, a missing one, a folder.
    if (name == "PersonalityFile") {
        static const char* const files[] = {"extreme.txt", "missing.txt", ".", ""};
        value = files[d.rng() % std::size(files)];
    } else if (name == "EvalFile") {
        static const char* const files[] = {"huge.vnn", "flip.vnn", "<built-in>", "missing.vnn", "."};
        value = files[d.rng() % std::size(files)];
    }
    if (xboard) return "option " + name + (name == "Clear Hash" ? "" : "=" + value);
    return "setoption name " + name + (name == "Clear Hash" ? "" : " value " + value);
}

// ---- UCI -------------------------------------------------------------------

// FENs the engine must refuse, each with the error it names.
const char* const REFUSED_FENS[] = {
    "8/8/8/4k3/8/8/3KQ3/8 w - - 0 1",         // the side not to move in check
    "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",         // castling without rooks
    "4k3/8/8/8/8/8/8/4K3 w - e6 0 1",         // no pawn passed e6
    "4k3/8/8/8 w - - 0 1",                    // four ranks
    "4k3/8/8/8/8/8/8/4K2P w - -",             // a pawn on the first rank
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 x",  // text after the counters
};

// A FEN without its two counters.
std::string fourFields(const std::string& fen) {
    std::istringstream in(fen);
    std::string a, b, c, d;
    in >> a >> b >> c >> d;
    return a + " " + b + " " + c + " " + d;
}

// A search the engine owes an answer for.
struct PendingSearch {
    ChessBoard board;
    bool waitsForStop;  // infinite or ponder: no answer before stop or ponderhit
    bool ponder;
    bool infinite;
    bool refused;                     // the last position was refused: the answer is 0000
    bool endsByItself;                 // a limit ends it soon without the front end
    std::vector<std::string> allowed;  // searchmoves: the answer is one of them
    // Changes of the game sent during the search: the engine makes them
    // once the search has ended, after its answer's own change.
    std::vector<std::function<void()>> after;
};

void runUciDialogue(unsigned seed) {
    Dialogue d("uci", seed);
    if (!d.child->waitFor("uciok", 20000)) d.fail("no uciok");
    Referee next;      // the position of the next "go"
    Referee expected;  // the engine's own board, as printFEN shows it
    bool refused = false;  // the last position was refused
    std::deque<PendingSearch> pending;
    int gos = 0, answers = 0;

    // Checks one line of output.
    auto handle = [&](const std::string& line) {
        if (line.rfind("bestmove", 0) != 0) return;
        answers++;
        if (pending.empty()) return d.fail("a bestmove without a go: " + line);
        const PendingSearch s = pending.front();
        pending.pop_front();
        if (s.waitsForStop) d.fail("bestmove of an infinite or ponder search before stop or ponderhit");
        std::istringstream words(line);
        std::string word, best, ponder;
        words >> word >> best >> word >> ponder;
        ChessMove m;
        if (s.refused) {
            if (best != "0000") d.fail("a move for a refused position: " + line);
        } else if (best == "0000") {
            if (!TestSupport::legalMoves(s.board).empty()) d.fail("bestmove 0000 with legal moves");
        } else if (!Referee::legalIn(next.engine, s.board, best, &m)) {
            d.fail("illegal bestmove " + best);
            return;
        } else if (!s.allowed.empty() && std::find(s.allowed.begin(), s.allowed.end(), best) == s.allowed.end()) {
            d.fail("bestmove " + best + " is not one of the searchmoves");
        }
        if (!m.isNull() && !ponder.empty()) {
            ChessBoard after = s.board;
            ChessMoveRec rec;
            after.makeMove(m, rec);
            if (!Referee::legalIn(next.engine, after, ponder)) d.fail("illegal ponder move " + ponder);
        }
        // The answer leaves the engine's game as the last position set it
        // (UCI): only the changes sent during the search follow.
        for (auto& change : s.after) change();
    };
    auto drain = [&](int timeoutMs) {
        while (auto line = d.read(timeoutMs)) {
            handle(*line);
            timeoutMs = 0;
        }
    };
    // The front end ends the running search (stop, a new go, ucinewgame, a
    // debug command): its answer may come now.
    auto released = [&] {
        for (auto& s : pending) s.waitsForStop = false;
    };
    auto ready = [&] {
        d.send("isready");
        for (;;) {
            auto line = d.read(10000);
            if (!line) return d.fail("isready not answered");
            if (*line == "readyok") return;
            handle(*line);
        }
    };
    // A change of the engine's game: at once, or after the running search.
    auto change = [&](const std::function<void()>& f) {
        if (pending.empty())
            f();
        else
            pending.back().after.push_back(f);
    };
    // printFEN ends any search; the board must be the referee's. Its answer
    // is the last line before the answer of the isready that follows it
    // (earlier debug commands may still be writing).
    auto compareBoards = [&] {
        released();
        d.send("printFEN");
        d.send("isready");
        std::string fen;
        for (;;) {
            auto line = d.read(10000);
            if (!line) return d.fail("printFEN not answered");
            if (*line == "readyok") break;
            if (line->rfind("bestmove", 0) == 0 || line->rfind("info", 0) == 0) {
                handle(*line);
                if (!pending.empty()) fen.clear();
                continue;
            }
            fen = *line;
        }
        if (!pending.empty()) return d.fail("printFEN answered before the search it ended");
        if (fen != expected.fen()) d.fail("the engine's board " + fen + " differs from " + expected.fen());
    };

    // A position the way front ends send one before every "go": from the
    // start, from a FEN with or without its counters, or one to refuse.
    auto position = [&] {
        const int kind = d.random(0, 9);
        if (kind == 0) {
            const std::string fen = REFUSED_FENS[d.rng() % std::size(REFUSED_FENS)];
            d.send("position fen " + fen);
            refused = true;
            return;
        }
        const bool fromFen = kind <= 4;
        std::string fen = FENS[d.rng() % std::size(FENS)];
        if (fromFen) {
            next.engine.setFENPosition(fen);
        } else {
            next.engine.setStartPosition();
        }
        const std::string moves = next.playRandomMoves(d.rng, d.random(0, 12));
        if (kind >= 3 && kind <= 4) fen = fourFields(fen);
        // An illegal last move refuses the whole position.
        const bool badMove = kind == 9;
        const std::string list = moves + (badMove ? (moves.empty() ? "" : " ") + std::string("a1a1") : "");
        d.send("position " + (fromFen ? "fen " + fen : std::string("startpos")) +
               (list.empty() ? "" : " moves " + list));
        if (badMove) {
            refused = true;
            return;
        }
        refused = false;
        change([&, fen, fromFen, moves] {
            if (fromFen)
                expected.engine.setFENPosition(fen);
            else
                expected.engine.setStartPosition();
            if (!moves.empty()) expected.engine.setMoveSquareList(moves);
        });
    };
    // The next position's legal moves as text, a few of them.
    auto someMoves = [&] {
        std::vector<std::string> texts;
        for (ChessMove m : TestSupport::legalMoves(next.engine.board))
            if (d.random(0, 3) == 0) texts.push_back(next.engine.getTextMove(m));
        return texts;
    };
    // Every kind of go: which of them answer by themselves, and which wait.
    auto go = [&](int chosen) {
        struct Kind {
            const char* limits;
            bool endsByItself;
        };
        static const Kind kinds[] = {
            {"depth 3", true},
            {"depth 1", true},
            {"movetime 20", true},
            {"nodes 3000", true},
            {"wtime 900 btime 900 winc 10 binc 10", true},
            {"wtime 300 depth 40", true},
            {"depth 2 movetime 5000", true},
            {"nodes 2000 movetime 5000", true},
            {"mate 2 movetime 100", true},
            {"mate 1", false},
            {"depth 0", true},
            {"infinite", false},
            {"ponder wtime 500 btime 500", false},
            {"ponder infinite", false},
            {"ponder depth 2", false},
        };
        const Kind& kind = kinds[chosen >= 0 ? chosen : int(d.rng() % std::size(kinds))];
        std::string limit = kind.limits;
        std::vector<std::string> allowed;
        if (d.random(0, 3) == 0) {
            allowed = someMoves();
            limit += " searchmoves";
            for (const auto& m : allowed) limit += " " + m;
            if (d.random(0, 1)) limit += " e9e4";  // not a move: ignored
        }
        const bool infinite = limit.find("infinite") != std::string::npos;
        const bool ponder = limit.rfind("ponder", 0) == 0;
        released();
        pending.push_back(
            {next.engine.board, infinite || ponder, ponder, infinite, refused, kind.endsByItself, allowed, {}});
        gos++;
        d.send("go " + limit);
    };
    // Waits for the answer of a search that ends by itself, then sends a
    // position and checks the board at once (the search thread may still be
    // finishing).
    auto afterAnswer = [&] {
        if (pending.size() != 1 || !pending.front().endsByItself || pending.front().waitsForStop) return;
        // Ten seconds, however the output comes (32 lines of MultiPV come
        // as thousands of short bursts).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pending.empty() && std::chrono::steady_clock::now() < deadline) drain(50);
        if (!pending.empty()) return d.fail("no answer from a search that ends by itself");
        position();
        compareBoards();
    };

    const std::vector<std::pair<int, std::function<void()>>> commands = {
        {2, position},
        {4,
         [&] {
             position();
             go(-1);
         }},
        {2,
         [&] {
             // Any go after an analysis or a ponder search, stopped or hit.
             position();
             go(11 + d.random(0, 3));
             drain(d.random(0, 30));
             if (d.random(0, 1) && pending.back().ponder) {
                 for (auto& s : pending)
                     if (s.ponder && s.waitsForStop) s.waitsForStop = s.infinite;
                 d.send("ponderhit");
             } else {
                 released();
                 d.send("stop");
             }
             position();
             go(-1);
         }},
        {2,
         [&] {
             released();
             d.send("stop");
         }},
        {1,
         [&] {
             // A ponder hit turns a ponder search still running into the
             // search it stood for; one already ended stays released.
             for (auto& s : pending)
                 if (s.ponder && s.waitsForStop) s.waitsForStop = s.infinite;
             d.send("ponderhit");
         }},
        {2, ready},
        {2, [&] { d.send(randomOption(d, false)); }},
        {1,
         [&] {
             released();
             next.engine.setStartPosition();
             d.send("ucinewgame");
             refused = false;
             change([&] { expected.engine.setStartPosition(); });
         }},
        {1,
         [&] {
             released();
             static const char* const debug[] = {"eval", "perft 2", "perft -3", "printHashKey", "printBoard"};
             d.send(debug[d.rng() % std::size(debug)]);
         }},
        {2, afterAnswer},
        {1,
         [&] {
             static const char* const junk[] = {"",
                                                "position",
                                                "setoption name",
                                                "moves e2e4",
                                                "register",
                                                "debug on",
                                                "xyzzy"};
             d.send(junk[d.rng() % std::size(junk)]);
         }},
        {1,
         [&] {
             // Position lines that are refused.
             static const char* const junk[] = {"position fen", "position startpos moves e9e4", "position fen 8/8 w"};
             d.send(junk[d.rng() % std::size(junk)]);
             refused = true;
         }},
    };
    // After every command that leaves no search running, the engine's
    // board is compared with the referee's.
    d.play(commands, [&] {
        drain(2);
        if (pending.empty() && d.failure.empty()) compareBoards();
    });
    // End: every search stopped and answered.
    released();
    d.send("stop");
    ready();
    drain(50);
    if (d.failure.empty()) compareBoards();
    if (answers != gos) d.fail("go " + std::to_string(gos) + " times, bestmove " + std::to_string(answers));
    d.send("quit");
    const int status = d.child->finish(20000);
    if (status != 0) d.fail("exit status " + std::to_string(status) + ": " + d.child->errorOutput());
    EXPECT_EQ(d.failure, "") << "seed " << seed << "\n" << d.transcript.str();
}

// ---- xboard ----------------------------------------------------------------

void runXboardDialogue(unsigned seed) {
    Dialogue d("xboard", seed);
    d.send("protover 2");
    if (!d.child->waitFor("feature done=1", 20000)) d.fail("no features");
    // Short searches: a new game's five seconds a move would make the
    // dialogues slow.
    const std::string quick = d.random(0, 1) ? "st 0.05" : "sd 2";
    d.send(quick);
    Referee game;
    bool force = false, thinking = false, analyzing = false;
    int pings = 0;

    // Checks one line of output.
    auto handle = [&](const std::string& line) {
        if (line.rfind("move ", 0) == 0) {
            ChessMove m;
            if (analyzing) d.fail("a move during an analysis");
            if (!Referee::legalIn(game.engine, game.engine.board, line.substr(5), &m)) {
                d.fail("illegal move " + line.substr(5) + " in " + game.fen());
                return;
            }
            game.engine.playMove(m);
            thinking = false;
        } else if (line.rfind("1-0", 0) == 0 || line.rfind("0-1", 0) == 0 || line.rfind("1/2-1/2", 0) == 0) {
            if (game.engine.gameResult() == ChessEngine::GameResult::None)
                d.fail("a result in a game that goes on: " + game.fen());
            thinking = false;
        } else if (line.rfind("Illegal move", 0) == 0) {
            d.fail(line);
        }
    };
    // Everything the engine says up to the answer of a ping.
    auto sync = [&] {
        const std::string pong = "pong " + std::to_string(++pings);
        d.send("ping " + std::to_string(pings));
        std::vector<std::string> lines;
        for (;;) {
            auto line = d.read(10000);
            if (!line) {
                d.fail("ping not answered");
                return lines;
            }
            if (*line == pong) return lines;
            lines.push_back(*line);
        }
    };
    // A command that ends a running search: what the engine said before it
    // happened first, then the command's own change.
    auto ending = [&](const std::string& command, const std::function<void()>& change) {
        d.send(command);
        for (const auto& line : sync()) handle(line);
        thinking = false;
        change();
    };
    // A command that leaves a running search alone.
    auto meanwhile = [&](const std::string& command) {
        d.send(command);
        for (const auto& line : sync()) handle(line);
    };
    // A command that starts a search: its change first, then what follows.
    auto starting = [&](const std::string& command, const std::function<void()>& change) {
        change();
        d.send(command);
        for (const auto& line : sync()) handle(line);
    };
    auto waitForMove = [&] {
        while (thinking && d.failure.empty()) {
            auto line = d.read(10000);
            if (!line) return d.fail("no move");
            handle(*line);
        }
    };

    const std::vector<std::pair<int, std::function<void()>>> commands = {
        {5,
         [&] {
             waitForMove();
             const auto legal = TestSupport::legalMoves(game.engine.board);
             if (legal.empty()) return;
             const ChessMove m = legal[d.rng() % legal.size()];
             const std::string text = game.engine.getTextMove(m);
             starting(text, [&] {
                 game.engine.playMove(m);
                 thinking = !force && !analyzing;
             });
         }},
        {2,
         [&] {
             waitForMove();
             if (analyzing) return;
             starting("go", [&] {
                 force = false;
                 thinking = true;
             });
         }},
        {2, [&] { ending("force", [&] { force = true; }); }},
        {1,
         [&] {
             ending("new", [&] {
                 game.engine.setStartPosition();
                 force = false;
             });
             ending(quick, [] {});
         }},
        {1, [&] { ending("undo", [&] { game.engine.takeBack(); }); }},
        {1,
         [&] {
             ending("remove", [&] {
                 game.engine.takeBack();
                 game.engine.takeBack();
             });
         }},
        {2,
         [&] {
             // A FEN with or without its counters, or one to refuse: the
             // engine says so and keeps its board.
             const int kind = d.random(0, 3);
             if (kind == 0) {
                 d.send(std::string("setboard ") + REFUSED_FENS[d.rng() % std::size(REFUSED_FENS)]);
                 const auto lines = sync();
                 thinking = false;
                 bool said = false;
                 for (const auto& line : lines) {
                     if (line == "tellusererror Illegal position")
                         said = true;
                     else
                         handle(line);
                 }
                 if (!said) d.fail("a refused setboard not reported");
                 return;
             }
             const std::string fen = kind == 1 ? fourFields(FENS[d.rng() % std::size(FENS)])
                                               : std::string(FENS[d.rng() % std::size(FENS)]);
             ending("setboard " + fen, [&] { game.engine.setFENPosition(fen); });
         }},
        {1,
         [&] {
             // Analysing, a new game, a move, leaving the analysis, a new board.
             waitForMove();
             starting("analyze", [&] { analyzing = true; });
             ending("new", [&] {
                 game.engine.setStartPosition();
                 force = false;
             });
             const auto legal = TestSupport::legalMoves(game.engine.board);
             const ChessMove m = legal[d.rng() % legal.size()];
             starting(game.engine.getTextMove(m), [&] { game.engine.playMove(m); });
             ending("exit", [&] { analyzing = false; });
             const std::string fen = fourFields(FENS[d.rng() % std::size(FENS)]);
             ending("setboard " + fen, [&] { game.engine.setFENPosition(fen); });
             ending(quick, [] {});
         }},
        {1,
         [&] {
             waitForMove();
             starting("analyze", [&] { analyzing = true; });
         }},
        {1, [&] { ending("exit", [&] { analyzing = false; }); }},
        {2,
         [&] {
             // A new time control ends the search; the clocks alone (and
             // a malformed st) leave it running.
             static const std::pair<const char*, bool> controls[] = {{"st 0.05", true},
                                                                     {"st 0", true},
                                                                     {"sd 2", true},
                                                                     {"sd 1", true},
                                                                     {"level 40 0:02 0", true},
                                                                     {"level 0 0:03 0.1", true},
                                                                     {"time 300", false},
                                                                     {"otim 300", false},
                                                                     {"st 1x", false}};
             const auto& [control, ends] = controls[d.rng() % std::size(controls)];
             if (ends)
                 ending(control, [] {});
             else
                 meanwhile(control);
         }},
        {1,
         [&] {
             // Pondering on or off: a search on the engine's clock goes on.
             meanwhile(d.random(0, 1) ? "easy" : "hard");
         }},
        {1,
         [&] {
             // A move no position allows: refused, and whatever runs goes on.
             static const char* const never[] = {"a1a1", "e4e4", "a1h5", "h8b1", "d2d2q"};
             const std::string text = never[d.rng() % std::size(never)];
             d.send(text);
             bool said = false;
             for (const auto& line : sync()) {
                 if (line == "Illegal move: " + text)
                     said = true;
                 else
                     handle(line);
             }
             if (!said) d.fail("the illegal move " + text + " was not refused");
         }},
        {1, [&] { meanwhile(d.random(0, 1) ? "post" : "nopost"); }},
        {1,
         [&] {
             // Move now: a search running for the engine's side answers.
             meanwhile("?");
         }},
        {1, [&] { meanwhile(randomOption(d, true)); }},
        {1,
         [&] {
             waitForMove();
             if (analyzing) return;
             ending("printFEN", [] {});
             d.send("printFEN");
             const auto lines = sync();
             if (lines.empty() || lines.back() != game.fen())
                 d.fail("the engine's board differs: " + (lines.empty() ? std::string("-") : lines.back()) +
                        " against " + game.fen());
         }},
        {1,
         [&] {
             // Malformed commands: those that name a new board or time
             // control end the search first, the others are ignored.
             static const std::pair<const char*, bool> junk[] = {
                 {"", false},     {"level", true},     {"st", false},     {"setboard", true},  {"setboard 8/8 w", true},
                 {"e9e4", false}, {"usermove", false}, {"option", false}, {"option =", false}, {"xyzzy", false},
                 {"sd -4", true}, {"time x", false}};
             const auto& [command, ends] = junk[d.rng() % std::size(junk)];
             if (ends)
                 ending(command, [] {});
             else
                 meanwhile(command);
         }},
    };
    // After every command that leaves the engine idle or analysing, its
    // board is compared with the referee's (printFEN ends an analysis).
    d.play(commands, [&] {
        if (thinking || !d.failure.empty()) return;
        d.send("printFEN");
        const auto lines = sync();
        for (size_t i = 0; i + 1 < lines.size(); i++) handle(lines[i]);
        if (lines.empty() || lines.back() != game.fen())
            d.fail("the engine's board differs: " + (lines.empty() ? std::string("-") : lines.back()) + " against " +
                   game.fen());
    });
    if (d.failure.empty()) waitForMove();
    d.send("quit");
    const int status = d.child->finish(20000);
    if (status != 0) d.fail("exit status " + std::to_string(status) + ": " + d.child->errorOutput());
    EXPECT_EQ(d.failure, "") << "seed " << seed << "\n" << d.transcript.str();
}

// ---- Standard notation with Chess960 castling rights; move numbers -------

// A Chess960 start array with its four rights named by the rooks' files.
std::string randomChess960Array(std::mt19937& rng) {
    char rank[8] = {};
    rank[2 * (rng() % 4)] = 'B';
    rank[2 * (rng() % 4) + 1] = 'B';
    // The k-th empty square of the rank.
    auto place = [&](char piece, unsigned k) {
        for (int f = 0; f < 8; f++)
            if (!rank[f] && k-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    place('Q', rng() % 6);
    place('N', rng() % 5);
    place('N', rng() % 4);
    place('R', 0);  // the three squares left: rook, king, rook
    place('K', 0);
    place('R', 0);
    std::string white(rank, 8), black, rights;
    for (int f = 7; f >= 0; f--)
        if (rank[f] == 'R') rights += char('A' + f);  // the king-side rook first
    for (char c : white) black += char(c - 'A' + 'a');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + rights + std::string(rights) + " - 0 1";
}

// The texts that name a legal move, worked out here rather than by the
// engine's reader: from and to squares (and the promotion letter); for a
// castling the king taking its own rook, and with Chess960 off, from e1 or
// e8, the king's two-square step; in xboard's Chess960 O-O and O-O-O too.
std::vector<std::string> moveTexts(ChessMove m, bool chess960, bool xboard) {
    const std::string from = ChessMove::strSquare(m.from());
    std::vector<std::string> texts = {from + ChessMove::strSquare(m.to())};
    if (m.promotion()) texts[0] += "  nbrq"[m.promotion()];
    if (!m.isCastling()) return texts;
    const bool kingSide = m.to() > m.from();
    if (!chess960 && fileOf(m.from()) == 4)
        texts.push_back(from + ChessMove::strSquare(rankOf(m.from()) * 8 + (kingSide ? 6 : 2)));
    if (chess960 && xboard) texts.push_back(kingSide ? "O-O" : "O-O-O");
    return texts;
}

// Every text that names a legal move of the position, with its move. No
// text may name two moves: a king's step and a castling never share one.
std::map<std::string, ChessMove> legalTexts(const ChessBoard& board, bool chess960, bool xboard, std::string& clash) {
    std::map<std::string, ChessMove> texts;
    for (ChessMove m : TestSupport::legalMoves(board))
        for (const std::string& t : moveTexts(m, chess960, xboard)) {
            const auto [at, added] = texts.emplace(t, m);
            if (!added && at->second != m) clash = t;
        }
    return texts;
}

// The full-move number a FEN ends with.
int fullMoveOf(const std::string& fen) {
    const size_t space = fen.rfind(' ');
    return space == std::string::npos ? -1 : std::atoi(fen.c_str() + space + 1);
}

// Games from positions with Chess960 rights (random arrays played on a
// little, the sparse positions of the castling table) and with any move
// number, in standard notation and now and then in Chess960 mode: the moves
// go to the engine in every text that names them, and its board must be the
// referee's, its full-move number the start's plus one for every move of
// Black. The engine's answer must name one legal move, which it then reads
// back as that move.
void runStandardCastlingDialogue(bool xboard, unsigned seed) {
    Dialogue d(xboard ? "xboard" : "uci", seed);
    int pings = 0;
    // What the engine writes up to its answer of a ping or an isready.
    auto sync = [&] {
        const std::string answer = xboard ? "pong " + std::to_string(++pings) : "readyok";
        d.send(xboard ? "ping " + std::to_string(pings) : "isready");
        std::vector<std::string> lines;
        for (;;) {
            auto line = d.read(20000);
            if (!line) {
                d.fail("no " + answer);
                return lines;
            }
            if (*line == answer) return lines;
            lines.push_back(*line);
        }
    };
    if (xboard) {
        d.send("protover 2");
        if (!d.child->waitFor("feature done=1", 20000)) d.fail("no features");
    } else if (!d.child->waitFor("uciok", 20000)) {
        d.fail("no uciok");
    }
    static const std::vector<TestSupport::StandardCastlingCase> table = TestSupport::readStandardCastlingTable();
    static const int numbers[] = {1, 1, 2, 0, 9, 57, 300, 9999};
    const int games = d.random(2, 5);
    for (int game = 0; game < games && d.failure.empty(); game++) {
        const bool chess960 = d.random(0, 4) == 0;
        Referee referee;
        referee.engine.setChess960(chess960);
        // The start: a table position, or an array a few random plies on.
        std::string fen = table[d.rng() % table.size()].fen;
        if (d.random(0, 1)) {
            referee.engine.setFENPosition(randomChess960Array(d.rng));
            referee.playRandomMoves(d.rng, d.random(0, 16));
            if (TestSupport::legalMoves(referee.engine.board).empty()) continue;
            fen = referee.fen();
        }
        // Its counters: any move number (0 counts as 1), or none (1).
        const int halfMoves = d.random(0, 30), number = numbers[d.rng() % std::size(numbers)];
        const bool counters = d.random(0, 4) != 0;
        fen = fourFields(fen) + (counters ? " " + std::to_string(halfMoves) + " " + std::to_string(number) : "");
        if (!referee.engine.setFENPosition(fen)) {
            d.fail("the referee refuses " + fen);
            break;
        }
        const int first = counters ? std::max(number, 1) : 1;
        const bool blackFirst = referee.engine.board.side == BLACK;
        int plies = 0;
        auto expectBoard = [&](const std::string& when) {
            d.send("printFEN");
            const auto lines = sync();
            const std::string shown = lines.empty() ? "-" : lines.back();
            if (shown != referee.fen()) d.fail(when + ": the engine's board " + shown + " is not " + referee.fen());
            const int expected = first + (plies + blackFirst) / 2;
            if (fullMoveOf(shown) != expected)
                d.fail(when + ": move number " + std::to_string(fullMoveOf(shown)) + " after " + std::to_string(plies) +
                       " plies from " + fen + ", not " + std::to_string(expected));
        };

        // Random moves, king moves and castlings first, in a random text
        // of each.
        std::string list;
        const int count = d.random(0, 12);
        for (int i = 0; i < count; i++) {
            const std::vector<ChessMove> legal = TestSupport::legalMoves(referee.engine.board);
            if (legal.empty()) break;
            std::vector<ChessMove> kings;
            for (ChessMove m : legal)
                if (m.piece() == KING) kings.push_back(m);
            const ChessMove m =
                !kings.empty() && d.random(0, 1) ? kings[d.rng() % kings.size()] : legal[d.rng() % legal.size()];
            const std::vector<std::string> texts = moveTexts(m, chess960, xboard);
            list += (list.empty() ? "" : " ") + texts[d.rng() % texts.size()];
            referee.engine.playMove(m);
            plies++;
        }
        std::string clash;
        const auto named = legalTexts(referee.engine.board, chess960, xboard, clash);
        if (!clash.empty()) {
            d.fail(clash + " names two moves of " + referee.fen());
            break;
        }

        if (xboard) {
            d.send("new");
            d.send("force");
            if (chess960) d.send("variant fischerandom");
            d.send("setboard " + fen);
            std::istringstream moves(list);
            for (std::string move; moves >> move;) d.send(move);
        } else {
            d.send(std::string("setoption name UCI_Chess960 value ") + (chess960 ? "true" : "false"));
            d.send("position fen " + fen + (list.empty() ? "" : " moves " + list));
        }
        for (const std::string& line : sync())
            if (line.find("Illegal move") != std::string::npos) d.fail(line + " (" + fen + " moves " + list + ")");
        expectBoard("after " + fen + " moves " + list);
        // xboard answers a game over by a rule with its result.
        const bool over = referee.engine.gameResult() != ChessEngine::GameResult::None;
        if (named.empty() || (xboard && over) || !d.failure.empty()) continue;

        // The engine's answer, and that answer read back.
        std::string answer;
        if (xboard) {
            d.send("sd " + std::to_string(d.random(1, 2)));
            d.send("go");
            for (const std::string& line : sync()) {
                if (line.rfind("move ", 0) == 0) answer = line.substr(5);
            }
            if (answer.empty()) {
                auto line = d.child->waitFor("move ", 20000);
                if (line) answer = line->substr(5);
            }
        } else {
            d.send("go depth " + std::to_string(d.random(1, 2)));
            auto line = d.child->waitFor("bestmove", 20000);
            if (line) {
                std::istringstream words(*line);
                words >> answer >> answer;
            }
        }
        const auto found = named.find(answer);
        if (found == named.end()) {
            d.fail("the answer '" + answer + "' names no legal move of " + referee.fen());
            break;
        }
        referee.engine.playMove(found->second);
        plies++;
        if (xboard) {
            d.send("force");
            expectBoard("after the engine's move " + answer);
            d.send("undo");
            plies--;
            referee.engine.takeBack();
            expectBoard("after undo");
            d.send(answer);
            referee.engine.playMove(found->second);
            plies++;
        } else {
            d.send("position fen " + fen + " moves " + (list.empty() ? "" : list + " ") + answer);
        }
        for (const std::string& line : sync())
            if (line.find("Illegal move") != std::string::npos) d.fail(line + " (its own answer " + answer + ")");
        expectBoard("after its own answer " + answer);
    }
    d.send("quit");
    const int status = d.child->finish(20000);
    if (status != 0) d.fail("exit status " + std::to_string(status) + ": " + d.child->errorOutput());
    EXPECT_EQ(d.failure, "") << "seed " << seed << "\n" << d.transcript.str();
}

TEST(Fuzz, StandardCastlingAndMoveNumbersUci) {
    TestSupport::ensureTables();
    for (int i = 0; i < dialogueCount() && !HasFailure(); i++) runStandardCastlingDialogue(false, 3000 + unsigned(i));
}

TEST(Fuzz, StandardCastlingAndMoveNumbersXboard) {
    TestSupport::ensureTables();
    for (int i = 0; i < dialogueCount() && !HasFailure(); i++) runStandardCastlingDialogue(true, 4000 + unsigned(i));
}

TEST(Fuzz, UciDialogues) {
    TestSupport::ensureTables();
    for (int i = 0; i < dialogueCount() && !HasFailure(); i++) runUciDialogue(1000 + unsigned(i));
}

TEST(Fuzz, XboardDialogues) {
    TestSupport::ensureTables();
    for (int i = 0; i < dialogueCount() && !HasFailure(); i++) runXboardDialogue(2000 + unsigned(i));
}

}  // namespace
