/*
 * Turns bitboards into lists of moves for the side to move. The public functions choose the side
 * once and pass on to templates, where directions and ranks are constants. Generators append at
 * list.end and return how many moves they added; generateLegalMoves alone starts the list afresh.
 * Captures and quiet moves do not overlap, and promotions of every kind belong to the captures.
 * Apart from king steps out of check, moves may leave the own king attacked, so legality is
 * settled by making the move and testing the king.
 */
#include "movegen/movegen.h"

using namespace BitBoards;

namespace MoveGen {

namespace {

// Side-relative geometry.
template <Side S>
struct PawnGeometry {
    static constexpr int forward = S == WHITE ? 8 : -8;
    static constexpr int diag7 = S == WHITE ? 7 : -7;  // towards file a for White, h for Black
    static constexpr int diag9 = S == WHITE ? 9 : -9;
    // Pawns here promote with their next step, so the ordinary pawn generators leave them out and
    // the promotion generators take nothing else.
    static constexpr uint64_t rank7 = S == WHITE ? 0x00FF000000000000ULL : 0x000000000000FF00ULL;
    // Where a pawn lands after one step from its starting rank; from there alone a second step is
    // allowed.
    static constexpr uint64_t rank3 = S == WHITE ? 0x0000000000FF0000ULL : 0x0000FF0000000000ULL;
    static constexpr uint64_t promotionRank = S == WHITE ? 0xFF00000000000000ULL : 0x00000000000000FFULL;
    // Pawns that may capture along diag7 / diag9 without leaving the board.
    static constexpr uint64_t canDiag7 = S == WHITE ? ~file[0] : ~file[7];
    // Without the mask a White pawn on h2 (15) would capture on 15 + 9 = 24, which is a4 on the
    // far side of the board.
    static constexpr uint64_t canDiag9 = S == WHITE ? ~file[7] : ~file[0];

