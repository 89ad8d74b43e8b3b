/*
 * Turns position text into a ChessBoard and back, and picks positions and operations out of EPD
 * lines. Reading goes through set, which splits the text into words, fills a scratch board field
 * by field and copies it to the referenced board once every check has passed. The field order
 * matters: the castling letters are judged against the king squares, so placement and the
 * playability test come before them, and the hash keys come last. Writing goes through get, which
 * reads the board without changing it and shares its placement code with callers that have just 64
 * letters.
 */
#include "board/fen.h"

#include <algorithm>
#include <fstream>

namespace {

// The words of a text, split at spaces and tabs.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') i++;
        // Trailing blanks leave start at the end of the text, and this test keeps them from adding
        // an empty word.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// The limit of six digits keeps std::stoi within int, so set can convert without catching
// exceptions. A longer run of digits does not count as a number here.
bool allDigits(const std::string& word) {
    return !word.empty() && word.size() <= 6 && word.find_first_not_of("0123456789") == std::string::npos;
}

// Indexed by Side, so the order must follow that enum's values.
const char* const sideName[2] = {"black", "white"};

// Piece placement: eight ranks of eight squares, from rank 8 down.
bool readPlacement(ChessBoard& b, const std::string& field, std::string& error) {
    // file counts the squares filled so far on the current rank, so 8 means a full rank and not a
    // square. rank is zero-based, hence the + 1 in the messages.
    int file = 0, rank = 7;
    for (const char c : field) {
        if (c == '/') {
            if (file != 8) {
                error = "rank " + std::to_string(rank + 1) + " has " + std::to_string(file) + " squares, not 8";
                return false;
            }
            if (--rank < 0) {
                error = "more than 8 ranks";
                return false;
            }
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const int code = Velmor::pieceFromChar(c);
            if (!code) {
                error = std::string("unknown piece letter '") + c + "'";
                return false;
            }
            // A piece code holds the type in its low three bits and the side above them. The test
            // on file keeps a ninth piece from being placed off the board; the check after the
            // increment then reports it.
            if (file < 8) b.addPiece(makeSquare(file, rank), code & 7, Side(code >> 3));
            file++;
        }
        if (file > 8) {
            error = "rank " + std::to_string(rank + 1) + " has more than 8 squares";
            return false;
        }
    }
    // A slash checks the rank it closes, but no slash follows the last rank, so it is checked
    // here. For example, "8/8/8" ends with rank at 5 and gives "only 3 ranks".
    if (rank != 0 || file != 8) {
        error = rank != 0 ? "only " + std::to_string(8 - rank) + " ranks" : "rank 1 has " + std::to_string(file) + " squares, not 8";
        return false;
    }
    return true;
}

// What makes a position unplayable: kings, piece counts, pawns on the first
// or last rank, and the side not to move in check. Every later operation on
// the board relies on these.
bool playable(const ChessBoard& b, std::string& error) {
    using BitBoards::popCount;
    for (Side s : {WHITE, BLACK}) {
        const int kings = popCount(b.bitboardPiece[s][KING]);
        if (kings != 1) {
            error = kings == 0 ? std::string("no ") + sideName[s] + " king"
                               : std::to_string(kings) + " " + sideName[s] + " kings";
            return false;
        }
        // The fixed capacity of ChessMoveSortList rests on this limit, because adding a move there
        // does not test for overflow.
        if (popCount(b.bitboardSide[s]) > 16) {
            error = std::string("more than 16 ") + sideName[s] + " pieces";
            return false;
        }
        if (b.bitboardPiece[s][PAWN] & (BitBoards::rank[0] | BitBoards::rank[7])) {
            error = std::string("a ") + sideName[s] + " pawn on the first or last rank";
            return false;
        }
    }
    // This comes after the loop because kingSquare is meaningful only once each side is known to
    // have its king. It also needs b.side to be set already.
    if (b.isAttacked(b.kingSquare[~b.side], b.side)) {
        error = std::string("the side not to move (") + sideName[~b.side] + ") is in check";
        return false;
    }
    return true;
}

}  // namespace

// Returns the offset just past the last accepted field, so the caller can cut the line there
// before passing it to set, which refuses trailing words. With "... w - - bm Qd1+;" the fifth word
// "bm" is not a number, so the end stays behind the second dash. A line with fewer than four
// fields ends after its last word.
size_t ChessFENParser::epdFieldsEnd(const std::string& line) {
    size_t i = 0, end = 0;
    for (int field = 0; field < 6; field++) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        // The two counters, when present, are numbers; operations are not.
        if (i == start || (field >= 4 && !allDigits(line.substr(start, i - start)))) break;
        end = i;
    }
    return end;
}

