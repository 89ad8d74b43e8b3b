#include "eval/endgames.h"

#include "eval/kpk_bitbase.h"

namespace EndGames {

namespace {

enum class Action { MATE_WITH_QUEEN, MATE_WITH_ROOK, KPK, DRAW, SCALE };

// Counts of pawns, knights, bishops, rooks and queens of one side.
struct Army {
    int pawns, knights, bishops, rooks, queens;
};

constexpr uint64_t signature(const Army& a, Side s) {
    const uint64_t* mask = Velmor::materialCountMask + 8 * s;
    return a.pawns * mask[PAWN] + a.knights * mask[KNIGHT] + a.bishops * mask[BISHOP] + a.rooks * mask[ROOK] +
           a.queens * mask[QUEEN];
}

struct Rule {
    uint64_t key[2];  // signature with the stronger side black, white
    Action action;
    int scale;
};

constexpr Rule rule(const Army& strong, const Army& weak, Action action, int scale = FULL_SCALE) {
    return Rule{{signature(strong, BLACK) + signature(weak, WHITE), signature(strong, WHITE) + signature(weak, BLACK)},
                action,
                scale};
}

constexpr Army K{0, 0, 0, 0, 0}, KQ{0, 0, 0, 0, 1}, KR{0, 0, 0, 1, 0}, KP{1, 0, 0, 0, 0}, KN{0, 1, 0, 0, 0},
    KB{0, 0, 1, 0, 0}, KNN{0, 2, 0, 0, 0}, KBB{0, 0, 2, 0, 0}, KBN{0, 1, 1, 0, 0};

// clang-format off
constexpr Rule rules[] = {
    rule(KQ, K, Action::MATE_WITH_QUEEN),
    rule(KR, K, Action::MATE_WITH_ROOK),
    rule(KP, K, Action::KPK),
    rule(KNN, K, Action::DRAW),
    rule(KN, KN, Action::DRAW),
    rule(KN, KB, Action::DRAW),
    rule(KB, KB, Action::DRAW),
    rule(KP, KN, Action::SCALE, 8),
    rule(KP, KB, Action::SCALE, 8),
    rule(KR, KN, Action::SCALE, 8),
    rule(KR, KB, Action::SCALE, 8),
    rule(KBB, KN, Action::SCALE, 4),
    rule(KBB, KB, Action::SCALE, 4),
    rule(KNN, KN, Action::SCALE, 2),
    rule(KNN, KB, Action::SCALE, 2),
    rule(KNN, KNN, Action::SCALE, 2),
    rule(KBN, KN, Action::SCALE, 2),
    rule(KBN, KB, Action::SCALE, 2),
};
// clang-format on

// A score for one side, handed to the side to move.
int forSideToMove(const ChessBoard& board, Side owner, int score) {
    return board.side == owner ? score : -score;
}

// The lone king is driven to the edge and the strong king brought close.
int mateScore(const ChessBoard& board, Side strong, int pieceValue) {
    const Square weakKing = board.kingSquare[~strong], strongKing = board.kingSquare[strong];
    return forSideToMove(
        board, strong, kingToBorder[weakKing] + pieceValue + evalKingToKing[squareDistance(weakKing, strongKing)]);
}

}  // namespace

int evalKPK(const ChessBoard& board, int pawnValue) {
    if (board.bitboardPiece[WHITE][PAWN]) {
        const Square pawn = BitBoards::lsb(board.bitboardPiece[WHITE][PAWN]);
        const int flip = fileOf(pawn) >= 4 ? 7 : 0;
        const int index = BitBases::kpkIndex(board.kingSquare[BLACK] ^ flip, board.kingSquare[WHITE] ^ flip,
                                             fileOf(pawn) ^ flip, rankOf(pawn), board.side == WHITE);
        if (!BitBases::probeKPK(index)) return 0;
        return forSideToMove(board, WHITE, pawnValue + 8 * rankOf(pawn));
    }
    // A black pawn: turn the board upside down (and mirror the files when the
    // pawn is on the king side) so that it becomes a white pawn on files a..d.
    const Square pawn = BitBoards::lsb(board.bitboardPiece[BLACK][PAWN]);
    const int flip = 56 ^ (fileOf(pawn) >= 4 ? 7 : 0);
    const int index = BitBases::kpkIndex(board.kingSquare[WHITE] ^ flip, board.kingSquare[BLACK] ^ flip,
                                         fileOf(pawn ^ flip), 7 - rankOf(pawn), board.side == BLACK);
    if (!BitBases::probeKPK(index)) return 0;
    return forSideToMove(board, BLACK, pawnValue + 8 * (7 - rankOf(pawn)));
}

bool recognize(const ChessBoard& board, const int (&piecesValueEnd)[8], int& score, int& scale) {
    scale = FULL_SCALE;
    // King against king, or against king and one minor piece.
    if (board.insufficientMaterial()) {
        score = 0;
        return true;
    }
    for (const Rule& r : rules) {
        for (const Side strong : {BLACK, WHITE}) {
            if (board.materialKey != r.key[strong]) continue;
            switch (r.action) {
                case Action::MATE_WITH_QUEEN:
                    score = mateScore(board, strong, piecesValueEnd[QUEEN]);
                    return true;
                case Action::MATE_WITH_ROOK:
                    score = mateScore(board, strong, piecesValueEnd[ROOK]);
                    return true;
                case Action::KPK:
                    score = evalKPK(board, piecesValueEnd[PAWN]);
                    return true;
                case Action::DRAW:
                    score = 0;
                    return true;
                case Action::SCALE:
                    scale = r.scale;
                    return false;
            }
        }
    }
    return false;
}

}  // namespace EndGames
