// How the engine uses the tables: the KPK bitbase against the real table,
// the root filter, tablebase scores in the search, and the UCI option.
#include <gtest/gtest.h>

#include <regex>

#include "engine/engine.h"
#include "eval/kpk_bitbase.h"
#include "search/search.h"
#include "support/board_helpers.h"
#include "support/engine_fixture.h"
#include "support/process.h"
#include "tablebases/tablebases.h"
#include "tb_helpers.h"

using namespace TestSupport;

namespace {

TEST(TablebaseUse, KpkBitbaseAgreesWithTheTable) {
    ensureTables();
    BitBases::init();
    TbTest::ScopedTables tables(TbTest::localTables());
    ASSERT_GE(TableBases::TBlargest, 3);
    long compared = 0;
    // Every position of the bitbase's layout: White's pawn on files a-d.
    for (int toMove = 0; toMove < 2; toMove++) {
        for (int rank = 1; rank <= 6; rank++) {
            for (int file = 0; file < 4; file++) {
                const Square pawn = makeSquare(file, rank);
                for (Square wk = 0; wk < 64; wk++) {
                    for (Square bk = 0; bk < 64; bk++) {
                        if (wk == pawn || bk == pawn || wk == bk) continue;
                        if (BitBoards::kingAttack[wk] & BitBoards::square[bk]) continue;
                        ChessBoard b;
                        b.clear();
                        b.addPiece(wk, KING, WHITE);
                        b.addPiece(bk, KING, BLACK);
                        b.addPiece(pawn, PAWN, WHITE);
                        b.side = toMove ? WHITE : BLACK;
                        // The side not to move may not be in check.
                        if (b.isAttacked(b.kingSquare[~b.side], b.side)) continue;
                        b.initCastlingRights();
                        b.hashKey = b.createHashKey();
                        b.pawnHashKey = b.createPawnHashKey();
                        int success;
                        const int wdl = TableBases::probeWdl(b, &success);
                        ASSERT_TRUE(success) << "wk " << wk << " bk " << bk << " pawn " << pawn;
                        const bool whiteWins = toMove ? wdl > 0 : wdl < 0;
                        const int index = BitBases::kpkIndex(bk, wk, file, rank, toMove == 1);
                        ASSERT_EQ(BitBases::probeKPK(index), whiteWins)
                            << "wk " << wk << " bk " << bk << " pawn " << pawn << " white to move " << toMove;
                        compared++;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 150000);
}

class TablebaseSearch : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine->setSyzygyProbeLimit(6);
    }
};

TEST_F(TablebaseSearch, RootFilterNearTheFiftyMoveLimit) {
    TbTest::ScopedTables tables(TbTest::localTables());
    // King and queen against king, mate in one available. With the counter at
    // 90 only moves that reach a zeroing move (here: mate) within 9 plies
    // stay; at 0 every winning move stays and only the others go.
    const std::string fen = "k7/8/1K6/8/8/8/7Q/8 w - - ";
    engine->setStartPosition();
    ASSERT_TRUE(engine->setFENPosition(fen + "0 80"));
    const int legal = int(legalMoves(engine->board).size());
    int keptAtZero = 0;
    for (int counter : {0, 90}) {
        ASSERT_TRUE(engine->setFENPosition(fen + std::to_string(counter) + " 80"));
        engine->threads.threads[0]->resetCounters();
        ChessRootMoves root;
        ASSERT_TRUE(engine->prepareSearch(root));
        ASSERT_GT(root.size(), 0);
        for (const ChessRootMove& r : root) {
            EXPECT_GT(r.order, 0) << r.move.text();
            if (counter == 90) {
                EXPECT_LE(r.order, 9) << r.move.text();
            }
        }
        if (counter == 0) keptAtZero = root.size();
        if (counter == 90) {
            EXPECT_LE(root.size(), keptAtZero);
        }
        EXPECT_EQ(engine->context.probeLimit, 0);  // no probes left for the search
        EXPECT_EQ(engine->threads.threads[0]->tbhits, uint64_t(legal));
    }
    EXPECT_LT(keptAtZero, legal);  // Qc7 stalemates: it goes
    // Too far from a zeroing move for the counter: only the fastest moves stay.
    ASSERT_TRUE(engine->setFENPosition("8/8/8/4k3/8/8/1R6/K7 w - - 90 80"));
    ChessRootMoves slow;
    ASSERT_TRUE(engine->prepareSearch(slow));
    ASSERT_GT(slow.size(), 0);
    EXPECT_LT(slow.size(), 16);
    for (const ChessRootMove& r : slow) EXPECT_EQ(r.order, slow[0].order);
    EXPECT_GT(slow[0].order, 9);
    // No table for the position: nothing is filtered.
    engine->setStartPosition();
    ChessRootMoves root;
    ASSERT_TRUE(engine->prepareSearch(root));
    EXPECT_EQ(root.size(), 20);
}

// A root restricted by the front end (searchmoves) is filtered within the
// moves it names: the best of those, not of every move.
TEST_F(TablebaseSearch, RootFilterWithinTheMovesNamed) {
    TbTest::ScopedTables tables(TbTest::localTables());
    ASSERT_TRUE(engine->setFENPosition("k7/8/1K6/8/8/8/7Q/8 w - - 0 1"));
    const ChessMove stalemate = findMove(engine->board, "h2c7");
    const ChessMove slowWin = findMove(engine->board, "h2g1");
    const ChessMove mate = findMove(engine->board, "h2h8");
    const struct {
        std::vector<ChessMove> named;
        std::vector<ChessMove> kept;
    } cases[] = {
        {{stalemate, slowWin}, {slowWin}},
        {{stalemate}, {stalemate}},
        {{stalemate, slowWin, mate}, {slowWin, mate}},
    };
    for (const auto& c : cases) {
        ChessSearchLimits limits;
        limits.restrictRoot = true;
        limits.searchMoves = c.named;
        engine->context.control.start(limits, false);
        ChessRootMoves root;
        ASSERT_TRUE(engine->prepareSearch(root));
        std::vector<ChessMove> moves;
        for (const ChessRootMove& r : root) moves.push_back(r.move);
        std::sort(moves.begin(), moves.end(), [](ChessMove a, ChessMove b) { return a.text() < b.text(); });
        std::vector<ChessMove> expected = c.kept;
        std::sort(expected.begin(), expected.end(), [](ChessMove a, ChessMove b) { return a.text() < b.text(); });
        EXPECT_EQ(moves, expected) << c.named.size();
    }
}

// A root inside the tables reports what they know, exactly: a win as
// 20000 less the plies to it (nearer wins higher), with tbhits and a
// certain win; a drawn root as 0 and a certain draw; a mate the search
// proves as the mate. Outside the tables (KPK without them: the bitbase)
// the score is the search's own.
TEST(TablebaseUci, RootsInsideTheTablesReportTheirResult) {
    if (TbTest::sharedTables().empty()) GTEST_SKIP() << "shared tables not found (set VELMOR_SHARED)";
    TempDir dir;
    dir.write("velmor.ini", "LogLevel=7\n");
    ChildProcess child(VELMOR_EXE, {}, dir.path());
    child.writeLine("uci");
    ASSERT_TRUE(child.waitFor("uciok"));
    child.writeLine("setoption name UCI_ShowWDL value true");
    const std::regex line(R"( score (cp|mate) (-?\d+) wdl (\d+) (\d+) (\d+) .*tbhits (\d+))");
    // The last scored line of a search.
    auto lastScore = [&](const std::string& fen, const std::string& go, std::smatch& m, std::string& text) {
        child.writeLine("position fen " + fen);
        child.writeLine(go);
        std::vector<std::string> seen;
        EXPECT_TRUE(child.waitFor("bestmove", 30000, &seen));
        text = seen.size() >= 2 ? seen[seen.size() - 2] : "";
        return std::regex_search(text, m, line);
    };
    const struct {
        const char* what;
        const char* fen;
        int low, high;  // the score's range
        const char* wdl;
    } withTables[] = {
        {"KQ against KR, won", "4k3/8/8/8/8/8/r7/4K2Q w - - 0 1", 19873, 19999, "1000 0 0"},
        {"KR against K, won", "8/8/8/3k4/8/8/8/KR6 w - - 0 1", 19873, 19999, "1000 0 0"},
        {"KR against K, lost", "8/8/8/3k4/8/8/8/KR6 b - - 0 1", -19999, -19873, "0 0 1000"},
        {"KR against KR, drawn", "8/8/3k4/8/2r5/8/8/KR6 w - - 0 1", 0, 0, "0 1000 0"},
    };
    child.writeLine("setoption name SyzygyPath value " + TbTest::sharedTables());
    for (const auto& c : withTables) {
        std::smatch m;
        std::string text;
        ASSERT_TRUE(lastScore(c.fen, "go depth 8", m, text)) << c.what << ": " << text;
        EXPECT_EQ(m[1], "cp") << c.what << ": " << text;
        EXPECT_GE(std::stoi(m[2]), c.low) << c.what << ": " << text;
        EXPECT_LE(std::stoi(m[2]), c.high) << c.what << ": " << text;
        EXPECT_EQ(m[3].str() + " " + m[4].str() + " " + m[5].str(), c.wdl) << c.what << ": " << text;
        EXPECT_GT(std::stoi(m[6]), 0) << c.what << ": " << text;
    }
    // A mate the search proves stays a mate.
    std::smatch m;
    std::string text;
    ASSERT_TRUE(lastScore("7k/8/8/8/8/8/1R6/KR6 w - - 0 1", "go depth 8", m, text)) << text;
    EXPECT_EQ(m[1], "mate") << text;
    EXPECT_GT(std::stoi(m[2]), 0) << text;
    EXPECT_EQ(m[3].str() + " " + m[4].str() + " " + m[5].str(), "1000 0 0") << text;
    // Without the tables a king and pawn ending keeps the search's score.
    child.writeLine("setoption name SyzygyPath value <empty>");
    ASSERT_TRUE(lastScore("8/8/8/8/3k4/8/3P4/3K4 w - - 0 1", "go depth 8", m, text)) << text;
    EXPECT_EQ(m[6], "0") << text;
    EXPECT_LT(std::abs(std::stoi(m[2])), 19000) << text;
    child.writeLine("quit");
    EXPECT_EQ(child.finish(), 0);
}

TEST(TablebaseUci, ScoresAndRescans) {
    if (TbTest::sharedTables().empty()) GTEST_SKIP() << "shared tables not found (set VELMOR_SHARED)";
    TempDir dir;
    dir.write("velmor.ini", "LogLevel=7\n");
    ChildProcess child(VELMOR_EXE, {}, dir.path());
    child.writeLine("uci");
    ASSERT_TRUE(child.waitFor("uciok"));
    child.writeLine("setoption name SyzygyPath value " + TbTest::sharedTables());
    // Six pieces: taking the knight leads into a won five-piece table, found
    // by the probe inside the search (the root has no table).
    child.writeLine("position fen 3r3k/8/8/8/Qn6/8/8/R5K1 w - - 0 1");
    child.writeLine("go depth 6");
    std::vector<std::string> seen;
    ASSERT_TRUE(child.waitFor("bestmove", 20000, &seen));
    EXPECT_EQ(seen.back().substr(0, 13), "bestmove a4b4");
    std::smatch m;
    const std::string last = seen[seen.size() - 2];
    ASSERT_TRUE(std::regex_search(last, m, std::regex("score cp (\\d+) .* tbhits (\\d+)"))) << last;
    EXPECT_EQ(m[1], "19999");  // a tablebase win one ply from the root (20000 less its plies)
    EXPECT_GT(std::stoi(m[2]), 0);
    // Without tables the same search finds no tablebase score.
    child.writeLine("setoption name SyzygyPath value <empty>");
    child.writeLine("go depth 6");
    seen.clear();
    ASSERT_TRUE(child.waitFor("bestmove", 20000, &seen));
    EXPECT_NE(seen[seen.size() - 2].find(" tbhits 0 "), std::string::npos) << seen[seen.size() - 2];
    EXPECT_EQ(seen[seen.size() - 2].find("19999"), std::string::npos);
    child.writeLine("quit");
    EXPECT_EQ(child.finish(), 0);
    const std::string log = dir.read("logfile.txt");
    EXPECT_NE(log.find("INFO Found "), std::string::npos);
}

}  // namespace