bool ChessFENParser::set(const std::string& text, std::string* errorText, int* moveNumber) {
    std::string ignored;
    std::string& error = errorText ? *errorText : ignored;
    error.clear();
    const std::vector<std::string> words = splitWords(text);
    if (words.size() < 4) {
        error = words.empty() ? "empty position"
                              : "4 fields expected (placement, side to move, castling, en passant), found " +
                                    std::to_string(words.size());
        return false;
    }

    // All parsing works on this local board, so each early return leaves the caller's position as
    // it was.
    ChessBoard b;
    b.clear();
    if (!readPlacement(b, words[0], error)) return false;

    // Side to move.
    if (words[1] != "w" && words[1] != "b") {
        error = "side to move '" + words[1] + "' is neither w nor b";
        return false;
    }
    b.side = words[1] == "w" ? WHITE : BLACK;

    if (!playable(b, error)) return false;

    // Castling rights. K and Q (k, q) name the outermost rook of the wing
    // (X-FEN); a file letter names the rook of that file (Shredder-FEN and
    // X-FEN for an inner rook), in Chess960 and standard chess alike.
    int rookFile[2][2] = {{-1, -1}, {-1, -1}};
    const std::string& castling = words[2];
    if (castling != "-") {
        if (castling.size() > 4) {
            error = "castling field '" + castling + "' has more than 4 letters";
            return false;
        }
        for (const char c : castling) {
            uint8_t right;
            if (c == 'K' || c == 'Q' || c == 'k' || c == 'q') {
                right = c == 'K' ? WHITE_KING_SIDE : c == 'Q' ? WHITE_QUEEN_SIDE : c == 'k' ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE;
            } else if ((c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h')) {
                const Side s = c <= 'H' ? WHITE : BLACK;
                const int f = c - (s == WHITE ? 'A' : 'a');
                // The wing follows from the king's file: with the king on e1, H gives 7 > 4, the
                // king side, and A gives 0, the queen side.
                const int wing = f > fileOf(b.kingSquare[s]) ? 0 : 1;
                right = uint8_t(s == WHITE ? (wing == 0 ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE)
                                           : (wing == 0 ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE));
                rookFile[wing][s] = f;
            } else {
                error = std::string("castling letter '") + c + "' is not one of KQkq or a file";
                return false;
            }
            // Catches a repeated letter as well as two names for one right, such as "KH" with the
            // white king on e1.
            if (b.castlingRights & right) {
                error = "castling field '" + castling + "' names a right twice";
                return false;
            }
            b.castlingRights |= right;
        }
    }

    // En-passant square: on the third or sixth rank, behind a pawn that can
    // just have made a double step past it.
    const std::string& ep = words[3];
    if (ep != "-") {
        // The side to move captures, so the double step was the opponent's: White to move means a
        // black pawn passed over rank 6.
        const char wantedRank = b.side == WHITE ? '6' : '3';
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] != wantedRank) {
            error = "en-passant square '" + ep + "' is not a square of rank " + wantedRank;
            return false;
        }
        const Square target = makeSquare(ep[0] - 'a', wantedRank - '1');
        // With White to move and e6 given, the pawn must stand on e5, while e6 and its origin e7
        // must both be empty.
        const Square pawn = target + Velmor::enpassantOffset[b.side];
        const Square origin = target - Velmor::enpassantOffset[b.side];
        if (!(b.bitboardPiece[~b.side][PAWN] & BitBoards::square[pawn]) ||
            (b.bitboardAll & (BitBoards::square[target] | BitBoards::square[origin]))) {
            error = "impossible en-passant square " + ep + ": no pawn can just have passed it";
            return false;
        }
        // Stored as file plus one, so e gives 5 and no file gives 0; get reverses this.
        b.enPassant = uint8_t(ep[0] - 'a' + 1);
    }

    // The move counters may be missing (0 and 1).
    size_t next = 4;
    int number = 1;
    if (next < words.size() && allDigits(words[next])) {
        // The counter has eight bits, so larger values are capped: 300 becomes 255 instead of
        // wrapping to 44.
        b.fiftyMoveCounter = uint8_t(std::min(std::stoi(words[next]), 255));
        next++;
        if (next < words.size() && allDigits(words[next])) number = std::stoi(words[next++]);
    }
    // A word that is not a number in a counter's place also ends up here and is refused.
    if (next < words.size()) {
        error = "unexpected '" + words[next] + "' after the position";
        return false;
    }

    // Every castling right needs its king on the home rank and its rook.
    const uint8_t rights = b.castlingRights;
    // The rights as written were saved just before, because this call may change them; a
    // difference afterwards means that one did not fit the board.
    b.initCastlingRights(rookFile);
    if (b.castlingRights != rights) {
        error = "castling field '" + castling + "' names a right without its king and rook in place";
        return false;
    }
    // Both keys are computed once the placement, side, castling and en-passant fields are final.
    b.hashKey = b.createHashKey();
    b.pawnHashKey = b.createPawnHashKey();
    board = b;
    // Written on success only, so a refused text leaves the caller's number alone.
    if (moveNumber) *moveNumber = number;
    return true;
}

