#pragma once

#include <cstdint>
#include <ostream>

#include "board/bitboards.h"
#include "board/move.h"
#include "board/types.h"
#include "board/zobrist.h"
#include "eval/piece_values.h"

namespace Velmor {

// One 4-bit count per side and piece type (pawn..queen); kings count nothing.
inline constexpr uint64_t material_count_mask[16] = {
    0, 0x10, 0x100, 0x1000, 0x10000, 0x100000, 0, 0,
    0, 0x1000000000ULL, 0x10000000000ULL, 0x100000000000ULL, 0x1000000000000ULL, 0x10000000000000ULL, 0, 0};
// The two castling-right bits of each side.
inline constexpr int castle_default[2] = {12, 3};
// Piece values of the static exchange evaluation.
inline constexpr int piece_value_see[8] = {0, 100, 325, 325, 500, 975, 5000, 0};
// From the en-passant target to the captured pawn, by the capturing side.
inline constexpr int enpassant_offset[2] = {8, -8};

}  // namespace Velmor

// Castling-right bits.
enum : uint8_t { WHITE_KING_SIDE = 1, WHITE_QUEEN_SIDE = 2, BLACK_KING_SIDE = 4, BLACK_QUEEN_SIDE = 8 };

// The position: redundant bitboards and a square-indexed piece array,
// incrementally kept keys and material sums, and castling data that covers
// standard chess and Chess960 alike. A plain value: search threads copy it.
struct ChessBoard {
    uint64_t hashKey;
    uint64_t pawnHashKey;
    uint64_t bitboardAll;
    uint64_t bitboardSide[2];
    uint64_t bitboardPiece[2][8];
    uint8_t pieces[64];
    int32_t materialValue[2];
    Side side;
    int32_t gamePhase[2];
    uint64_t materialKey;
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
    // when given, names the file of a castling rook (-1: nearest to the king).
    void initCastlingRights(const int (*rookFile)[2] = nullptr);

    inline void makeMove(ChessMove move, ChessMoveRec& rec);
    inline void unMakeMove(ChessMove move, const ChessMoveRec& rec);
    inline bool isAttacked(Square sq, Side by) const;
    // Whether the side to move's king is attacked.
    bool inCheck() const { return isAttacked(kingSquare[side], ~side); }

    bool validMove(ChessMove move) const;
    int staticExchangeEvaluation(ChessMove move) const;
    void print(std::ostream& out) const;

    int pieceCodeAt(Square sq) const {
        return pieces[sq] ? pieces[sq] + 8 * ((bitboardSide[WHITE] >> sq) & 1) : 0;
    }
};

inline bool ChessBoard::isAttacked(Square sq, Side by) const {
    using namespace BitBoards;
    const uint64_t* bb = bitboardPiece[by];
    if (pawn_attack[by ^ 1][sq] & bb[PAWN]) return true;
    if (knight_attack[sq] & bb[KNIGHT]) return true;
    if (bishopAttacks(sq, bitboardAll) & (bb[BISHOP] | bb[QUEEN])) return true;
    if (rookAttacks(sq, bitboardAll) & (bb[ROOK] | bb[QUEEN])) return true;
    return (king_attack[sq] & bb[KING]) != 0;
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
    Square to = move.to();
    const int type = move.piece();
    const int captured = move.captured();
    uint64_t key = hashKey ^ Zobrist::side ^ Zobrist::piece[type + 8 * s][from];

    fiftyMoveCounter = (type == PAWN || captured) ? 0 : uint8_t(fiftyMoveCounter + 1);

    // Lift the moving piece.
    const uint64_t fromBit = BitBoards::square[from];
    bitboardAll ^= fromBit;
    bitboardSide[s] ^= fromBit;
    bitboardPiece[s][type] ^= fromBit;
    pieces[from] = 0;

    // Take the captured piece off (behind the target for en passant).
    if (captured) {
        const Square cs = move.isEnPassant() ? to + enpassant_offset[s] : to;
        const uint64_t capBit = BitBoards::square[cs];
        const int code = captured + 8 * o;
        bitboardAll ^= capBit;
        bitboardSide[o] ^= capBit;
        bitboardPiece[o][captured] ^= capBit;
        pieces[cs] = 0;
        materialKey -= material_count_mask[code];
        materialValue[o] -= pieces_value[captured];
        gamePhase[o] -= piece_game_phase[captured];
        key ^= Zobrist::piece[code][cs];
        if (captured == PAWN) pawnHashKey ^= Zobrist::piece[code][cs];
    }

    int placed = type;
    if (type == KING) {
        if (move.isCastling()) {
            // The rook moves after the king has left and before it lands, so
            // Chess960 squares shared by king and rook come out right.
            const Square rookFrom = to;
            const Square home = s == WHITE ? A1 : A8;
            const bool kingSide = from < rookFrom;
            to = home + (kingSide ? 6 : 2);
            const Square rookTo = home + (kingSide ? 5 : 3);
            const uint64_t rookBits = BitBoards::square[rookFrom] ^ BitBoards::square[rookTo];
            bitboardAll ^= rookBits;
            bitboardSide[s] ^= rookBits;
            bitboardPiece[s][ROOK] ^= rookBits;
            pieces[rookFrom] = 0;
            pieces[rookTo] = ROOK;
            key ^= Zobrist::piece[ROOK + 8 * s][rookFrom] ^ Zobrist::piece[ROOK + 8 * s][rookTo];
        }
        kingSquare[s] = to;
    } else if (move.promotion()) {
        placed = move.promotion();
        materialKey += material_count_mask[placed + 8 * s] - material_count_mask[PAWN + 8 * s];
        materialValue[s] += pieces_value[placed] - pieces_value[PAWN];
        gamePhase[s] += piece_game_phase[placed];
    }

    // Put the piece down.
    const uint64_t toBit = BitBoards::square[to];
    bitboardAll ^= toBit;
    bitboardSide[s] ^= toBit;
    bitboardPiece[s][placed] ^= toBit;
    pieces[to] = uint8_t(placed);
    key ^= Zobrist::piece[placed + 8 * s][to];

    // En passant, pawn key.
    const uint8_t oldEnPassant = enPassant;
    enPassant = 0;
    if (type == PAWN) {
        if ((from ^ to) == 16) enPassant = uint8_t(fileOf(to) + 1);
        pawnHashKey ^= Zobrist::piece[PAWN + 8 * s][from];
        if (placed == PAWN) pawnHashKey ^= Zobrist::piece[PAWN + 8 * s][to];
    }
    key ^= Zobrist::enpassant[oldEnPassant] ^ Zobrist::enpassant[enPassant];

    // Castling rights lost by a king or rook leaving or a rook being taken.
    if (castlingRights) {
        const uint8_t rights = castlingRights & castleMask[from] & castleMask[move.to()];
        key ^= Zobrist::castling[castlingRights] ^ Zobrist::castling[rights];
        castlingRights = rights;
    }

    side = o;
    hashKey = key;
}

