// The game kept by the engine: positions, moves, take-back, key history and
// move texts.
#include <algorithm>
#include <sstream>

#include "base/logger.h"
#include "board/fen.h"
#include "engine/engine.h"
#include "movegen/movegen.h"

// Leaves board, firstMoveNumber and firstSide alone, so a caller must set all three afterwards, as
// setStartPosition and setFENPosition do.
void ChessEngine::clearGame() {
    gameMoves.clear();
    undoRecords.clear();
    positionCount = 0;
}

// Keys lie from oldest to newest, and positionCount is both their number and the next free slot.
// The count never grows past GAME_KEYS.
void ChessEngine::pushKey(uint64_t key) {
    if (positionCount == GAME_KEYS) {
        // Only the newest keys can matter for a repetition.
        std::copy(positionKeys + 1, positionKeys + GAME_KEYS, positionKeys);
        // The shift dropped the oldest key, so the new one goes into the last slot and the count
        // ends at GAME_KEYS again.
        positionCount--;
    }
    positionKeys[positionCount++] = key;
}

void ChessEngine::setStartPosition() {
    clearGame();
    ChessBoard b;
    b.clear();
    for (Square sq = 0; sq < 64; sq++) {
        const int code = Velmor::defaultPositionPieces[sq];
        // The low three bits of a code are the piece type and the bits above them the side; 0 is
        // an empty square.
        if (code) b.addPiece(sq, code & 7, Side(code >> 3));
    }
    b.side = WHITE;
    b.castlingRights = 15;
    b.initCastlingRights();
    b.hashKey = b.createHashKey();
    b.pawnHashKey = b.createPawnHashKey();
    board = b;
    firstMoveNumber = 1;
    firstSide = WHITE;
}

bool ChessEngine::setFENPosition(const std::string& fen, std::string* error) {
    // The FEN is read into a copy, and the game is cleared only after the parser has accepted it.
    // A refusal therefore has nothing to undo.
    ChessBoard b = board;
    int moveNumber = 1;
    if (!ChessFENParser(b).set(fen, error, &moveNumber)) return false;
    clearGame();
    board = b;
    // Move numbers count from 1; a FEN's 0 (written by some programs for
    // a set-up position) is taken as 1, as other readers of the field do.
    firstMoveNumber = std::max(moveNumber, 1);
    // fullMoveNumber needs the side that began: from a FEN with Black to move at number 10, no
    // move gives 10 + (0 + 1) / 2 = 10 and one move gives 10 + (1 + 1) / 2 = 11.
    firstSide = b.side;
    return true;
}

std::string ChessEngine::fen() const {
    ChessBoard b = board;  // the FEN writer takes a board it could change
    return ChessFENParser(b).get(fullMoveNumber());
}

bool ChessEngine::setEPDPosition(const std::string& line, std::string* error) {
    const size_t fields = ChessFENParser::epdFieldsEnd(line);
    return setFENPosition(line.substr(0, fields), error);
}

bool ChessEngine::setPosition(const std::string& fen, const std::string& moves, std::string& error) {
    error.clear();
    // The game as it was, for a refusal.
    const ChessBoard savedBoard = board;
    const std::vector<ChessMove> savedMoves = gameMoves;
    const std::vector<ChessMoveRec> savedRecords = undoRecords;
    const int savedCount = positionCount;
    const int savedMoveNumber = firstMoveNumber;
    const Side savedSide = firstSide;
    // The keys need a copy of their own, because moves played from the new position overwrite the
    // array from its start. Slots from positionCount on are not in use and are not saved.
    uint64_t savedKeys[MAX_KEYS];
    std::copy(positionKeys, positionKeys + positionCount, savedKeys);

    if (fen.empty()) {
        setStartPosition();
    } else if (!setFENPosition(fen, &error)) {
        // No restoring here: setFENPosition changes nothing when it refuses.
        return false;
    }
    std::istringstream in(moves);
    std::string played;
    for (std::string item; in >> item;) {
        // Each text is read against the board as the moves before it left it, so reading and
        // playing must alternate.
        const ChessMove move = moveFromText(item);
        if (!move.isNull() && playMove(move)) {
            // Kept only for the error text: if e1e3 fails after two good moves, it reads "Illegal
            // move: e1e3 after e2e4 e7e5".
            played += (played.empty() ? "" : " ") + item;
            continue;
        }
        error = "Illegal move: " + item + (played.empty() ? " in the first position" : " after " + played);
        board = savedBoard;
        gameMoves = savedMoves;
        undoRecords = savedRecords;
        positionCount = savedCount;
        firstMoveNumber = savedMoveNumber;
        firstSide = savedSide;
        std::copy(savedKeys, savedKeys + savedCount, positionKeys);
        return false;
    }
    return true;
}

