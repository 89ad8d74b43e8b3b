// The EPD test suite: every position searched under one limit and judged
// against its "bm" (best moves) or "am" (moves to avoid).
#include <algorithm>
#include <iostream>
#include <sstream>

#include "app/chess_tools.h"
#include "base/logger.h"
#include "base/text.h"
#include "base/timer.h"
#include "board/fen.h"
#include "movegen/movegen.h"
#include "protocol/module.h"

// Builds the short notation that a suite line uses, without check or mate marks. The first count
// entries of moves must belong to the position before m is played, since they decide whether the
// origin has to be named.
std::string ChessTools::shortMoveText(ChessMove m, const ChessMoveSortList& moves, int count) {
    // Castling towards a lower file is the long side.
    if (m.isCastling()) return fileOf(m.to()) < fileOf(m.from()) ? "O-O-O" : "O-O";
    const std::string to = ChessMove::strSquare(m.to());
    std::string text;
    if (m.piece() == PAWN) {
        // A capturing pawn is named by its file of origin, as in exd5, so pawns need no search for
        // rivals.
        if (m.isCapture()) text = std::string(1, char('a' + fileOf(m.from()))) + "x";
        text += to;
        if (m.promotion()) text += std::string("=") + Velmor::piecesName[m.promotion() + 8];
        return text;
    }
    if (m.piece() == KING) return std::string("K") + (m.isCapture() ? "x" : "") + to;
    // Another piece of the same kind reaching the same square asks for the
    // file, the rank, or both of the origin.
    bool fileMark = false, rankMark = false;
    // Rooks on a1 and a5 that both reach a3 share the file, so the rank is added: R1a3. Knights on
    // b1 and f3 that both reach d2 share neither, and the file is enough: Nbd2. With several
    // rivals both marks can be set.
    for (int i = 0; i < count; i++) {
        const ChessMove o = moves.entries[i].move;
        if (o.piece() != m.piece() || o.to() != m.to() || o.from() == m.from()) continue;
        if (fileOf(o.from()) == fileOf(m.from()))
            rankMark = true;
        else if (rankOf(o.from()) == rankOf(m.from()))
            fileMark = true;
        else if (!fileMark && !rankMark)
            fileMark = true;
    }
    text = Velmor::piecesName[m.piece() + 8];
    if (fileMark) text += char('a' + fileOf(m.from()));
    if (rankMark) text += char('1' + rankOf(m.from()));
    if (m.isCapture()) text += 'x';
    return text + to;
}

// Compares whole words split at single spaces, with case mattering, so Nd2 is not found in "Nbd2
// Nf3".
bool findMoveInString(const std::string& text, const std::string& move) {
    std::istringstream words(text);
    for (std::string word; std::getline(words, word, ' ');)
        if (word == move) return true;
    return false;
}

namespace {

// Suite files may write Qxf7+ or Qxf7!, while the move texts compared with them carry no such
// marks.
std::string withoutMarks(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '+' || c == '#' || c == '!' || c == '?'; }),
        text.end());
    return text;
}

}  // namespace

// Runs each line through the same steps: read bm and am, set the position, list its moves, search,
// compare. A line that fails a step before the comparison is logged and skipped, and does not
// count in the score. The return value is true even when the file cannot be loaded.
bool runTestSuite(ChessModule& module, int hashMb, int threads, bool byTime, int value, const std::string& fileName) {
    ChessEngine& engine = module.engine;
    ChessTools tools(engine);
    engine.init(hashMb);
    engine.setThreadCount(threads);
    ToolSetup::applyTablebaseSettings(module);
    engine.newGame();
    engine.setReportAllLines(true);
    const ChessSearchLimits limits = ToolSetup::searchLimit(byTime, value);

    std::cout << "Velmor version " << VERSION << "\n"
              << "Test suite : " << fileName << std::endl;
    std::vector<std::string> lines;
    if (!ChessFENParser::load(fileName, lines)) {
        Logger::error() << "file not found : " << fileName;
        engine.setReportAllLines(false);
        return true;
    }

    std::vector<std::string> bad;
    uint64_t nodeTotal = 0, timeTotal = 0;
    // depthMin starts above the depths expected, so that the first search replaces it.
    int good = 0, searched = 0, depthSum = 0, depthMin = 1024, depthMax = 0;
    for (const std::string& line : lines) {
        Logger::info() << line;
        const std::string bm = withoutMarks(ChessFENParser::getOption(line, "bm"));
        const std::string am = withoutMarks(ChessFENParser::getOption(line, "am"));
        std::cout << line << "\n" << std::endl;
        if (bm.empty() && am.empty()) {
            Logger::warning() << "no bm or am in fen : " << line;
            continue;
        }
        // Entries left from the previous position would make a result depend on the order of the
        // lines.
        engine.clearHash();
        std::string error;
        if (!engine.setEPDPosition(line, &error)) {
            Logger::warning() << "bad FEN : " << line << ": " << error;
            continue;
        }
        // Listed before the search because the short notation of the result needs the moves of
        // this position.
        ChessMoveSortList moves;
        const int count = MoveGen::generateAllMoves(engine.board, moves, engine.board.inCheck());
        if (count == 0) {
            Logger::warning() << "no possible moves : " << line;
            continue;
        }
        // Emptied first, so that a search that reports no move is noticed below instead of being
        // judged by the move of the previous position.
        tools.resultMove = ChessMove();
        engine.startSearch(limits, false);
        // The search must have ended before the results in tools are read.
        engine.waitEndSearch();
        timeTotal += tools.resultTime;
        if (tools.resultMove.isNull()) {
            Logger::warning() << "no moves found : " << line;
            continue;
        }
        nodeTotal += tools.resultNodes;
        const std::string shortText = ChessTools::shortMoveText(tools.resultMove, moves, count);
        const std::string longText = tools.resultMove.text();
        // The move counts as found in either notation. With "am Qxb2" the answer Qxb2 is bad and
        // any other move is ok; a line with both bm and am is judged by am alone.
        const bool ok = am.empty() ? findMoveInString(bm, shortText) || findMoveInString(bm, longText)
                                   : !(findMoveInString(am, shortText) || findMoveInString(am, longText));
        if (ok) {
            std::cout << "\nresult => '" << shortText << "' : ok\n" << std::endl;
            good++;
        } else {
            std::cout << "\nresult => '" << shortText << ", " << longText << "' : bad\n" << std::endl;
            bad.push_back(line);
        }
        searched++;
        depthSum += tools.resultDepth;
        depthMin = std::min(depthMin, tools.resultDepth);
        depthMax = std::max(depthMax, tools.resultDepth);
    }

    // The test for 0 also covers the case where nothing was searched, which would otherwise divide
    // by zero.
    const int average = depthSum == 0 ? depthMin : depthSum / searched;
    std::cout << "Time : " << Timer::timeToString(timeTotal) << "\n";
    std::cout << "Total nodes : " << formatNumber(nodeTotal) << "\n";
    // The added 1 keeps a total time of 0 from dividing by zero. 5000000 nodes in 1999 ms give
    // 2500000 nodes/s.
    std::cout << "Speed : " << formatNumber(nodeTotal * 1000 / (timeTotal + 1)) << " nodes/s\n";
    std::cout << "Depth : min = " << depthMin << ", max = " << depthMax << ", average = " << average << "\n";
    std::cout << "Score : " << good << " / " << searched << "\n";
    std::cout << "\nBad results : \n" << std::endl;
    for (const std::string& line : bad) std::cout << line << "\n";
    std::cout << std::flush;
    engine.setReportAllLines(false);
    return true;
}
