// What OpenBench's DATAGEN workload asks of the real executables: openings
// by genfens (called exactly as its client calls it), games played with
// soft node limits, and its uploaded PGN games read back as training data.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <set>
#include <sstream>

#include "board/fen.h"
#include "movegen/movegen.h"
#include "eval/wdl_model.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::ChildProcess;
using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string exe = VELMOR_EXE;
const std::string trainer = VELMOR_TRAIN_EXE;

// The FENs of the "info string genfens " lines, and the other lines.
struct Genfens {
    int status = -1;
    std::vector<std::string> fens;
    std::vector<std::string> others;
};

// As OpenBench's client runs it: the command and "quit" as two arguments.
Genfens genfens(const std::string& command, const TempDir& dir) {
    const auto r = runProcess(exe, {command, "quit"}, "", dir.path());
    Genfens g;
    g.status = r.status;
    std::istringstream lines(r.out);
    const std::string prefix = "info string genfens ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0)
            g.fens.push_back(line.substr(prefix.size()));
        else
            g.others.push_back(line);
    }
    return g;
}

// A FEN OpenBench can use: six fields (it turns the last two into hmvc and
// fmvn), a position that can be set up, with a legal move and not over.
void expectPlayable(const std::string& fen) {
    TestSupport::ensureTables();
    SCOPED_TRACE(fen);
    std::istringstream fields(fen);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    EXPECT_EQ(words.size(), 6u);
    ChessBoard board;
    board.clear();
    std::string error;
    ASSERT_TRUE(ChessFENParser(board).set(fen, &error)) << error;
    EXPECT_GT(MoveGen::countLegalMoves(board), 0);
    EXPECT_FALSE(board.insufficientMaterial());
}

TEST(OpenBench, GenfensGivesPlayableOpeningsFixedBySeed) {
    TempDir dir;
    const Genfens first = genfens("genfens 16 seed 7 book None", dir);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(first.fens.size(), 16u);
    for (const std::string& fen : first.fens) expectPlayable(fen);
    EXPECT_EQ(std::set<std::string>(first.fens.begin(), first.fens.end()).size(), 16u);

    const Genfens again = genfens("genfens 16 seed 7 book None", dir);
    EXPECT_EQ(again.fens, first.fens);

    const Genfens other = genfens("genfens 16 seed 8 book none", dir);
    ASSERT_EQ(other.fens.size(), 16u);
    for (const std::string& fen : other.fens)
        EXPECT_EQ(std::count(first.fens.begin(), first.fens.end(), fen), 0) << fen;

    // Fewer from the same seed: the first ones of the longer list.
    const Genfens fewer = genfens("genfens 5 seed 7 book None", dir);
    ASSERT_EQ(fewer.fens.size(), 5u);
    EXPECT_TRUE(std::equal(fewer.fens.begin(), fewer.fens.end(), first.fens.begin()));
}

TEST(OpenBench, GenfensStartsFromTheBook) {
    TempDir dir;
    const std::vector<std::string> book = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "rnbqkb1r/pppppppp/5n2/8/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2",
        "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    };
    std::string text;
    for (const std::string& line : book) text += line + "\n";
    dir.write("book.epd", text);

    // Without random plies every opening is a line of the book.
    const Genfens exact = genfens("genfens 6 seed 3 book " + dir.file("book.epd") + " plies 0", dir);
    ASSERT_EQ(exact.status, 0);
    ASSERT_EQ(exact.fens.size(), 6u);
    auto placement = [](const std::string& fen) { return fen.substr(0, fen.find(' ')); };
    for (const std::string& fen : exact.fens) {
        expectPlayable(fen);
        bool found = false;
        for (const std::string& line : book) found |= placement(line) == placement(fen);
        EXPECT_TRUE(found) << fen;
    }
    // With them (4 by default), positions past the book lines.
    const Genfens played = genfens("genfens 6 seed 3 book " + dir.file("book.epd"), dir);
    ASSERT_EQ(played.status, 0);
    ASSERT_EQ(played.fens.size(), 6u);
    for (const std::string& fen : played.fens) {
        expectPlayable(fen);
        for (const std::string& line : book) EXPECT_NE(placement(line), placement(fen));
    }
}