// Legality is settled in two steps: validMove first, then the move is made and taken back again if
// it leaves the mover's own king attacked. Nothing is recorded until both have passed.
bool ChessEngine::playMove(ChessMove move) {
    if (!board.validMove(move)) return false;
    // Saved before makeMove, since the king to test afterwards is that of the side that has just
    // moved.
    const Side us = board.side;
    ChessMoveRec rec;
    board.makeMove(move, rec);
    if (board.isAttacked(board.kingSquare[us], ~us)) {
        board.unMakeMove(move, rec);
        return false;
    }
    // No earlier position can come back after such a move, so the keys start afresh. Otherwise the
    // key of the position just left is added; the current position's own key is never in the list.
    if (move.piece() == PAWN || move.isCapture() || move.isCastling())
        positionCount = 0;
    else
        pushKey(rec.hashKey);
    // Both lists grow and shrink together: undoRecords[i] belongs to gameMoves[i], which takeBack
    // relies on.
    gameMoves.push_back(move);
    undoRecords.push_back(rec);
    return true;
}

bool ChessEngine::takeBack() {
    if (gameMoves.empty()) return false;
    board.unMakeMove(gameMoves.back(), undoRecords.back());
    gameMoves.pop_back();
    undoRecords.pop_back();
    // Lowering the count by one would not do, since an irreversible move had emptied the list.
    // After g1f3 g8f6 e2e4 the count is 0, and taking back e2e4 must bring two keys back. The loop
    // has to sort moves by the same test as playMove.
    positionCount = 0;
    for (size_t i = 0; i < gameMoves.size(); i++) {
        const ChessMove m = gameMoves[i];
        if (m.piece() == PAWN || m.isCapture() || m.isCastling())
            positionCount = 0;
        else
            pushKey(undoRecords[i].hashKey);
    }
    return true;
}

ChessMove ChessEngine::moveFromText(const std::string& text) const {
    return moveFromText(text, board);
}

ChessMove ChessEngine::moveFromText(const std::string& text, const ChessBoard& b) const {
    const Side s = b.side;
    // Castling rights are not looked at here; playMove or isLegalMove decides whether the castling
    // may be played.
    if (text == "O-O" || text == "O-O-O") {
        const int wing = text == "O-O" ? 0 : 1;
        const Square from = b.castleKingSquare[s], to = b.castleRookSquare[wing][s];
        return ChessMove::make(from, to, KING, 0, 0, ChessMove::CASTLING_FLAG);
    }
    if (text.size() != 4 && text.size() != 5) return ChessMove();
    if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8' || text[2] < 'a' || text[2] > 'h' ||
        text[3] < '1' || text[3] > '8')
        return ChessMove();
    int promotion = 0;
    if (text.size() == 5) {
        switch (text[4]) {
            case 'q':
                promotion = QUEEN;
                break;
            case 'r':
                promotion = ROOK;
                break;
            case 'b':
                promotion = BISHOP;
                break;
            case 'n':
                promotion = KNIGHT;
                break;
            default:
                return ChessMove();
        }
    }
    const Square from = makeSquare(text[0] - 'a', text[1] - '1');
    const Square to = makeSquare(text[2] - 'a', text[3] - '1');
    const int piece = b.pieces[from];
    // An empty starting square or a piece of the other side gives the null move.
    if (!piece || !((b.bitboardSide[s] >> from) & 1)) return ChessMove();

    uint32_t flags = 0;
    if (piece == KING && from == b.castleKingSquare[s] && !promotion) {
        for (int wing = 0; wing < 2; wing++) {
            const uint8_t right = uint8_t(s == WHITE ? (wing == 0 ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE)
                                                     : (wing == 0 ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE));
            // Without the right to castle on this wing, e1g1 falls through and is built as a plain
            // king move, left to the legality check.
            if (!(b.castlingRights & right)) continue;
            const Square rook = b.castleRookSquare[wing][s];
            // The king takes its own castling rook: castling, in both modes.
            // Standard notation writes castling as the king's two-square
            // step, which only a king on the e-file can make; a king
            // anywhere else that steps onto g1 or c1 makes an ordinary move.
            const Square home = s == WHITE ? A1 : A8;
            // With a1 = 0, White's king on e1 is 4 and steps to 6 (g1) or 2 (c1); for Black home
            // is 56, giving 60, 62 and 58.
            const bool twoSquareStep = !chess960 && from == home + 4 && to == home + (wing == 0 ? 6 : 2);
            // Whichever way it was written, castling is stored with the rook's square as its
            // target.
            if (to == rook || twoSquareStep) return ChessMove::make(from, rook, KING, 0, 0, ChessMove::CASTLING_FLAG);
        }
    }
    int captured = ((b.bitboardSide[~s] >> to) & 1) ? b.pieces[to] : 0;
    // A pawn that changes file onto an empty square can only be capturing en passant, so the
    // captured pawn has to be filled in by hand.
    if (piece == PAWN && b.enPassant && fileOf(from) != fileOf(to) && !b.pieces[to]) {
        captured = PAWN;
        flags = ChessMove::ENPASSANT_FLAG;
    }
    return ChessMove::make(from, to, piece, captured, promotion, flags);
}

