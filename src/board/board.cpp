/*
 * Sets up positions and judges moves against them, reading bitboards and a square array that must
 * always agree. A setup runs clear(), then addPiece() for each piece, then initCastlingRights()
 * once the rights are set; the keys come last, because that step may drop rights the hash
 * includes. A compact move becomes a full one in expandMove() and is then tested by validMove(),
 * while givesCheck() expects a move already known to be pseudo-legal. Castling is written as the
 * king moving onto its own rook, so Chess960 needs no separate move form.
 */
#include "board/board.h"

#include <cstdio>
#include <cstring>

using namespace BitBoards;
using Velmor::castleDefault;

std::string Zobrist::hashKeyToString(uint64_t key) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

void ChessBoard::clear() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // makeMove() ANDs the rights with these masks, so a square without a castling piece must keep
    // all bits; a zero would wipe the rights on the first move that touches it.
    std::memset(castleMask, 0xFF, sizeof castleMask);
}

void ChessBoard::addPiece(Square sq, int type, Side s) {
    const uint64_t bit = square[sq];
    bitboardAll |= bit;
    bitboardSide[s] |= bit;
    bitboardPiece[s][type] |= bit;
    pieces[sq] = uint8_t(type);
    // Each piece adds one to its own nibble: two black rooks (code 4) make 0x20000. Kings add 0.
    materialKey += Velmor::materialCountMask[type + 8 * s];
    gamePhase[s] += Velmor::pieceGamePhase[type];
    if (type == KING) kingSquare[s] = sq;
}

// Computes from scratch the key that makeMove() keeps up step by step, so a term changed in one
// must change in the other.
uint64_t ChessBoard::createHashKey() const {
    uint64_t key = 0;
    for (Square sq = 0; sq < 64; sq++)
        if (pieces[sq]) key ^= Zobrist::piece[pieceCodeAt(sq)][sq];
    key ^= Zobrist::castling[castlingRights & 15];
    // makeMove() adds no term when it clears the en-passant file, so both keys agree only while
    // entry 0 of this table is zero.
    key ^= Zobrist::enpassant[enPassant <= 8 ? enPassant : 0];
    if (side == BLACK) key ^= Zobrist::side;
    return key;
}

uint64_t ChessBoard::createPawnHashKey() const {
    uint64_t key = 0;
    for (int s = 0; s < 2; s++)
        for (uint64_t b = bitboardPiece[s][PAWN]; b; b &= b - 1) key ^= Zobrist::piece[PAWN + 8 * s][lsb(b)];
    return key;
}

// Needs the pieces, both king squares and the claimed rights in place. The tables are rebuilt from
// nothing, so it can be called again on the same board.
void ChessBoard::initCastlingRights(const int (*rookFile)[2]) {
    // Rights need the king on its home rank.
    if (rankOf(kingSquare[WHITE]) != 0) castlingRights &= ~castleDefault[WHITE];
    if (rankOf(kingSquare[BLACK]) != 7) castlingRights &= ~castleDefault[BLACK];

    castleRookSquare[0][BLACK] = H8;
    castleRookSquare[0][WHITE] = H1;
    castleRookSquare[1][BLACK] = A8;
    castleRookSquare[1][WHITE] = A1;
    castleKingSquare[BLACK] = (castlingRights & castleDefault[BLACK]) ? kingSquare[BLACK] : E8;
    castleKingSquare[WHITE] = (castlingRights & castleDefault[WHITE]) ? kingSquare[WHITE] : E1;

    std::memset(castlePath, 0, sizeof castlePath);
    std::memset(castleMask, 0xFF, sizeof castleMask);
    for (int s = 0; s < 2; s++) {
        const Square king = castleKingSquare[s];
        const Square home = s == WHITE ? A1 : A8;
        for (int wing = 0; wing < 2; wing++) {
            const uint8_t right = uint8_t(s == WHITE ? (wing == 0 ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE)
                                                     : (wing == 0 ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE));
            if (!(castlingRights & right)) continue;
            // The castling rook: the file named in the FEN, otherwise the
            // outermost rook of the wing. With two rooks on one wing the inner
            // one (say f1 beside h1) is only ever named by its file letter.
            const int wanted = rookFile ? rookFile[wing][s] : -1;
            Square rook = outermostRook(Side(s), wing, king);
            if (wanted >= 0) {
                const Square sq = home + wanted;
                const bool onWing = wing == 0 ? wanted > fileOf(king) : wanted < fileOf(king);
                // A named file must lie on the right side of the king and hold an own rook.
                // Otherwise the right is dropped, with no fallback to the outermost rook.
                rook = onWing && pieces[sq] == ROOK && ((bitboardSide[s] >> sq) & 1) ? sq : -1;
            }
            if (rook < 0) {
                castlingRights &= ~right;
                continue;
            }
            castleRookSquare[wing][s] = rook;
            const Square kingEnd = wing == 0 ? home + 7 : home + 1;  // h-file corner or b-file square
            // between leaves out both ends, so the king's line is drawn one square past its goal:
            // to h for a king going to g, to b for one going to c. The rook's line runs to the
            // e-file and so covers f or d. With king e1 and rook a1 the path is b1, c1 and d1;
            // king and rook themselves never block it.
            const uint64_t path = between[king][kingEnd] | between[rook][home + 4];
            castlePath[wing][s] = path & ~square[king] & ~square[rook];
            castleMask[rook] &= uint8_t(~right);
        }
        // A king move loses both rights at once. In the standard setup with all rights the masks
        // are 0xFC on e1, 0xFE on h1 and 0xFD on a1.
        if (castlingRights & castleDefault[s]) castleMask[king] &= uint8_t(~castleDefault[s]);
    }
}