inline void ChessBoard::unMakeMove(ChessMove move, const ChessMoveRec& rec) {
    using namespace Velmor;
    const Side s = ~side, o = side;
    side = s;
    const Square from = move.from();
    Square to = move.to();
    const int type = move.piece();
    const int captured = move.captured();

    int placed = type;
    if (type == KING) {
        if (move.isCastling()) {
            const Square rookFrom = to;
            const Square home = s == WHITE ? A1 : A8;
            const bool kingSide = from < rookFrom;
            to = home + (kingSide ? 6 : 2);
            const Square rookTo = home + (kingSide ? 5 : 3);
            // Lift the king first so that the rook can go back to a shared square.
            const uint64_t kingBit = BitBoards::square[to];
            bitboardAll ^= kingBit;
            bitboardSide[s] ^= kingBit;
            bitboardPiece[s][KING] ^= kingBit;
            pieces[to] = 0;
            const uint64_t rookBits = BitBoards::square[rookFrom] ^ BitBoards::square[rookTo];
            bitboardAll ^= rookBits;
            bitboardSide[s] ^= rookBits;
            bitboardPiece[s][ROOK] ^= rookBits;
            pieces[rookTo] = 0;
            pieces[rookFrom] = ROOK;
            const uint64_t fromBit = BitBoards::square[from];
            bitboardAll ^= fromBit;
            bitboardSide[s] ^= fromBit;
            bitboardPiece[s][KING] ^= fromBit;
            pieces[from] = KING;
            kingSquare[s] = from;
            hashKey = rec.hashKey;
            pawnHashKey = rec.pawnHashKey;
            castlingRights = rec.castlingRights;
            enPassant = rec.enPassant;
            fiftyMoveCounter = rec.fiftyMoveCounter;
            return;
        }
        kingSquare[s] = from;
    } else if (move.promotion()) {
        placed = move.promotion();
        materialKey -= material_count_mask[placed + 8 * s] - material_count_mask[PAWN + 8 * s];
        materialValue[s] -= pieces_value[placed] - pieces_value[PAWN];
        gamePhase[s] -= piece_game_phase[placed];
    }

    const uint64_t toBit = BitBoards::square[to];
    const uint64_t fromBit = BitBoards::square[from];
    bitboardAll ^= toBit | fromBit;
    bitboardSide[s] ^= toBit | fromBit;
    bitboardPiece[s][placed] ^= toBit;
    bitboardPiece[s][type] ^= fromBit;
    pieces[to] = 0;
    pieces[from] = uint8_t(type);

    if (captured) {
        const Square cs = move.isEnPassant() ? to + enpassant_offset[s] : to;
        const uint64_t capBit = BitBoards::square[cs];
        const int code = captured + 8 * o;
        bitboardAll ^= capBit;
        bitboardSide[o] ^= capBit;
        bitboardPiece[o][captured] ^= capBit;
        pieces[cs] = uint8_t(captured);
        materialKey += material_count_mask[code];
        materialValue[o] += pieces_value[captured];
        gamePhase[o] += piece_game_phase[captured];
    }

    hashKey = rec.hashKey;
    pawnHashKey = rec.pawnHashKey;
    castlingRights = rec.castlingRights;
    enPassant = rec.enPassant;
    fiftyMoveCounter = rec.fiftyMoveCounter;
}
