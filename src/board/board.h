#pragma once

#include <cstdint>
#include <ostream>

#include "board/bitboards.h"
#include "board/move.h"
#include "board/types.h"
#include "board/zobrist.h"

namespace Velmor {

// One 4-bit count per side and piece type (pawn..queen) in the material key:
// the count of piece code c is nibble c. Kings count nothing.
inline constexpr uint64_t materialCountMask[16] = {
    0, 0x10, 0x100, 0x1000, 0x10000, 0x100000, 0, 0,
    0, 0x1000000000ULL, 0x10000000000ULL, 0x100000000000ULL, 0x1000000000000ULL, 0x10000000000000ULL, 0, 0};
// Game-phase weight of each type; all pieces together make 24.
inline constexpr int pieceGamePhase[8] = {0, 0, 1, 1, 2, 4, 0, 0};
// The two castling-right bits of each side.
inline constexpr int castleDefault[2] = {12, 3};
// Piece values of the static exchange evaluation.
inline constexpr int pieceValueSee[8] = {0, 100, 325, 325, 500, 975, 5000, 0};
// From the en-passant target to the captured pawn, by the capturing side.
inline constexpr int enpassantOffset[2] = {8, -8};

}  // namespace Velmor

// Castling-right bits.
enum : uint8_t { WHITE_KING_SIDE = 1, WHITE_QUEEN_SIDE = 2, BLACK_KING_SIDE = 4, BLACK_QUEEN_SIDE = 8 };

// What telling whether a move of the side to move checks needs, worked out
// once for all the moves of a position (ChessBoard::checkInfo).
struct ChessCheckInfo {
    // By piece type: the squares from which a piece of that type would
    // attack the enemy king.
    uint64_t checkSquares[8];
    // Own pieces that alone stand between an own slider and the enemy king.
    uint64_t discoverers;
    Square enemyKing;
};

// The position: redundant bitboards and a square-indexed piece array,
// incrementally kept keys, piece counts and game phase, and castling data
// that covers standard chess and Chess960 alike. It holds no evaluation
// weight, so a change of the evaluation's values never leaves a board
// behind. A plain value: search threads copy it.
struct ChessBoard {
    uint64_t hashKey;
    uint64_t pawnHashKey;
    uint64_t bitboardAll;
    uint64_t bitboardSide[2];
    uint64_t bitboardPiece[2][8];
    uint8_t pieces[64];
    Side side;
    int32_t gamePhase[2];  // sum of pieceGamePhase of each side's pieces
    uint64_t materialKey;  // piece counts, see materialCountMask
    int32_t kingSquare[2];
    uint8_t castlingRights;
    uint8_t enPassant;  // file + 1 of the pawn that just advanced two squares, or 0
    uint8_t fiftyMoveCounter;
    uint64_t castlePath[2][2];       // [wing][side], wing 0 = king side
    int32_t castleKingSquare[2];
    int32_t castleRookSquare[2][2];  // [wing][side]
    // Rights kept when a piece leaves or reaches a square; derived from the
    // castling squares by initCastlingRights.
    uint8_t castleMask[64];

    void clear();
    // Places a piece (the square must be empty), updating every sum but not
    // the keys; used while a position is set up.
    void addPiece(Square sq, int type, Side s);
    uint64_t createHashKey() const;
    uint64_t createPawnHashKey() const;
    // Derives the castling squares, paths and masks from the pieces and the
    // rights, dropping rights that cannot be honoured. rookFile[wing][side],
    // when given, names the file of a castling rook (-1: the outermost rook
    // of that wing, as K and Q of a FEN name it).
    void initCastlingRights(const int (*rookFile)[2] = nullptr);
    // The rook of side s on its home rank farthest from a king on kingSquare,
    // on the king side (wing 0) or the queen side (wing 1); -1 when there is
    // none. X-FEN's K and Q name this rook; any other castling rook needs
    // its file letter.
    Square outermostRook(Side s, int wing, Square kingSquare) const;