Square ChessBoard::outermostRook(Side s, int wing, Square kingSquare) const {
    const Square home = s == WHITE ? A1 : A8;
    const int step = wing == 0 ? -1 : 1;
    // From the corner towards the king: the first own rook met.
    for (int f = wing == 0 ? 7 : 0; f != fileOf(kingSquare); f += step) {
        const Square sq = home + f;
        if (pieces[sq] == ROOK && ((bitboardSide[s] >> sq) & 1)) return sq;
    }
    return -1;
}

ChessMove ChessBoard::expandMove(uint32_t compact) const {
    // Origin in bits 0-5, target in bits 6-11, promotion type in bits 12-14.
    const Square from = Square(compact & 63), to = Square((compact >> 6) & 63);
    const int promotion = int((compact >> 12) & 7);
    if (compact == 0 || !(bitboardSide[side] & square[from])) return ChessMove();
    const int piece = pieces[from];
    if (piece == KING && pieces[to] == ROOK && (bitboardSide[side] & square[to]))
        return ChessMove::make(from, to, KING, 0, 0, ChessMove::CASTLING_FLAG);
    // A pawn changing file onto an empty square can only be en passant: with enPassant 5 (the
    // e-file) and White to move, d5 to e6 captures the pawn on e5.
    if (piece == PAWN && enPassant && fileOf(to) != fileOf(from) && fileOf(to) + 1 == enPassant &&
        rankOf(to) == (side == WHITE ? 5 : 2) && !(bitboardAll & square[to]))
        return ChessMove::make(from, to, PAWN, PAWN, 0, ChessMove::ENPASSANT_FLAG);
    // An own piece on the target counts as no capture here; validMove() then refuses the move
    // because the square is occupied.
    const int captured = (bitboardSide[~side] & square[to]) ? pieces[to] : 0;
    return ChessMove::make(from, to, piece, captured, promotion);
}

bool ChessBoard::givesCheck(ChessMove move) const {
    const Side us = side;
    const Square king = kingSquare[~us];
    const Square from = move.from(), to = move.to();
    const uint64_t kingBit = square[king];
    if (move.isCastling()) {
        // The king takes its own rook: the rook ends next to the king's square.
        const Square home = rankOf(from) * 8;
        const Square rookEnd = to > from ? home + 5 : home + 3;
        const Square kingEnd = to > from ? home + 6 : home + 2;
        // Both start squares are cleared before the end squares are set, since in Chess960 they
        // may overlap.
        const uint64_t occupancy = (bitboardAll ^ square[from] ^ square[to]) | square[rookEnd] | square[kingEnd];
        if (rookAttacks(rookEnd, occupancy) & kingBit) return true;
        // The bitboards still show the castling rook on its old square, where it must not count as
        // a checker.
        const uint64_t others = ~square[to];
        return (bishopAttacks(king, occupancy) & (bitboardPiece[us][BISHOP] | bitboardPiece[us][QUEEN])) ||
               (rookAttacks(king, occupancy) & (bitboardPiece[us][ROOK] | bitboardPiece[us][QUEEN]) & others);
    }
    uint64_t occupancy = (bitboardAll ^ square[from]) | square[to];
    // The captured pawn stands behind the target, and its leaving can open a line as well.
    if (move.isEnPassant()) occupancy ^= square[to + Velmor::enpassantOffset[us]];
    // Directly, by the piece on its new square.
    switch (move.promotion() ? move.promotion() : move.piece()) {
        case PAWN:
            if (pawnAttack[us][to] & kingBit) return true;
            break;
        case KNIGHT:
            if (knightAttack[to] & kingBit) return true;
            break;
        case BISHOP:
            if (bishopAttacks(to, occupancy) & kingBit) return true;
            break;
        case ROOK:
            if (rookAttacks(to, occupancy) & kingBit) return true;
            break;
        case QUEEN:
            if ((bishopAttacks(to, occupancy) | rookAttacks(to, occupancy)) & kingBit) return true;
            break;
        default:
            break;
    }
    // By a slider the move uncovers (the moving piece itself is not one of them).
    const uint64_t own = ~square[from];
    const uint64_t diagonal = (bitboardPiece[us][BISHOP] | bitboardPiece[us][QUEEN]) & own;
    const uint64_t orthogonal = (bitboardPiece[us][ROOK] | bitboardPiece[us][QUEEN]) & own;
    return (bishopAttacks(king, occupancy) & diagonal) || (rookAttacks(king, occupancy) & orthogonal);
}

