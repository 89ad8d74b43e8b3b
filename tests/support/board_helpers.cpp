/*
 * Builds boards from FEN text, lists and finds legal moves, cross-checks a board's derived fields
 * and parses perft files. Boards come in through boardFromFen, which fills the tables first, and
 * then feed legalMoves, findMove or checkConsistency. A rejected FEN or an unmatched move is
 * recorded as a non-fatal test failure, so the caller still gets a value back and carries on.
 */
#include "support/board_helpers.h"

#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>

#include "movegen/movegen.h"

namespace TestSupport {

void ensureTables() {
    static std::once_flag once;
    // Concurrent first callers wait here until the one running init has finished.
    std::call_once(once, [] { BitBoards::init(); });
}

ChessBoard boardFromFen(const std::string& fen) {
    ensureTables();
    ChessBoard b;
    b.clear();
    EXPECT_TRUE(ChessFENParser(b).set(fen)) << fen;
    return b;
}

std::vector<ChessMove> legalMoves(const ChessBoard& board) {
    ChessMoveSortList list;
    MoveGen::generateLegalMoves(board, list, board.inCheck());
    std::vector<ChessMove> moves;
    for (int i = 0; i < list.end; i++) moves.push_back(list.entries[i].move);
    return moves;
}

std::string checkConsistency(const ChessBoard& b) {
    ChessBoard r;
    r.clear();
    for (Square sq = 0; sq < 64; sq++) {
        const bool white = (b.bitboardSide[WHITE] >> sq) & 1, black = (b.bitboardSide[BLACK] >> sq) & 1;
        if (white && black) return "square on both sides";
        // A piece code must be present exactly when one side owns the square. Checked before
        // addPiece, because the colour choice below would take an unowned piece for a black one.
        if ((white || black) != (b.pieces[sq] != 0)) return "piece array and side bitboards disagree";
        if (b.pieces[sq]) r.addPiece(sq, b.pieces[sq], white ? WHITE : BLACK);
    }
    // Piece placement does not determine these three, so they are copied from b and not compared.
    r.side = b.side;
    r.castlingRights = b.castlingRights;
    r.enPassant = b.enPassant;
    if (r.bitboardAll != b.bitboardAll) return "bitboardAll";
    for (int s = 0; s < 2; s++) {
        if (r.bitboardSide[s] != b.bitboardSide[s]) return "bitboardSide";
        for (int t = 0; t < 8; t++)
            if (r.bitboardPiece[s][t] != b.bitboardPiece[s][t]) return "bitboardPiece";
        if (r.gamePhase[s] != b.gamePhase[s]) return "gamePhase";
        if (r.kingSquare[s] != b.kingSquare[s]) return "kingSquare";
    }
    if (r.materialKey != b.materialKey) return "materialKey";
    if (b.createHashKey() != b.hashKey) return "hashKey";
    if (b.createPawnHashKey() != b.pawnHashKey) return "pawnHashKey";
    return "";
}

ChessMove findMove(const ChessBoard& board, const std::string& text) {
    for (ChessMove m : legalMoves(board)) {
        // A promotion adds its piece letter, so "e7e8" alone never matches a promoting move.
        std::string t = ChessMove::strSquare(m.from()) + ChessMove::strSquare(m.to());
        if (m.promotion()) t += Velmor::piecesName[m.promotion()];
        if (t == text) return m;
    }
    ADD_FAILURE() << "no legal move " << text;
    return ChessMove();
}

std::vector<PerftLine> readPerftFile(const std::string& path) {
    std::vector<PerftLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        if (text.size() < 3) continue;
        std::istringstream parts(text);
        PerftLine line;
        std::getline(parts, line.fen, ';');
        while (!line.fen.empty() && line.fen.back() == ' ') line.fen.pop_back();
        for (std::string item; std::getline(parts, item, ';');) {
            std::istringstream fields(item);
            std::string label;
            uint64_t count;
            // From "FEN ;D1 20 ;D2 400" this stores {1, 20} and {2, 400}. The label must be
            // exactly two characters, so "D10 5" is skipped; the line itself is kept even with no
            // depths.
            if (fields >> label >> count && label.size() == 2 && label[0] == 'D')
                line.depths.push_back({label[1] - '0', count});
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace TestSupport
