// The engine's conditions for playing from its book, and "go" through UCI.
#include <gtest/gtest.h>

#include <algorithm>

#include "book_helpers.h"
#include "engine/engine.h"
#include "search/move_order.h"
#include "search/search.h"
#include "support/recording_listener.h"

using namespace TestSupport;

namespace {

// One engine goes through all cases in turn, so a change made in one row lasts into the next. The
// row that switches the book off must stay last, because nothing opens the book again.
TEST(EngineBook, ConditionsForTheBook) {
    ensureTables();
    ChessSearch::initTables();
    ChessEngine engine;
    engine.init(1);
    engine.newGame();
    RecordingListener answers;
    engine.registerListener(&answers);
    // Knights out and back: 20 moves later the start position again.
    const std::string shuffle = "g1f3 g8f6 f3g1 f6g8 ";
    TempDir dir;
    ChessOpeningBook probe;
    // The key is taken from the engine's own board after newGame, and probe needs no open file to
    // compute it.
    const uint64_t startKey = probe.makePolyglotHashKey(engine.board);
    dir.write("book.bin", booktest::encode({{startKey, booktest::pgMove("d2d4"), 3}}));
    ASSERT_TRUE(engine.openBook(dir.file("book.bin")));

    struct {
        // One shuffle is four half-moves that restore the position. Four shuffles make 16 and five
        // make 20, with the same pieces on the board, so the length of the game is what decides.
        int shuffles;
        bool ponder;
        bool infinite;
        bool ownBook;
        bool fromBook;
    } cases[] = {
        {0, false, false, true, true},   {4, false, false, true, true},  // 16 moves played
        {5, false, false, true, false},                                  // 20 moves played: no more book
        {0, true, false, true, false},                                   // pondering
        {0, false, true, true, false},                                   // analysis
        {0, false, false, false, false},                                 // book switched off
    };
    for (const auto& c : cases) {
        engine.setStartPosition();
        std::string moves;
        for (int i = 0; i < c.shuffles; i++) moves += shuffle;
        // With no shuffles the string is empty, and that must count as a valid move list too.
        ASSERT_TRUE(engine.setMoveSquareList(moves));
        ChessSearchLimits limits;
        limits.infinite = c.infinite;
        // The limits and the ponder flag have to be in place before prepareSearch, which chooses
        // between book and search by them.
        engine.context.control.start(limits, c.ponder);
        if (!c.ownBook) engine.closeBook();
        answers.ends = 0;
        ChessRootMoves root;
        // A false result means the answer has already gone to the listener from the book. True
        // means a search is due, but the test does not run one.
        const bool searches = engine.prepareSearch(root);
        EXPECT_EQ(searches, !c.fromBook) << c.shuffles << " " << c.ponder << " " << c.infinite;
        if (c.fromBook) {
            EXPECT_EQ(answers.ends, 1);
            EXPECT_EQ(engine.getTextMove(answers.best), "d2d4");
            EXPECT_EQ(answers.depth, 1);
        }
    }
    engine.context.control.pondering = false;
    // answers was declared after engine and is destroyed before it, so it is taken off the
    // engine's list while both still exist.
    engine.unregisterListener(&answers);
}

// An entry of weight 0 is never played: with e2e4 at 0 beside d2d4 at 1 the
// engine always answers d2d4, and a position whose entries all weigh 0 is
// searched.
TEST(EngineBook, ZeroWeightEntriesAreNeverPlayed) {
    ensureTables();
    ChessSearch::initTables();
    ChessEngine engine;
    engine.init(1);
    engine.newGame();
    RecordingListener answers;
    engine.registerListener(&answers);
    const uint64_t startKey = ChessOpeningBook().makePolyglotHashKey(engine.board);
    using booktest::pgMove;
    const struct {
        // The first two cases swap the entry that weighs 0, so its place in the book cannot decide
        // the outcome.
        std::vector<booktest::RawEntry> entries;
        const char* move;  // nullptr: no book move, a search
    } cases[] = {
        {{{startKey, pgMove("e2e4"), 0}, {startKey, pgMove("d2d4"), 1}}, "d2d4"},
        {{{startKey, pgMove("e2e4"), 1}, {startKey, pgMove("d2d4"), 0}}, "e2e4"},
        {{{startKey, pgMove("e2e4"), 0}, {startKey, pgMove("d2d4"), 0}}, nullptr},
        {{{startKey, pgMove("b1c3"), 0}}, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("book.bin", booktest::encode(c.entries));
        ASSERT_TRUE(engine.openBook(dir.file("book.bin")));
        int played = 0, searched = 0;
        // The choice is random, so a single try proves little. Sixty tries give a wrongly admitted
        // move ample chance to show up.
        for (int i = 0; i < 60; i++) {
            engine.setStartPosition();
            engine.context.control.start(ChessSearchLimits(), false);
            answers.ends = 0;
            ChessRootMoves root;
            if (engine.prepareSearch(root)) {
                searched++;
                continue;
            }
            EXPECT_EQ(answers.ends, 1);
            // When no book move is expected, c.move is null and the && stops before a comparison
            // that needs real text.
            played += c.move && engine.getTextMove(answers.best) == c.move;
        }
        EXPECT_EQ(played, c.move ? 60 : 0) << (c.move ? c.move : "no book move");
        // Checking both counts tells a wrong book move apart from a search that should not have
        // been needed.
        EXPECT_EQ(searched, c.move ? 0 : 60) << (c.move ? c.move : "no book move");
    }
    engine.closeBook();
    engine.unregisterListener(&answers);
}

TEST(EngineBook, UciGoAnswersFromTheBook) {
    TempDir dir;
    dir.write("velmor.ini", std::string("Book=1\nBookFile=") + VELMOR_TEST_DATA + "/book-games.bin\nLogLevel=0\n");
    ChildProcess child(VELMOR_EXE, {}, dir.path());
    child.writeLine("uci");
    std::vector<std::string> seen;
    ASSERT_TRUE(child.waitFor("uciok", 20000, &seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "option name OwnBook type check default true"), seen.end());
    child.writeLine("position startpos");
    child.writeLine("go wtime 60000 btime 60000");
    seen.clear();
    auto best = child.waitFor("bestmove", 10000, &seen);
    ASSERT_TRUE(best);
    EXPECT_TRUE(*best == "bestmove e2e4" || *best == "bestmove h2h4" || *best == "bestmove d2d4") << *best;
    EXPECT_EQ(seen.size(), 1u);  // no search, no info line
    // Out of book (White lost this line in the book's games): a normal search.
    child.writeLine("position startpos moves e2e4 c7c5");
    child.writeLine("go depth 4");
    seen.clear();
    ASSERT_TRUE(child.waitFor("bestmove", 10000, &seen));
    EXPECT_GT(seen.size(), 3u);
    // The position again (the engine's board may hold its answer, which
    // the book may know): nothing to show.
    child.writeLine("position startpos moves e2e4 c7c5");
    child.writeLine("showBookMoves");
    child.writeLine("position startpos");
    child.writeLine("showBookMoves");
    child.writeLine("isready");
    seen.clear();
    ASSERT_TRUE(child.waitFor("readyok", 10000, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"   e2-e4 =         5 (50.00 %)", "   h2-h4 =         4 (40.00 %)",
                                              "   d2-d4 =         1 (10.00 %)", "readyok"}));
    child.writeLine("setoption name OwnBook value false");
    child.writeLine("showBookMoves");
    EXPECT_EQ(child.readLine(), "book not loaded");
    child.writeLine("setoption name Book value missing.bin");
    child.writeLine("setoption name OwnBook value true");
    child.writeLine("showBookMoves");
    EXPECT_EQ(child.readLine(), "info string book file not found: missing.bin; no book moves");
    EXPECT_EQ(child.readLine(), "book not loaded");
    EXPECT_EQ(child.finish(), 0);
}

// OwnBook without a book file (none is shipped: the default is empty) says
// so once, at the listing or search that would use the book, and the
// engine searches.
TEST(EngineBook, OwnBookWithoutABookFileSaysSo) {
    TempDir dir;
    dir.write("velmor.ini", "LogLevel=0\n");
    ChildProcess child(VELMOR_EXE, {}, dir.path());
    child.writeLine("uci");
    std::vector<std::string> seen;
    ASSERT_TRUE(child.waitFor("uciok", 20000, &seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "option name Book type string default "), seen.end());
    child.writeLine("setoption name OwnBook value true");
    child.writeLine("position startpos");
    child.writeLine("showBookMoves");
    EXPECT_EQ(child.readLine(), "info string OwnBook is on but no Book file is set; no book moves");
    EXPECT_EQ(child.readLine(), "book not loaded");
    child.writeLine("go depth 3");
    seen.clear();
    ASSERT_TRUE(child.waitFor("bestmove", 10000, &seen));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& l) { return l.rfind("info string", 0) == 0; }),
              0);  // said once
    EXPECT_GT(seen.size(), 3u);  // searched
    child.writeLine("quit");
    EXPECT_EQ(child.finish(), 0);
}