    // A shift by a negative count is undefined in C++, so Black's negative steps become right
    // shifts.
    static constexpr uint64_t shift(uint64_t b, int by) { return by > 0 ? b << by : b >> -by; }
};

inline void add(ChessMoveSortList& list, Square from, Square to, int piece, int captured, int promotion = 0,
                uint32_t flags = 0) {
    // Sets just the move; the entry's other contents stay as they were.
    list.entries[list.end++].move = ChessMove::make(from, to, piece, captured, promotion, flags);
}

// The four promotions of one pawn move in generation order.
template <Promotions GenPromotion>
inline void addPromotions(ChessMoveSortList& list, Square from, Square to, int captured) {
    add(list, from, to, PAWN, captured, QUEEN);
    // GenPromotion is a template argument, so the test costs nothing at run time.
    if (GenPromotion == Promotions::All) {
        add(list, from, to, PAWN, captured, ROOK);
        add(list, from, to, PAWN, captured, KNIGHT);
        add(list, from, to, PAWN, captured, BISHOP);
    }
}

// targets must not contain own pieces, because the attack sets include the first blocker of either
// colour. The callers pass enemy squares, empty squares, or check-evasion squares with the own
// side masked out.
template <int Piece>
inline void addPieceMoves(const ChessBoard& b, ChessMoveSortList& list, uint64_t pieces, uint64_t targets) {
    while (pieces) {
        const Square from = popLsb(pieces);
        uint64_t attacks = Piece == KNIGHT   ? knightAttack[from]
                           : Piece == BISHOP ? bishopAttacks(from, b.bitboardAll)
                           : Piece == ROOK   ? rookAttacks(from, b.bitboardAll)
                                             : queenAttacks(from, b.bitboardAll);
        attacks &= targets;
        while (attacks) {
            const Square to = popLsb(attacks);
            add(list, from, to, Piece, b.pieces[to]);
        }
    }
}

// Moves of a bitboard of pawn targets shifted by `by` from their origin.
inline void addPawnSet(const ChessBoard& b, ChessMoveSortList& list, uint64_t targets, int by) {
    // The origin is recovered from the target, so the whole set must come from one single shift.
    // White's target 28 with by = 8 gives 20; Black's target 36 with by = -8 gives 44.
    while (targets) {
        const Square to = popLsb(targets);
        add(list, to - by, to, PAWN, b.pieces[to]);
    }
}

template <Promotions GenPromotion>
inline void addPromotionSet(const ChessBoard& b, ChessMoveSortList& list, uint64_t targets, int by) {
    while (targets) {
        const Square to = popLsb(targets);
        addPromotions<GenPromotion>(list, to - by, to, b.pieces[to]);
    }
}

// Whether the opponent of `us` attacks sq, given an occupancy.
inline bool attackedWith(const ChessBoard& b, Square sq, Side us, uint64_t occupancy) {
    const Side them = ~us;
    const uint64_t* bb = b.bitboardPiece[them];
    // Asked in reverse: the squares from which an enemy pawn attacks sq are those a pawn of us
    // would attack from sq.
    if (pawnAttack[us][sq] & bb[PAWN]) return true;
    if (knightAttack[sq] & bb[KNIGHT]) return true;
    if (bishopAttacks(sq, occupancy) & (bb[BISHOP] | bb[QUEEN])) return true;
    if (rookAttacks(sq, occupancy) & (bb[ROOK] | bb[QUEEN])) return true;
    return (kingAttack[sq] & bb[KING]) != 0;
}

template <Side S, Promotions GenPromotion>
int generateCapturesFor(const ChessBoard& b, ChessMoveSortList& list) {
    using G = PawnGeometry<S>;
    const int start = list.end;
    const uint64_t enemies = b.bitboardSide[~S];
    generateMovesPieces<S>(b, list, enemies);
    const Square king = b.kingSquare[S];
    // Captures of protected pieces are included; the king's safety is not tested here.
    for (uint64_t t = kingAttack[king] & enemies; t;) {
        const Square to = popLsb(t);
        add(list, king, to, KING, b.pieces[to]);
    }
    generateCapturesPawn<S>(b, list, enemies);
    generateCapturesPromotions<S, GenPromotion>(b, list, enemies);
    // Promotions by a plain push are generated with the captures, and generateMovesPawn skips
    // them, so neither list repeats or loses them.
    const uint64_t pushes = G::shift(b.bitboardPiece[S][PAWN] & G::rank7, G::forward) & ~b.bitboardAll;
    addPromotionSet<GenPromotion>(b, list, pushes, G::forward);
    return list.end - start;
}

template <Side S, Promotions GenPromotion>
int generateEvasionsFor(const ChessBoard& b, ChessMoveSortList& list) {
    using G = PawnGeometry<S>;
    const int start = list.end;
    const Side them = ~S;
    const Square king = b.kingSquare[S];

    // King steps; sliders see through the king's own square.
    const uint64_t occupancy = b.bitboardAll ^ square[king];
    // With a White king on e4 and a rook on e8, e3 looks shielded while the king still counts as a
    // blocker; with the king lifted off it is seen as attacked.
    for (uint64_t t = kingAttack[king] & ~b.bitboardSide[S]; t;) {
        const Square to = popLsb(t);
        if (!attackedWith(b, to, S, occupancy)) add(list, king, to, KING, b.pieces[to]);
    }

    const uint64_t* bb = b.bitboardPiece[them];
    // The same reverse lookup from the king's square, this time with the real occupancy, because
    // the checks exist with the king in place.
    const uint64_t checkers = (pawnAttack[S][king] & bb[PAWN]) | (knightAttack[king] & bb[KNIGHT]) |
                              (bishopAttacks(king, b.bitboardAll) & (bb[BISHOP] | bb[QUEEN])) |
                              (rookAttacks(king, b.bitboardAll) & (bb[ROOK] | bb[QUEEN]));
    // Against two checkers no single capture or block helps, so the king steps are all there is.
    // With no checker the function would stop here as well, so it must be called only in check.
    if (popCount(checkers) != 1) return list.end - start;

    const Square checker = lsb(checkers);
    // Landing on one of these squares interrupts a slider's line.
    const uint64_t block = between[king][checker];
    // For pieces, taking the checker and blocking are one set. Pawns need them apart, since they
    // capture and push in different directions.
    const uint64_t destinations = (checkers | block) & ~b.bitboardSide[S];
    generateMovesPieces<S>(b, list, destinations);
    generateCapturesPawn<S>(b, list, checkers);
    generateCapturesPromotions<S, GenPromotion>(b, list, checkers);
    generateMovesPawn<S>(b, list, block);
    // A push can resolve the check only by blocking; captures that promote were handled above.
    const uint64_t pushes =
        G::shift(b.bitboardPiece[S][PAWN] & G::rank7, G::forward) & ~b.bitboardAll & block & G::promotionRank;
    addPromotionSet<GenPromotion>(b, list, pushes, G::forward);
    return list.end - start;
}

// S must be the side to move. Plays the moves on a copy, so the caller's board stays unchanged.
template <Side S>
int countLegalFor(const ChessBoard& board) {
    ChessMoveSortList list;
    ChessBoard b = board;
    generateAllMoves(b, list, b.isAttacked(b.kingSquare[S], ~S));
    int legal = 0;
    for (int i = 0; i < list.end; i++) {
        ChessMoveRec rec;
        const ChessMove m = list.entries[i].move;
        b.makeMove(m, rec);
        // Tested after the move, when the king's square may be new; a king left attacked means the
        // move was not legal.
        if (!b.isAttacked(b.kingSquare[S], ~S)) legal++;
        b.unMakeMove(m, rec);
    }
    return legal;
}

}  // namespace

// Also called with differing targets by the capture, evasion and quiet generators, so the meaning
// of the moves depends on that mask alone.
template <Side S>
int generateMovesPieces(const ChessBoard& b, ChessMoveSortList& list, uint64_t targets) {
    const int start = list.end;
    const uint64_t* own = b.bitboardPiece[S];
    addPieceMoves<KNIGHT>(b, list, own[KNIGHT], targets);
    addPieceMoves<BISHOP>(b, list, own[BISHOP], targets);
    addPieceMoves<ROOK>(b, list, own[ROOK], targets);
    addPieceMoves<QUEEN>(b, list, own[QUEEN], targets);
    return list.end - start;
}

template <Side S>
int generateCapturesPawn(const ChessBoard& b, ChessMoveSortList& list, uint64_t targets) {
    using G = PawnGeometry<S>;
    const int start = list.end;
    const uint64_t pawns = b.bitboardPiece[S][PAWN] & ~G::rank7;
    const uint64_t enemies = b.bitboardSide[~S] & targets;
    addPawnSet(b, list, G::shift(pawns & G::canDiag7, G::diag7) & enemies, G::diag7);
    addPawnSet(b, list, G::shift(pawns & G::canDiag9, G::diag9) & enemies, G::diag9);
    // The field holds the file plus one, zero meaning no en passant. The value 4 with White to
    // move gives file 3 on rank index 5, which is d6.
    if (b.enPassant) {
        const Square target = makeSquare(b.enPassant - 1, S == WHITE ? 5 : 2);
        const Square victim = target + Velmor::enpassantOffset[S];
        // Tests the victim's square, not the empty target: in check the targets are just the
        // checker, and a pawn that has advanced two squares may be that checker.
        if (targets & square[victim]) {
            // A pawn of the other side placed on the target would attack the very squares our
            // capturing pawns must stand on. There can be two.
            for (uint64_t from = pawnAttack[~S][target] & pawns; from;)
                add(list, popLsb(from), target, PAWN, PAWN, 0, ChessMove::ENPASSANT_FLAG);
        }
    }
    return list.end - start;
}

template <Side S, Promotions GenPromotion>
int generateCapturesPromotions(const ChessBoard& b, ChessMoveSortList& list, uint64_t targets) {
    using G = PawnGeometry<S>;
    const int start = list.end;
    const uint64_t pawns = b.bitboardPiece[S][PAWN] & G::rank7;
    // Few positions have a pawn this far forward, so the shifts below are usually skipped.
    if (!pawns) return 0;
    const uint64_t enemies = b.bitboardSide[~S] & targets;
    addPromotionSet<GenPromotion>(b, list, G::shift(pawns & G::canDiag7, G::diag7) & enemies, G::diag7);
    addPromotionSet<GenPromotion>(b, list, G::shift(pawns & G::canDiag9, G::diag9) & enemies, G::diag9);
    return list.end - start;
}

template <Side S>
int generateMovesPawn(const ChessBoard& b, ChessMoveSortList& list, uint64_t targets) {
    using G = PawnGeometry<S>;
    const int start = list.end;
    const uint64_t empty = ~b.bitboardAll;
    // Kept without the targets mask, as the double step continues from it. If only e4 blocks a
    // check, e2-e4 must still pass through e3, which is not a target.
    const uint64_t single = G::shift(b.bitboardPiece[S][PAWN] & ~G::rank7, G::forward) & empty;
    addPawnSet(b, list, single & targets, G::forward);
    const uint64_t twice = G::shift(single & G::rank3, G::forward) & empty & targets;
    // The origin is two steps back: e4 (28) minus 16 is e2 (12).
    addPawnSet(b, list, twice, 2 * G::forward);
    return list.end - start;
}

template <Side S>
int generateAllQuietsFor(const ChessBoard& b, ChessMoveSortList& list) {
    const int start = list.end;
    const Square king = b.kingSquare[S];
    const Square home = S == WHITE ? A1 : A8;

    // Castling: the king may not be in check, the path must be empty and the
    // squares the king crosses not attacked.
    if ((b.castlingRights & Velmor::castleDefault[S]) && !b.isAttacked(king, ~S)) {
        const Square castleKing = b.castleKingSquare[S];
        const uint8_t kingSide = S == WHITE ? WHITE_KING_SIDE : BLACK_KING_SIDE;
        const uint8_t queenSide = S == WHITE ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE;
        if ((b.castlingRights & kingSide) && !(b.castlePath[0][S] & b.bitboardAll)) {
            bool safe = true;
            // Starts next to the king, whose own square has been tested already. From e1 this
            // checks f1 and g1, the latter being the king's destination.
            for (Square sq = castleKing + 1; sq <= home + 6 && safe; sq++) safe = !b.isAttacked(sq, ~S);
            // Stored as the king moving onto its own rook with nothing captured; changesOf in the
            // evaluation reads it the same way.
            if (safe) add(list, castleKing, b.castleRookSquare[0][S], KING, 0, 0, ChessMove::CASTLING_FLAG);
        }
        if ((b.castlingRights & queenSide) && !(b.castlePath[1][S] & b.bitboardAll)) {
            bool safe = true;
            // From e1 this checks c1 and d1. The b-file square is not tested for attacks, because
            // the king does not cross it.
            for (Square sq = home + 2; sq <= castleKing - 1 && safe; sq++) safe = !b.isAttacked(sq, ~S);
            if (safe) add(list, castleKing, b.castleRookSquare[1][S], KING, 0, 0, ChessMove::CASTLING_FLAG);
        }
    }

    const uint64_t empty = ~b.bitboardAll;
    generateMovesPieces<S>(b, list, empty);
    // Steps onto attacked squares are included and fall out in the later legality test.
    for (uint64_t t = kingAttack[king] & empty; t;) add(list, king, popLsb(t), KING, 0);
    generateMovesPawn<S>(b, list, empty);
    return list.end - start;
}

template <Promotions GenPromotion>
int generateKingEvasions(const ChessBoard& b, ChessMoveSortList& list) {
    return b.side == WHITE ? generateEvasionsFor<WHITE, GenPromotion>(b, list)
                           : generateEvasionsFor<BLACK, GenPromotion>(b, list);
}

int generateCaptures(const ChessBoard& b, ChessMoveSortList& list) {
    return b.side == WHITE ? generateCapturesFor<WHITE, Promotions::All>(b, list)
                           : generateCapturesFor<BLACK, Promotions::All>(b, list);
}

// The same captures and promotion pushes as generateCaptures, but with the queen as the one
// promotion piece.
int generateQuietCaptures(const ChessBoard& b, ChessMoveSortList& list) {
    return b.side == WHITE ? generateCapturesFor<WHITE, Promotions::QueenOnly>(b, list)
                           : generateCapturesFor<BLACK, Promotions::QueenOnly>(b, list);
}

int generateAllQuiets(const ChessBoard& b, ChessMoveSortList& list) {
    return b.side == WHITE ? generateAllQuietsFor<WHITE>(b, list) : generateAllQuietsFor<BLACK>(b, list);
}

// inCheck must be true to the position, since it is handed on to generateAllMoves.
int generateLegalMoves(const ChessBoard& board, ChessMoveSortList& list, bool inCheck) {
    list.end = 0;
    ChessMoveSortList pseudo;
    generateAllMoves(board, pseudo, inCheck);
    ChessBoard b = board;
    // Remembered before the loop, because the side to move changes once a move is made.
    const Side us = b.side;
    for (int i = 0; i < pseudo.end; i++) {
        ChessMoveRec rec;
        const ChessMove m = pseudo.entries[i].move;
        b.makeMove(m, rec);
        if (!b.isAttacked(b.kingSquare[us], ~us)) list.entries[list.end++].move = m;
        // Restores the copy for the next move and needs the record filled by the matching
        // makeMove.
        b.unMakeMove(m, rec);
    }
    return list.end;
}

// Works out for itself whether the side to move is in check, unlike generateLegalMoves.
int countLegalMoves(const ChessBoard& board) {
    return board.side == WHITE ? countLegalFor<WHITE>(board) : countLegalFor<BLACK>(board);
}

// The template bodies live here, so other source files can link only against the combinations
// listed. A new one needs its own line.
template int generateMovesPieces<WHITE>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateMovesPieces<BLACK>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateCapturesPawn<WHITE>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateCapturesPawn<BLACK>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateCapturesPromotions<WHITE, Promotions::All>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateCapturesPromotions<BLACK, Promotions::All>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateCapturesPromotions<WHITE, Promotions::QueenOnly>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateCapturesPromotions<BLACK, Promotions::QueenOnly>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateMovesPawn<WHITE>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateMovesPawn<BLACK>(const ChessBoard&, ChessMoveSortList&, uint64_t);
template int generateAllQuietsFor<WHITE>(const ChessBoard&, ChessMoveSortList&);
template int generateAllQuietsFor<BLACK>(const ChessBoard&, ChessMoveSortList&);
template int generateKingEvasions<Promotions::All>(const ChessBoard&, ChessMoveSortList&);
template int generateKingEvasions<Promotions::QueenOnly>(const ChessBoard&, ChessMoveSortList&);

}  // namespace MoveGen