// The words of a FEN.
std::vector<std::string> fenFields(const std::string& fen) {
    std::istringstream in(fen);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// An opening's en-passant square is written only where a pawn of the side
// to move may take there, so that equal positions give equal FENs.
TEST(OpenBench, GenfensWritesAnEnPassantSquareOnlyWhereACaptureIsLegal) {
    TempDir dir;
    // After d7d5 the pawn on e5 can take; after c7c5 no pawn can.
    dir.write("book.epd",
              "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3\n"
              "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2\n");
    const Genfens exact = genfens("genfens 8 seed 3 book " + dir.file("book.epd") + " plies 0", dir);
    ASSERT_EQ(exact.fens.size(), 8u);
    std::set<std::string> squares;
    for (const std::string& fen : exact.fens) squares.insert(fenFields(fen)[3]);
    EXPECT_EQ(squares, (std::set<std::string>{"d6", "-"}));

    const Genfens start = genfens("genfens 64 seed 9 book None plies 7", dir);
    ASSERT_EQ(start.fens.size(), 64u);
    for (const std::string& fen : start.fens) {
        const ChessBoard board = TestSupport::boardFromFen(fen);
        if (!board.enPassant) continue;
        bool capture = false;
        for (const ChessMove m : TestSupport::legalMoves(board)) capture |= m.isEnPassant();
        EXPECT_TRUE(capture) << fen;
    }
}

// The openings count their moves on from the book line's number: its own
// without random plies, and a move more for every move of Black past it.
TEST(OpenBench, GenfensCountsOnFromTheBookLineNumber) {
    TempDir dir;
    const struct {
        const char* line;
        int numberAfterThreePlies;  // with the other side to move
    } book[] = {
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 30", 31},
        {"rnbqkb1r/pppppppp/5n2/8/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 50", 52},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 70", 71},
    };
    std::string text;
    for (const auto& b : book) text += std::string(b.line) + "\n";
    dir.write("book.epd", text);
    auto placement = [](const std::string& fen) { return fen.substr(0, fen.find(' ')); };

    const Genfens exact = genfens("genfens 12 seed 3 book " + dir.file("book.epd") + " plies 0", dir);
    ASSERT_EQ(exact.fens.size(), 12u);
    std::set<std::string> seen;
    for (const std::string& fen : exact.fens) {
        for (const auto& b : book) {
            if (placement(b.line) != placement(fen)) continue;
            EXPECT_EQ(fen, b.line);
            seen.insert(b.line);
        }
    }
    EXPECT_EQ(seen.size(), std::size(book));

    const Genfens played = genfens("genfens 12 seed 4 book " + dir.file("book.epd") + " plies 3", dir);
    ASSERT_EQ(played.fens.size(), 12u);
    for (const std::string& fen : played.fens) {
        const auto words = fenFields(fen);
        ASSERT_EQ(words.size(), 6u) << fen;
        bool fits = false;
        for (const auto& b : book)
            fits |= std::to_string(b.numberAfterThreePlies) == words[5] && fenFields(b.line)[1] != words[1];
        EXPECT_TRUE(fits) << fen;
    }

    // From the start position: move 1, and 7 plies on Black is to move in move 4.
    for (const std::string& fen : genfens("genfens 16 seed 9 book None plies 7", dir).fens) {
        const auto words = fenFields(fen);
        ASSERT_EQ(words.size(), 6u) << fen;
        EXPECT_EQ(words[1] + " " + words[5], "b 4") << fen;
    }
}

// A request the program cannot serve says so on a line OpenBench's client
// does not take for an opening, and fails.
TEST(OpenBench, GenfensRefusesWhatItCannotServe) {
    TempDir dir;
    dir.write("empty.epd", "# nothing\n");
    for (const std::string& command :
         std::vector<std::string>{"genfens x seed 1 book None", "genfens 0 seed 1 book None", "genfens 4 seed 1",
                                  "genfens 4 seed 1 book None lots", "genfens 4 seed 1 book " + dir.file("missing.epd"),
                                  "genfens 4 seed 1 book " + dir.file("empty.epd")}) {
        SCOPED_TRACE(command);
        const Genfens g = genfens(command, dir);
        EXPECT_NE(g.status, 0);
        EXPECT_TRUE(g.fens.empty());
        ASSERT_FALSE(g.others.empty());
        EXPECT_EQ(g.others.back().rfind("info string error: ", 0), 0u) << g.others.back();
    }
}

// Seeds are read whole to the top of the 64-bit range (the last digit was
// once dropped there, so that neighbouring seeds gave the same openings),
// and a seed or count that is no such number is refused with a message
// that names it.
TEST(OpenBench, GenfensReadsEverySeedAndRefusesTheOthers) {
    TempDir dir;
    const Genfens top = genfens("genfens 4 seed 9223372036854775807 book None", dir);
    const Genfens below = genfens("genfens 4 seed 9223372036854775800 book None", dir);
    ASSERT_EQ(top.status, 0);
    ASSERT_EQ(below.status, 0);
    ASSERT_EQ(top.fens.size(), 4u);
    ASSERT_EQ(below.fens.size(), 4u);
    EXPECT_NE(top.fens, below.fens);
    const std::pair<const char*, const char*> refused[] = {
        {"genfens 4 seed 9223372036854775808 book None", "seed '9223372036854775808': expected an integer from 0"},
        {"genfens 4 seed 99999999999999999999 book None", "seed '99999999999999999999': expected an integer from 0"},
        {"genfens 4 seed -1 book None", "seed '-1': expected an integer from 0 to 9223372036854775807"},
        {"genfens 4 seed 0x10 book None", "seed '0x10': expected"},
        {"genfens 99999999999999999999 seed 1 book None", "N '99999999999999999999': expected an integer from 1"},
    };
    for (const auto& [command, message] : refused) {
        SCOPED_TRACE(command);
        const Genfens g = genfens(command, dir);
        EXPECT_EQ(g.status, 1);
        EXPECT_TRUE(g.fens.empty());
        ASSERT_FALSE(g.others.empty());
        EXPECT_EQ(g.others.back().rfind("info string error: genfens: ", 0), 0u) << g.others.back();
        EXPECT_NE(g.others.back().find(message), std::string::npos) << g.others.back();
    }
}

// The largest "nodes" of the info lines of a search.
uint64_t searchedNodes(const std::vector<std::string>& lines) {
    uint64_t most = 0;
    for (const std::string& line : lines) {
        const size_t at = line.find(" nodes ");
        if (line.rfind("info", 0) == 0 && at != std::string::npos)
            most = std::max<uint64_t>(most, std::stoull(line.substr(at + 7)));
    }
    return most;
}

// "go nodes N" with SoftNodes: the iteration that reaches N is finished
// (more than N nodes), within the hard cap of 8 N; without it N is the end.
TEST(OpenBench, SoftNodesFinishTheIteration) {
    TempDir dir;
    ChildProcess engine(exe, {}, dir.path());
    engine.writeLine("uci");
    ASSERT_TRUE(engine.waitFor("uciok", 20000));
    engine.writeLine("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    auto search = [&] {
        std::vector<std::string> seen;
        engine.writeLine("go nodes 3000");
        EXPECT_TRUE(engine.waitFor("bestmove", 60000, &seen));
        return searchedNodes(seen);
    };
    const uint64_t hard = search();
    EXPECT_LE(hard, 3000u);
    engine.writeLine("setoption name SoftNodes value true");
    engine.writeLine("ucinewgame");
    const uint64_t soft = search();
    EXPECT_GE(soft, 3000u);
    EXPECT_LE(soft, 8 * 3000u);
    engine.writeLine("quit");
    EXPECT_EQ(engine.finish(20000), 0);
}

// A PGN as OpenBench's workers upload it becomes training data.
TEST(OpenBench, UploadedGamesBecomeTrainingData) {
    TempDir dir;
    dir.write("games.pgn",
              "[Event \"?\"]\n[Site \"?\"]\n[Date \"2026.12.18\"]\n[Round \"1\"]\n[White \"Velmor\"]\n"
              "[Black \"Velmor\"]\n[Result \"0-1\"]\n"
              "[FEN \"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2\"]\n[SetUp \"1\"]\n"
              "[TimeControl \"N=5000\"]\n[ScaleFactor \"1.0\"]\n\n"
              "2. Nf3 {+0.32/11 0.031s, n=5102, sd=17} Nc6 {-0.28/12 0.029s, n=5055, sd=15} 3. Bc4 {+0.35/11 "
              "0.030s, n=5210, sd=14} Bc5 {-0.20/11 0.030s, n=5011, sd=16} 0-1\n\n");
    const auto r = runProcess(trainer, {"pgn", dir.file("games.pgn"), dir.file("data.bin")}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pgn: 4 positions from 1 of 1 games to " + dir.file("data.bin") + " (binary)\n");
    EXPECT_EQ(dir.read("data.bin").size(), 16u + 4 * 32);
    const auto text = runProcess(trainer, {"convert", dir.file("data.bin"), dir.file("data.txt")}, "", dir.path());
    ASSERT_EQ(text.status, 0) << text.err;
    // White's scores in the evaluation's own scale (the comments hold the
    // reported ones, 100 for the win-rate model's pawn score).
    auto own = [](double reported) { return std::to_string(int(std::lround(reported * WdlModel::pawnScore() / 100))); };
    EXPECT_EQ(dir.read("data.txt"),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2 | " + own(32) + " | 0.0\n" +
                  "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2 | " + own(28) + " | 0.0\n" +
                  "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 | " + own(35) + " | 0.0\n" +
                  "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3 | " + own(20) + " | 0.0\n");

    const auto missing = runProcess(trainer, {"pgn", dir.file("none.pgn"), dir.file("x.bin")}, "", dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read " + dir.file("none.pgn")), std::string::npos) << missing.err;
    EXPECT_FALSE(dir.exists("x.bin"));
}

}  // namespace