    inline void makeMove(ChessMove move, ChessMoveRec& rec);
    // The key after an ordinary move or capture, as makeMove will make it
    // (for fetching the table's entry early); other moves give the key of
    // the position as it is.
    inline uint64_t keyAfter(ChessMove move) const;
    inline void unMakeMove(ChessMove move, const ChessMoveRec& rec);
    // Passes the turn (the null move of the search): the en-passant square
    // goes and the fifty-move counter restarts; rec keeps what comes back.
    inline void makeNullMove(ChessMoveRec& rec);
    inline void unMakeNullMove(const ChessMoveRec& rec);
    inline bool isAttacked(Square sq, Side by) const;
    // Every square a piece of side by attacks.
    inline uint64_t attacksBy(Side by) const;
    // Whether the side to move's king is attacked.
    bool inCheck() const { return isAttacked(kingSquare[side], ~side); }
    // Pieces of side s that stand alone between their king and an enemy
    // slider aimed at it.
    inline uint64_t pinnedPieces(Side s) const;
    // Pieces of side owner that alone stand between king and a slider of
    // side sliders aimed at it (pinned pieces, or pieces that uncover a check).
    inline uint64_t loneBlockers(Square king, Side sliders, Side owner) const;
    // Squares from which a move of the side to move may expose its own king:
    // everything in check, otherwise the pinned pieces and the king.
    uint64_t exposingSquares(bool inCheck) const {
        return inCheck ? ~0ULL : pinnedPieces(side) | BitBoards::square[kingSquare[side]];
    }
    // After a move of side us has been made: whether it left us in check.
    // Only moves from the exposing squares and en passant can.
    bool leftKingAttacked(ChessMove move, uint64_t exposing, Side us) const {
        return ((exposing & BitBoards::square[move.from()]) || move.isEnPassant()) &&
               isAttacked(kingSquare[us], ~us);
    }

    // No pawn and at most one knight or bishop beside the kings: nobody can mate.
    bool insufficientMaterial() const {
        const uint64_t minors = bitboardPiece[0][KNIGHT] | bitboardPiece[0][BISHOP] | bitboardPiece[1][KNIGHT] |
                                bitboardPiece[1][BISHOP];
        const uint64_t others = bitboardAll ^ bitboardPiece[0][KING] ^ bitboardPiece[1][KING];
        return !(others & ~minors) && !(others & (others - 1));
    }

    bool validMove(ChessMove move) const;
    // Whether the side to move can take en passant: a pawn of it beside the
    // pawn that has just made its double step, whose capture leaves its own
    // king out of check. The board keeps the en-passant file after every
    // double step (so does its key); the FEN writes it only when this holds.
    bool enPassantCaptureLegal() const;
    // The move of this position that a compact move stands for (see
    // ChessMove::compact), or 0 when no piece of the side to move stands on
    // its origin. The result still has to pass validMove.
    ChessMove expandMove(uint32_t compact) const;
    // Whether the side to move gives check with a pseudo-legal move,
    // directly, by uncovering a slider, by castling or by en passant.
    bool givesCheck(ChessMove move) const;
    // The same from what checkInfo() found for this position: a few table
    // reads for an ordinary move (castling, en passant and promotions ask
    // the function above).
    inline ChessCheckInfo checkInfo() const;
    inline bool givesCheck(ChessMove move, const ChessCheckInfo& info) const;
    int staticExchangeEvaluation(ChessMove move) const;
    // Whether staticExchangeEvaluation(move) >= threshold, mostly decided
    // after a step or two (a castling exchanges nothing).
    bool exchangeAtLeast(ChessMove move, int threshold) const;
    void print(std::ostream& out) const;

    // Moves king and rook of a castling between their start squares and
    // their destinations (either way: the bitboard changes are symmetric).
    inline void toggleCastlingPieces(Side s, Square king, Square rook, Square& kingTo, Square& rookTo);

    int pieceCodeAt(Square sq) const {
        return pieces[sq] ? pieces[sq] + 8 * ((bitboardSide[WHITE] >> sq) & 1) : 0;
    }

private:
    // An exchange on one square under way (the two exchange evaluations).
    struct Exchange {
        uint64_t occupancy = 0, attackers = 0, diagonal = 0, orthogonal = 0;
        int gain;      // what the first move took
        int onTarget;  // the type now standing on the target
        void gatherAttackers(const ChessBoard& board, ChessMove move);
        int takeLeastValuable(const ChessBoard& board, Side turn, Square target);
    };
    Exchange startExchange(ChessMove move) const;
};

inline bool ChessBoard::isAttacked(Square sq, Side by) const {
    using namespace BitBoards;
    const uint64_t* bb = bitboardPiece[by];
    if (pawnAttack[by ^ 1][sq] & bb[PAWN]) return true;
    if (knightAttack[sq] & bb[KNIGHT]) return true;
    if (bishopAttacks(sq, bitboardAll) & (bb[BISHOP] | bb[QUEEN])) return true;
    if (rookAttacks(sq, bitboardAll) & (bb[ROOK] | bb[QUEEN])) return true;
    return (kingAttack[sq] & bb[KING]) != 0;
}