bool ChessEngine::isLegalMove(ChessMove move) const {
    if (move.isNull()) return false;
    ChessMoveSortList list;
    const int count = MoveGen::generateLegalMoves(board, list, board.inCheck());
    for (int i = 0; i < count; i++)
        if (list.entries[i].move == move) return true;
    return false;
}

int ChessEngine::repetitions() const {
    int count = 0;
    // Keys can be fewer than the fifty-move counter suggests, as after a FEN that starts with a
    // high counter; positionCount keeps the index inside the list.
    const int limit = std::min(int(board.fiftyMoveCounter) + 1, positionCount);
    // d is the distance in plies. The same side must be to move, hence steps of 2, and a position
    // needs at least 4 plies to return. After g1f3 g8f6 f3g1 f6g8 from the start, d = 4 reads
    // positionKeys[0], which matches: one repetition.
    for (int d = 4; d <= limit; d += 2) count += positionKeys[positionCount - d] == board.hashKey;
    return count;
}

ChessEngine::GameResult ChessEngine::gameResult() const {
    // Tested before the draw rules, so a mate given by the move that brings the counter to 100
    // still counts as mate.
    if (MoveGen::countLegalMoves(board) == 0) {
        if (!board.inCheck()) return GameResult::Stalemate;
        return board.side == WHITE ? GameResult::BlackMates : GameResult::WhiteMates;
    }
    if (board.insufficientMaterial()) return GameResult::InsufficientMaterial;
    // The counter runs in half-moves: 100 are fifty moves by each side.
    if (board.fiftyMoveCounter >= 100) return GameResult::FiftyMoveRule;
    if (repetitions() >= 2) return GameResult::Repetition;
    return GameResult::None;
}

bool ChessEngine::setMoveSquareList(const std::string& moves) {
    std::istringstream in(moves);
    std::string item;
    while (in >> item) {
        const ChessMove move = moveFromText(item);
        // Unlike setPosition, the moves before the bad one stay played, and the report carries the
        // whole list.
        if (move.isNull() || !playMove(move)) return errorMoveFromGUI(moves);
    }
    return true;
}

bool ChessEngine::errorMoveFromGUI(const std::string& text) {
    notifyInfoMessage("Illegal move: " + text);
    Logger::error() << "Illegal move: " << text;
    return false;
}

std::string ChessEngine::getTextMove(ChessMove move) const {
    if (move.isNull()) return "0000";
    Square to = move.to();
    // Standard notation writes castling as the king's two-square step; that
    // only describes a king from the e-file and a rook from a corner. Any
    // other castling (a Chess960 position while Chess960 is off) is written
    // king takes rook, as Chess960 front ends read it.
    const bool standardCastling = fileOf(move.from()) == 4 && (fileOf(move.to()) == 0 || fileOf(move.to()) == 7);
    if (move.isCastling() && !chess960 && standardCastling) {
        const Square home = rankOf(move.from()) * 8;
        // The target of a castling is the rook's square, so a higher number than the king's means
        // the king side: e1h1 (4 to 7) is written e1g1, e8a8 (60 to 56) e8c8.
        to = home + (move.to() > move.from() ? 6 : 2);
    }
    std::string text = ChessMove::strSquare(move.from()) + ChessMove::strSquare(to);
    if (move.promotion()) text += Velmor::piecesName[move.promotion()];
    return text;
}

// The moves need not be played out, since getTextMove works from the move and the Chess960 setting
// without the board.
std::string ChessEngine::getTextPV(const ChessMove* pv, int count) const {
    std::string text;
    for (int i = 0; i < count; i++) {
        if (i) text += ' ';
        text += getTextMove(pv[i]);
    }
    return text;
}