// Tests an arbitrary move value for pseudo-legality. Apart from the squares a castling king
// crosses, it does not ask whether the own king ends up attacked; leftKingAttacked() answers that
// once the move is made.
bool ChessBoard::validMove(ChessMove move) const {
    const uint32_t data = move.data;
    if (data == 0 || (data >> 23) != 0) return false;
    const Square from = move.from(), to = move.to();
    const int type = move.piece(), captured = move.captured(), promotion = move.promotion();
    const Side s = side, o = ~side;
    if (type < PAWN || type > KING || captured > QUEEN) return false;
    if (!(bitboardPiece[s][type] & square[from])) return false;
    if (move.isCastling() && (type != KING || captured)) return false;
    if (move.isEnPassant() && (type != PAWN || captured != PAWN)) return false;
    if (promotion && (type != PAWN || promotion < KNIGHT || promotion > QUEEN)) return false;

    // Target square.
    if (!move.isCastling()) {
        // En passant names a captured pawn, yet its target square must be empty like that of a
        // quiet move.
        if (!captured || move.isEnPassant()) {
            if (bitboardAll & square[to]) return false;
        } else if (!(bitboardPiece[o][captured] & square[to])) {
            return false;
        }
    }

    switch (type) {
        case PAWN: {
            const int forward = s == WHITE ? 8 : -8;
            const bool lastRank = rankOf(to) == (s == WHITE ? 7 : 0);
            if (lastRank != (promotion != 0)) return false;
            if (move.isEnPassant()) {
                return (pawnAttack[s][from] & square[to]) && fileOf(to) + 1 == enPassant &&
                       rankOf(to) == (s == WHITE ? 5 : 2) &&
                       (bitboardPiece[o][PAWN] & square[to + Velmor::enpassantOffset[s]]);
            }
            if (captured) return (pawnAttack[s][from] & square[to]) != 0;
            // The target is known to be empty from the test above, so a double step has only the
            // skipped square left to check.
            if (to == from + forward) return true;
            return to == from + 2 * forward && rankOf(from) == (s == WHITE ? 1 : 6) &&
                   !(bitboardAll & square[from + forward]);
        }
        case KNIGHT:
            return (knightAttack[from] & square[to]) != 0;
        case BISHOP:
            return (bishopAttacks(from, bitboardAll) & square[to]) != 0;
        case ROOK:
            return (rookAttacks(from, bitboardAll) & square[to]) != 0;
        case QUEEN:
            return (queenAttacks(from, bitboardAll) & square[to]) != 0;
        default:
            break;
    }

    // King.
    if (!move.isCastling()) return (kingAttack[from] & square[to]) != 0;
    if (from != castleKingSquare[s]) return false;
    for (int wing = 0; wing < 2; wing++) {
        if (to != castleRookSquare[wing][s]) continue;
        // 5 holds the king-side bits of both sides and 10 the queen-side bits: for Black's queen
        // side 12 & 10 gives 8.
        const int right = castleDefault[s] & (wing == 0 ? 5 : 10);
        if (!(castlingRights & right)) continue;
        if (!(bitboardPiece[s][ROOK] & square[to])) return false;
        if (castlePath[wing][s] & bitboardAll) return false;
        const Square home = s == WHITE ? A1 : A8;
        const Square kingTo = home + (wing == 0 ? 6 : 2);
        const int step = kingTo >= from ? 1 : -1;
        // Start and goal are both tested, so e1 to g1 asks about e1, f1 and g1, and castling out
        // of check is refused. A king already on its goal square is tested once.
        for (Square sq = from;; sq += step) {
            if (isAttacked(sq, o)) return false;
            if (sq == kingTo) break;
        }
        return true;
    }
    return false;
}

bool ChessBoard::enPassantCaptureLegal() const {
    if (!enPassant) return false;
    const Side us = side;
    const Square target = makeSquare(enPassant - 1, us == WHITE ? 5 : 2);
    // The pawns that attack the target square are those a pawn of the other
    // side on it would attack.
    for (uint64_t takers = pawnAttack[~us][target] & bitboardPiece[us][PAWN]; takers; takers &= takers - 1) {
        // The capture is tried on a copy because it takes two pawns off one rank. With king a5,
        // pawns b5 and c5 and an enemy rook h5, neither pawn is a lone blocker, so pinnedPieces()
        // would not report the danger.
        ChessBoard after = *this;
        ChessMoveRec rec;
        after.makeMove(ChessMove::make(lsb(takers), target, PAWN, PAWN, 0, ChessMove::ENPASSANT_FLAG), rec);
        if (!after.isAttacked(after.kingSquare[us], ~us)) return true;
    }
    return false;
}

void ChessBoard::print(std::ostream& out) const {
    const char* line = "|---|---|---|---|---|---|---|---|\n";
    out << "\n" << line;
    for (int r = 7; r >= 0; r--) {
        out << "|";
        for (int f = 0; f < 8; f++) {
            const Square sq = makeSquare(f, r);
            out << ' ' << Velmor::piecesName[pieceCodeAt(sq)] << " |";
        }
        out << "\n" << line;
    }
    out << (side == WHITE ? "White to play" : "Black to play") << "\n";
}