inline uint64_t ChessBoard::attacksBy(Side by) const {
    const uint64_t* p = bitboardPiece[by];
    uint64_t attacks = BitBoards::pawnAttackSet(p[PAWN], by) | BitBoards::kingAttack[kingSquare[by]];
    for (uint64_t b = p[KNIGHT]; b; b &= b - 1) attacks |= BitBoards::knightAttack[BitBoards::lsb(b)];
    for (uint64_t b = p[BISHOP] | p[QUEEN]; b; b &= b - 1)
        attacks |= BitBoards::bishopAttacks(BitBoards::lsb(b), bitboardAll);
    for (uint64_t b = p[ROOK] | p[QUEEN]; b; b &= b - 1)
        attacks |= BitBoards::rookAttacks(BitBoards::lsb(b), bitboardAll);
    return attacks;
}

inline ChessCheckInfo ChessBoard::checkInfo() const {
    using namespace BitBoards;
    ChessCheckInfo info;
    const Side us = side;
    const Square king = kingSquare[~us];
    info.enemyKing = king;
    const uint64_t diagonal = bishopAttacks(king, bitboardAll), orthogonal = rookAttacks(king, bitboardAll);
    info.checkSquares[0] = info.checkSquares[KING] = info.checkSquares[7] = 0;
    info.checkSquares[PAWN] = pawnAttack[~us][king];
    info.checkSquares[KNIGHT] = knightAttack[king];
    info.checkSquares[BISHOP] = diagonal;
    info.checkSquares[ROOK] = orthogonal;
    info.checkSquares[QUEEN] = diagonal | orthogonal;
    info.discoverers = loneBlockers(king, us, us);
    return info;
}

inline bool ChessBoard::givesCheck(ChessMove move, const ChessCheckInfo& info) const {
    using namespace BitBoards;
    if (move.data & ChessMove::SPECIAL_MASK) return givesCheck(move);
    const Square from = move.from(), to = move.to();
    if (info.checkSquares[move.piece()] & square[to]) return true;
    // A discoverer uncovers its slider unless it stays on the line to the king.
    return (info.discoverers & square[from]) && !(between[info.enemyKing][from] & square[to]) &&
           !(between[info.enemyKing][to] & square[from]);
}

inline uint64_t ChessBoard::loneBlockers(Square king, Side sliders, Side owner) const {
    using namespace BitBoards;
    const uint64_t* slider = bitboardPiece[sliders];
    uint64_t snipers = (rookAttacks(king, 0) & (slider[ROOK] | slider[QUEEN])) |
                       (bishopAttacks(king, 0) & (slider[BISHOP] | slider[QUEEN]));
    uint64_t found = 0;
    while (snipers) {
        const uint64_t blockers = between[king][popLsb(snipers)] & bitboardAll;
        if (blockers && !(blockers & (blockers - 1))) found |= blockers & bitboardSide[owner];
    }
    return found;
}

inline uint64_t ChessBoard::pinnedPieces(Side s) const {
    return loneBlockers(kingSquare[s], ~s, s);
}

inline void ChessBoard::toggleCastlingPieces(Side s, Square king, Square rook, Square& kingTo, Square& rookTo) {
    // King side when the rook stands right of the king: king to g, rook to f;
    // queen side: king to c, rook to d.
    const Square home = s == WHITE ? A1 : A8;
    const bool kingSide = king < rook;
    kingTo = home + (kingSide ? 6 : 2);
    rookTo = home + (kingSide ? 5 : 3);
    const uint64_t kingBits = BitBoards::square[king] ^ BitBoards::square[kingTo];
    const uint64_t rookBits = BitBoards::square[rook] ^ BitBoards::square[rookTo];
    bitboardAll ^= kingBits ^ rookBits;
    bitboardSide[s] ^= kingBits ^ rookBits;
    bitboardPiece[s][KING] ^= kingBits;
    bitboardPiece[s][ROOK] ^= rookBits;
}

