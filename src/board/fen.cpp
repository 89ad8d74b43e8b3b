#include "board/fen.h"

#include <fstream>

namespace {

// Checks that keep every later operation on the board safe: one king per
// side, at most 16 pieces per side (so move lists cannot overflow), no pawn
// on the first or last rank, and the side not to move not in check.
bool playable(const ChessBoard& b) {
    using BitBoards::popCount;
    for (int s = 0; s < 2; s++) {
        if (popCount(b.bitboardPiece[s][KING]) != 1) return false;
        if (popCount(b.bitboardSide[s]) > 16) return false;
        if ((b.bitboardPiece[s][PAWN]) & (BitBoards::rank[0] | BitBoards::rank[7])) return false;
    }
    return !b.isAttacked(b.kingSquare[~b.side], b.side);
}

}  // namespace

bool ChessFENParser::set(const std::string& text) {
    ChessBoard b;
    b.clear();
    size_t i = 0;
    const size_t n = text.size();

    // Piece placement.
    int file = 0, rank = 7;
    for (;; i++) {
        if (i >= n) return false;
        const char c = text[i];
        if (c == ' ') break;
        if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (c == '/') {
            rank--;
            file = 0;
        } else {
            const int code = Velmor::pieceFromChar(c);
            if (!code || file > 7 || rank < 0) return false;
            const Square sq = makeSquare(file, rank);
            if (b.pieces[sq]) return false;
            b.addPiece(sq, code & 7, Side(code >> 3));
            file++;
        }
    }
    i++;

    // Side to move.
    if (i >= n || (text[i] != 'w' && text[i] != 'b')) return false;
    b.side = text[i] == 'w' ? WHITE : BLACK;
    i++;
    if (i >= n || text[i] != ' ') return false;
    i++;

    // Castling rights; file letters name the castling rook (Chess960).
    int rookFile[2][2] = {{-1, -1}, {-1, -1}};
    for (int count = 0; count < 4 && i < n && text[i] != ' '; count++, i++) {
        const char c = text[i];
        if (c == 'K') {
            b.castlingRights |= WHITE_KING_SIDE;
        } else if (c == 'Q') {
            b.castlingRights |= WHITE_QUEEN_SIDE;
        } else if (c == 'k') {
            b.castlingRights |= BLACK_KING_SIDE;
        } else if (c == 'q') {
            b.castlingRights |= BLACK_QUEEN_SIDE;
        } else if (c == '-') {
        } else if ((c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h')) {
            const Side s = c <= 'H' ? WHITE : BLACK;
            const int f = c - (s == WHITE ? 'A' : 'a');
            const int wing = f > fileOf(b.kingSquare[s]) ? 0 : 1;
            b.castlingRights |= uint8_t(s == WHITE ? (wing == 0 ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE)
                                                   : (wing == 0 ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE));
            rookFile[wing][s] = f;
        } else {
            return false;
        }
    }
    if (i >= n || text[i] != ' ') return false;
    i++;

    // En-passant square.
    if (i >= n) return false;
    if (text[i] == '-') {
        i++;
    } else {
        if (text[i] < 'a' || text[i] > 'h' || i + 1 >= n) return false;
        const char wantedRank = b.side == WHITE ? '6' : '3';
        if (text[i + 1] != wantedRank) return false;
        b.enPassant = uint8_t(text[i] - 'a' + 1);
        i += 2;
    }
    if (i >= n || text[i] != ' ') return false;
    i++;

    // Half-move clock, taken only when a space follows its digits.
    if (i < n && text[i] >= '0' && text[i] <= '9') {
        unsigned value = 0;
        size_t j = i;
        while (j < n && text[j] >= '0' && text[j] <= '9') value = (value * 10 + unsigned(text[j++] - '0')) & 0xFFFF;
        if (j < n && text[j] == ' ') b.fiftyMoveCounter = uint8_t(value);
    }

    if (!playable(b)) return false;

    // An en-passant square is kept only when a pawn can just have passed it.
    if (b.enPassant) {
        const Square target = makeSquare(b.enPassant - 1, b.side == WHITE ? 5 : 2);
        const Square pawn = target + Velmor::enpassant_offset[b.side];
        const Square origin = target - Velmor::enpassant_offset[b.side];
        if (!(b.bitboardPiece[~b.side][PAWN] & BitBoards::square[pawn]) ||
            (b.bitboardAll & (BitBoards::square[target] | BitBoards::square[origin])))
            b.enPassant = 0;
    }

    b.initCastlingRights(rookFile);
    b.hashKey = b.createHashKey();
    b.pawnHashKey = b.createPawnHashKey();
    board = b;
    return true;
}

std::string ChessFENParser::get() const {
    std::string fen;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            const int code = board.pieceCodeAt(makeSquare(f, r));
            if (!code) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += Velmor::pieces_name[code];
        }
        if (empty) fen += char('0' + empty);
        if (r) fen += '/';
    }
    fen += board.side == WHITE ? " w " : " b ";
    std::string castling;
    if (board.castlingRights & WHITE_KING_SIDE) castling += 'K';
    if (board.castlingRights & WHITE_QUEEN_SIDE) castling += 'Q';
    if (board.castlingRights & BLACK_KING_SIDE) castling += 'k';
    if (board.castlingRights & BLACK_QUEEN_SIDE) castling += 'q';
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    if (board.enPassant) {
        fen += char('a' + board.enPassant - 1);
        fen += board.side == WHITE ? '6' : '3';
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(board.fiftyMoveCounter) + " 1";
    return fen;
}

std::string ChessFENParser::getOption(const std::string& line, const std::string& opcode) {
    const size_t pos = line.find(opcode);
    if (pos == std::string::npos || pos == 0 || opcode.empty()) return "";
    if (line[pos - 1] != ' ' && line[pos - 1] != ';') return "";
    const size_t after = pos + opcode.size();
    if (after >= line.size() || line[after] != ' ') return "";
    const size_t end = line.find(';', after + 1);
    return line.substr(after + 1, end == std::string::npos ? std::string::npos : end - after - 1);
}

bool ChessFENParser::load(const std::string& fileName, std::vector<std::string>& lines) {
    std::ifstream in(fileName);
    if (!in.is_open()) return false;
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2) lines.push_back(line);
    return true;
}