// The book in use is the one the options name when the search starts,
// whatever the order they came in: OwnBook before Book (the order of the
// option lines, in which GUIs send them) used to switch the book off for
// the file it had not been given yet, and the book never loaded.
TEST(EngineBook, OptionsInEitherOrderThroughUci) {
    const std::string book = std::string(VELMOR_TEST_DATA) + "/book-games.bin";
    const std::vector<std::string> listing = {"   e2-e4 =         5 (50.00 %)", "   h2-h4 =         4 (40.00 %)",
                                              "   d2-d4 =         1 (10.00 %)", "readyok"};
    const std::vector<std::vector<std::string>> orders = {
        {"setoption name OwnBook value true", "setoption name Book value " + book},
        {"setoption name Book value " + book, "setoption name OwnBook value true"},
        // Renamed to a file that is missing and back, switched off and on.
        {"setoption name OwnBook value true", "setoption name Book value missing.bin",
         "setoption name Book value " + book},
        {"setoption name Book value " + book, "setoption name OwnBook value true",
         "setoption name OwnBook value false", "setoption name OwnBook value true"},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.front() + ", " + order[1]);
        TempDir dir;
        dir.write("velmor.ini", "LogLevel=0\n");
        ChildProcess child(VELMOR_EXE, {}, dir.path());
        child.writeLine("uci");
        ASSERT_TRUE(child.waitFor("uciok", 20000));
        for (const std::string& line : order) child.writeLine(line);
        child.writeLine("position startpos");
        child.writeLine("showBookMoves");
        child.writeLine("isready");
        std::vector<std::string> seen;
        ASSERT_TRUE(child.waitFor("readyok", 10000, &seen));
        EXPECT_EQ(seen, listing);
        child.writeLine("go wtime 60000 btime 60000");
        seen.clear();
        const auto best = child.waitFor("bestmove", 10000, &seen);
        ASSERT_TRUE(best);
        EXPECT_TRUE(*best == "bestmove e2e4" || *best == "bestmove h2h4" || *best == "bestmove d2d4") << *best;
        EXPECT_EQ(seen.size(), 1u) << seen.front();  // from the book: no search
        child.writeLine("quit");
        EXPECT_EQ(child.finish(), 0);
    }
}