inline void ChessBoard::makeMove(ChessMove move, ChessMoveRec& rec) {
    using namespace Velmor;
    rec.hashKey = hashKey;
    rec.pawnHashKey = pawnHashKey;
    rec.castlingRights = castlingRights;
    rec.enPassant = enPassant;
    rec.fiftyMoveCounter = fiftyMoveCounter;

    const Side s = side, o = ~side;
    const Square from = move.from();
    const Square to = move.to();
    const int type = move.piece();
    const int captured = move.captured();
    const int code = type + 8 * s;
    const uint64_t fromBit = BitBoards::square[from];
    const uint64_t toBit = BitBoards::square[to];
    uint64_t key = hashKey ^ Zobrist::side ^ Zobrist::enpassant[enPassant];

    fiftyMoveCounter = (type == PAWN || captured) ? 0 : uint8_t(fiftyMoveCounter + 1);
    enPassant = 0;

    if (!(move.data & ChessMove::SPECIAL_MASK)) {
        // Ordinary move or capture: the piece goes from one square to the other.
        const uint64_t fromTo = fromBit | toBit;
        bitboardSide[s] ^= fromTo;
        bitboardPiece[s][type] ^= fromTo;
        pieces[from] = 0;
        pieces[to] = uint8_t(type);
        key ^= Zobrist::piece[code][from] ^ Zobrist::piece[code][to];
        if (captured) {
            const int capturedCode = captured + 8 * o;
            bitboardAll ^= fromBit;
            bitboardSide[o] ^= toBit;
            bitboardPiece[o][captured] ^= toBit;
            materialKey -= materialCountMask[capturedCode];
            gamePhase[o] -= pieceGamePhase[captured];
            key ^= Zobrist::piece[capturedCode][to];
            if (captured == PAWN) pawnHashKey ^= Zobrist::piece[capturedCode][to];
        } else {
            bitboardAll ^= fromTo;
        }
        if (type == PAWN) {
            pawnHashKey ^= Zobrist::piece[code][from] ^ Zobrist::piece[code][to];
            if ((from ^ to) == 16) {
                enPassant = uint8_t(fileOf(to) + 1);
                key ^= Zobrist::enpassant[enPassant];
            }
        } else if (type == KING) {
            kingSquare[s] = to;
        }
    } else if (move.isCastling()) {
        // The king takes its own rook. The rook moves after the king has left
        // and before it lands, so Chess960 squares shared by king and rook
        // come out right.
        Square kingTo, rookTo;
        toggleCastlingPieces(s, from, to, kingTo, rookTo);
        pieces[from] = 0;
        pieces[to] = 0;
        pieces[rookTo] = ROOK;
        pieces[kingTo] = KING;
        kingSquare[s] = kingTo;
        key ^= Zobrist::piece[code][from] ^ Zobrist::piece[code][kingTo] ^ Zobrist::piece[ROOK + 8 * s][to] ^
               Zobrist::piece[ROOK + 8 * s][rookTo];
    } else {
        // Promotion (with or without capture) or en passant: pawn moves.
        const int placed = move.promotion() ? move.promotion() : PAWN;
        if (captured) {
            const Square cs = move.isEnPassant() ? to + enpassantOffset[s] : to;
            const uint64_t capBit = BitBoards::square[cs];
            const int capturedCode = captured + 8 * o;
            bitboardAll ^= capBit;
            bitboardSide[o] ^= capBit;
            bitboardPiece[o][captured] ^= capBit;
            pieces[cs] = 0;
            materialKey -= materialCountMask[capturedCode];
            gamePhase[o] -= pieceGamePhase[captured];
            key ^= Zobrist::piece[capturedCode][cs];
            if (captured == PAWN) pawnHashKey ^= Zobrist::piece[capturedCode][cs];
        }
        bitboardAll ^= fromBit | toBit;
        bitboardSide[s] ^= fromBit | toBit;
        bitboardPiece[s][PAWN] ^= fromBit;
        bitboardPiece[s][placed] ^= toBit;
        pieces[from] = 0;
        pieces[to] = uint8_t(placed);
        key ^= Zobrist::piece[code][from] ^ Zobrist::piece[placed + 8 * s][to];
        pawnHashKey ^= Zobrist::piece[code][from];
        if (placed == PAWN) {
            pawnHashKey ^= Zobrist::piece[code][to];
        } else {
            materialKey += materialCountMask[placed + 8 * s] - materialCountMask[code];
            gamePhase[s] += pieceGamePhase[placed];
        }
    }

    // Castling rights lost by a king or rook leaving or a rook being taken.
    if (castlingRights) {
        const uint8_t rights = castlingRights & castleMask[from] & castleMask[to];
        key ^= Zobrist::castling[castlingRights] ^ Zobrist::castling[rights];
        castlingRights = rights;
    }

    side = o;
    hashKey = key;
}

