// Move-tree counts that check the generator and make/unmake: every move of
// every node is made, tested for legality and taken back.
#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "app/chess_tools.h"
#include "base/logger.h"
#include "base/text.h"
#include "base/timer.h"
#include "movegen/movegen.h"
#include "protocol/module.h"

namespace {

using Clock = std::chrono::steady_clock;

uint64_t elapsedMs(Clock::time_point start) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() / 1000000);
}

inline int generateNode(const ChessBoard& b, ChessMoveSortList& list) {
    return ChessMoveGen::generateAllMoves(b, list, b.isAttacked(b.kingSquare[b.side], ~b.side));
}


}  // namespace

void ChessTools::perft(int depth) {
    ChessMoveSortList list;
    const Side us = board.side;
    const bool inCheck = board.isAttacked(board.kingSquare[us], ~us);
    ChessMoveGen::generateAllMoves(board, list, inCheck);
    const uint64_t exposing = board.exposingSquares(inCheck);
    for (int i = 0; i < list.end; i++) {
        const ChessMove m = list.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (!board.leftKingAttacked(m, exposing, us)) {
            if (depth <= 1)
                nodes++;
            else
                perft(depth - 1);
        }
        board.unMakeMove(m, rec);
    }
}

void ChessTools::perftd(int depth) {
    ChessMoveSortList list;
    generateNode(board, list);
    const Side us = board.side;
    for (int i = 0; i < list.end; i++) {
        const ChessMove m = list.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (!board.isAttacked(board.kingSquare[us], ~us)) {
            if (depth > 1) {
                perftd(depth - 1);
            } else {
                nodes++;
                if (m.isCapture()) captures++;
                if (m.isEnPassant()) enPassants++;
                if (m.promotion()) promotions++;
                if (m.isCastling()) castlings++;
                if (board.isAttacked(board.kingSquare[~us], us)) {
                    checks++;
                    ChessMoveSortList evasions;
                    ChessMoveGen::generateKingEvasions<0>(board, evasions);
                    bool escape = false;
                    for (int j = 0; j < evasions.end && !escape; j++) {
                        ChessMoveRec r2;
                        board.makeMove(evasions.entries[j].move, r2);
                        escape = !board.isAttacked(board.kingSquare[~us], us);
                        board.unMakeMove(evasions.entries[j].move, r2);
                    }
                    if (!escape) mates++;
                }
            }
        }
        board.unMakeMove(m, rec);
    }
}

uint64_t ChessTools::searchAllMoves(int depth) {
    ChessMoveSortList list;
    generateNode(board, list);
    const Side us = board.side;
    uint64_t count = 0;
    for (int i = 0; i < list.end; i++) {
        const ChessMove m = list.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (!board.isAttacked(board.kingSquare[us], ~us)) count += depth <= 1 ? 1 : searchAllMoves(depth - 1);
        board.unMakeMove(m, rec);
    }
    return count;
}

namespace {

// Common preparation of the command-line counts.
bool preparePosition(ChessModule& module, int depth, const std::string& fen) {
    if (depth < 1) {
        std::cerr << "Invalid depth " << depth << ": the depth must be at least 1" << std::endl;
        return false;
    }
    module.engine.init(1);
    if (!fen.empty() && !module.engine.setFENPosition(fen)) {
        std::cout << "Bad FEN string !" << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool ChessModule::depthAccepted(int depth) {
    if (depth >= 1) return true;
    sendCommand("Invalid depth " + std::to_string(depth) + ": the depth must be at least 1");
    return false;
}

bool ChessModule::cmdPerft(int depth, const std::string& fen) {
    if (!preparePosition(*this, depth, fen)) return false;
    doPerft(depth);
    return true;
}

bool ChessModule::cmdPerftd(int depth, const std::string& fen) {
    if (!preparePosition(*this, depth, fen)) return false;
    doPerftd(depth);
    return true;
}

bool ChessModule::cmdDivide(int depth, const std::string& fen) {
    if (!preparePosition(*this, depth, fen)) return false;
    doDivide(depth);
    return true;
}

void ChessModule::doPerft(int depth) {
    if (!depthAccepted(depth)) return;
    ChessTools tools(engine, engine.board);
    const auto start = Clock::now();
    tools.perft(depth);
    const uint64_t elapsed = elapsedMs(start);
    sendCommand("Depth " + std::to_string(depth));
    sendCommand("Nodes = " + formatNumber(tools.nodes));
    sendCommand("Time  = " + Timer::timeToString(elapsed));
    sendCommand("Speed = " + formatNumber(tools.nodes * 1000 / (elapsed + 1)));
}

void ChessModule::doPerftd(int depth) {
    if (!depthAccepted(depth)) return;
    ChessTools tools(engine, engine.board);
    const auto start = Clock::now();
    tools.perftd(depth);
    const uint64_t elapsed = elapsedMs(start);
    sendCommand("Depth " + std::to_string(depth));
    sendCommand("Nodes           = " + formatNumber(tools.nodes));
    sendCommand("Nodes captures  = " + formatNumber(tools.captures));
    sendCommand("Nodes e.p       = " + formatNumber(tools.enPassants));
    sendCommand("Nodes check     = " + formatNumber(tools.checks));
    sendCommand("Nodes mate      = " + formatNumber(tools.mates));
    sendCommand("Nodes promotion = " + formatNumber(tools.promotions));
    sendCommand("Nodes castle    = " + formatNumber(tools.castlings));
    sendCommand("Time            = " + Timer::timeToString(elapsed));
    sendCommand("Speed           = " + formatNumber(tools.nodes * 1000 / (elapsed + 1)));
}

void ChessModule::doDivide(int depth) {
    if (!depthAccepted(depth)) return;
    ChessTools tools(engine, engine.board);
    ChessBoard& board = engine.board;
    const auto start = Clock::now();
    ChessMoveSortList list;
    generateNode(board, list);
    const Side us = board.side;
    for (int i = 0; i < list.end && tools.entryCount < 256; i++) {
        const ChessMove m = list.entries[i].move;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (!board.isAttacked(board.kingSquare[us], ~us)) {
            ChessTools::Entry& e = tools.entries[tools.entryCount++];
            e.count = depth < 2 ? 1 : tools.searchAllMoves(depth - 1);
            e.text = m.text();
        }
        board.unMakeMove(m, rec);
    }
    const uint64_t elapsed = elapsedMs(start);
    std::ostringstream text;
    uint64_t total = 0;
    for (int i = 0; i < tools.entryCount; i++) {
        text << std::setw(10) << tools.entries[i].text << " : " << formatNumber(tools.entries[i].count)
             << "\n";
        total += tools.entries[i].count;
    }
    text << "\ntotal : " << formatNumber(total);
    sendCommand(text.str());
    sendCommand("Time  = " + Timer::timeToString(elapsed));
    sendCommand("Speed = " + formatNumber(total * 1000 / (elapsed + 1)));
}