// The same through xboard's "option" commands: the first move comes from
// the book, without a search.
TEST(EngineBook, OptionsInEitherOrderThroughXboard) {
    const std::string book = std::string(VELMOR_TEST_DATA) + "/book-games.bin";
    for (const bool ownBookFirst : {true, false}) {
        SCOPED_TRACE(ownBookFirst ? "OwnBook first" : "Book first");
        TempDir dir;
        dir.write("velmor.ini", "LogLevel=0\n");
        ChildProcess child(VELMOR_EXE, {}, dir.path());
        child.writeLine("xboard");
        child.writeLine("protover 2");
        ASSERT_TRUE(child.waitFor("feature done=1", 20000));
        const std::vector<std::string> options = {"option OwnBook=1", "option Book=" + book};
        child.writeLine(options[ownBookFirst ? 0 : 1]);
        child.writeLine(options[ownBookFirst ? 1 : 0]);
        child.writeLine("new");
        child.writeLine("go");
        std::vector<std::string> seen;
        const auto move = child.waitFor("move ", 10000, &seen);
        ASSERT_TRUE(move);
        EXPECT_TRUE(*move == "move e2e4" || *move == "move h2h4" || *move == "move d2d4") << *move;
        EXPECT_EQ(seen.size(), 1u) << seen.front();  // no thinking output: no search
        child.writeLine("quit");
        EXPECT_EQ(child.finish(), 0);
    }
}

}  // namespace