inline uint64_t ChessBoard::keyAfter(ChessMove move) const {
    if (move.data & ChessMove::SPECIAL_MASK) return hashKey;
    const Square from = move.from(), to = move.to();
    const int code = move.piece() + 8 * side;
    uint64_t key = hashKey ^ Zobrist::side ^ Zobrist::enpassant[enPassant] ^ Zobrist::piece[code][from] ^
                   Zobrist::piece[code][to];
    if (move.captured()) key ^= Zobrist::piece[move.captured() + 8 * ~side][to];
    if (move.piece() == PAWN && (from ^ to) == 16) key ^= Zobrist::enpassant[fileOf(to) + 1];
    if (castlingRights) {
        const uint8_t rights = castlingRights & castleMask[from] & castleMask[to];
        key ^= Zobrist::castling[castlingRights] ^ Zobrist::castling[rights];
    }
    return key;
}

inline void ChessBoard::unMakeMove(ChessMove move, const ChessMoveRec& rec) {
    using namespace Velmor;
    const Side s = ~side, o = side;
    side = s;
    const Square from = move.from();
    const Square to = move.to();
    const int type = move.piece();
    const int captured = move.captured();
    const uint64_t fromBit = BitBoards::square[from];
    const uint64_t toBit = BitBoards::square[to];

    if (!(move.data & ChessMove::SPECIAL_MASK)) {
        const uint64_t fromTo = fromBit | toBit;
        bitboardSide[s] ^= fromTo;
        bitboardPiece[s][type] ^= fromTo;
        pieces[from] = uint8_t(type);
        pieces[to] = uint8_t(captured);
        if (captured) {
            bitboardAll ^= fromBit;
            bitboardSide[o] ^= toBit;
            bitboardPiece[o][captured] ^= toBit;
            materialKey += materialCountMask[captured + 8 * o];
            gamePhase[o] += pieceGamePhase[captured];
        } else {
            bitboardAll ^= fromTo;
        }
        if (type == KING) kingSquare[s] = from;
    } else if (move.isCastling()) {
        Square kingTo, rookTo;
        toggleCastlingPieces(s, from, to, kingTo, rookTo);
        pieces[kingTo] = 0;
        pieces[rookTo] = 0;
        pieces[to] = ROOK;
        pieces[from] = KING;
        kingSquare[s] = from;
    } else {
        const int placed = move.promotion() ? move.promotion() : PAWN;
        bitboardAll ^= fromBit | toBit;
        bitboardSide[s] ^= fromBit | toBit;
        bitboardPiece[s][PAWN] ^= fromBit;
        bitboardPiece[s][placed] ^= toBit;
        pieces[to] = 0;
        pieces[from] = PAWN;
        if (placed != PAWN) {
            materialKey -= materialCountMask[placed + 8 * s] - materialCountMask[PAWN + 8 * s];
            gamePhase[s] -= pieceGamePhase[placed];
        }
        if (captured) {
            const Square cs = move.isEnPassant() ? to + enpassantOffset[s] : to;
            const uint64_t capBit = BitBoards::square[cs];
            const int capturedCode = captured + 8 * o;
            bitboardAll ^= capBit;
            bitboardSide[o] ^= capBit;
            bitboardPiece[o][captured] ^= capBit;
            pieces[cs] = uint8_t(captured);
            materialKey += materialCountMask[capturedCode];
            gamePhase[o] += pieceGamePhase[captured];
        }
    }

    hashKey = rec.hashKey;
    pawnHashKey = rec.pawnHashKey;
    castlingRights = rec.castlingRights;
    enPassant = rec.enPassant;
    fiftyMoveCounter = rec.fiftyMoveCounter;
}

inline void ChessBoard::makeNullMove(ChessMoveRec& rec) {
    rec.hashKey = hashKey;
    rec.pawnHashKey = pawnHashKey;
    rec.castlingRights = castlingRights;
    rec.enPassant = enPassant;
    rec.fiftyMoveCounter = fiftyMoveCounter;
    fiftyMoveCounter = 0;
    hashKey ^= Zobrist::enpassant[enPassant] ^ Zobrist::side;
    enPassant = 0;
    side = ~side;
}

inline void ChessBoard::unMakeNullMove(const ChessMoveRec& rec) {
    side = ~side;
    hashKey = rec.hashKey;
    enPassant = rec.enPassant;
    fiftyMoveCounter = rec.fiftyMoveCounter;
}