std::string ChessFENParser::placementField(const char (&squares)[64]) {
    std::string field;
    for (int r = 7; r >= 0; r--) {
        int empty = 0;
        for (int f = 0; f < 8; f++) {
            const char c = squares[makeSquare(f, r)];
            if (!c) {
                empty++;
                continue;
            }
            // A run of empty squares is written before the piece that ends it, and the line after
            // the inner loop writes a run reaching the h-file. A lone king on e1 gives "4K3".
            if (empty) field += char('0' + empty);
            empty = 0;
            field += c;
        }
        if (empty) field += char('0' + empty);
        if (r) field += '/';
    }
    return field;
}

std::string ChessFENParser::get(int moveNumber) const {
    char squares[64];
    for (int sq = 0; sq < 64; sq++) {
        const int code = board.pieceCodeAt(Square(sq));
        squares[sq] = code ? Velmor::piecesName[code] : 0;
    }
    std::string fen = placementField(squares);
    fen += board.side == WHITE ? " w " : " b ";
    // X-FEN: K and Q when the castling rook is the outermost rook of its
    // wing (always so in standard chess), else the rook's file letter, which
    // is the only unambiguous name of an inner rook.
    std::string castling;
    // White before Black and king side before queen side gives the usual KQkq order.
    for (Side s : {WHITE, BLACK}) {
        for (int wing = 0; wing < 2; wing++) {
            const uint8_t right = uint8_t(s == WHITE ? (wing == 0 ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE)
                                                     : (wing == 0 ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE));
            if (!(board.castlingRights & right)) continue;
            const Square rook = board.castleRookSquare[wing][s];
            char letter = rook == board.outermostRook(s, wing, board.castleKingSquare[s]) ? (wing == 0 ? 'K' : 'Q')
                                                                                          : char('A' + fileOf(rook));
            if (s == BLACK) letter = char(letter - 'A' + 'a');
            castling += letter;
        }
    }
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    // The en-passant square only when a capture there is legal, so that a
    // position has one FEN however it was reached.
    if (board.enPassantCaptureLegal()) {
        // 5 gives 'e'. A square that set accepted still comes out as '-' when no legal capture
        // exists, so the text read and the text written can differ.
        fen += char('a' + board.enPassant - 1);
        fen += board.side == WHITE ? '6' : '3';
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(board.fiftyMoveCounter) + ' ' + std::to_string(moveNumber);
    return fen;
}

std::string ChessFENParser::getOption(const std::string& line, const std::string& opcode) {
    const size_t pos = line.find(opcode);
    // Leaving at position 0 also keeps the look at the preceding character inside the string.
    if (pos == std::string::npos || pos == 0 || opcode.empty()) return "";
    if (line[pos - 1] != ' ' && line[pos - 1] != ';') return "";
    const size_t after = pos + opcode.size();
    if (after >= line.size() || line[after] != ' ') return "";
    const size_t end = line.find(';', after + 1);
    // The value runs to the next semicolon, or to the end of the line without one. From " bm Qd1+;
    // id 7;" the opcode "bm" yields "Qd1+". Quotes around a value are kept.
    return line.substr(after + 1, end == std::string::npos ? std::string::npos : end - after - 1);
}

// Lines already in the vector stay. False means that the file could not be opened; an empty file
// still returns true.
bool ChessFENParser::load(const std::string& fileName, std::vector<std::string>& lines) {
    std::ifstream in(fileName);
    if (!in.is_open()) return false;
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2) lines.push_back(line);
    return true;
}
