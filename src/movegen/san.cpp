/*
 * Resolves move text by matching it against the generated legal moves instead of working out piece
 * movement itself. The text is consumed from both ends: suffix marks and promotion first, then the
 * piece letter, the target square and whatever lies between. These become filters on the list, and
 * a move is returned only if exactly one passes; malformed text gives the null move.
 */
#include "movegen/san.h"

#include <cstring>

#include "movegen/movegen.h"

namespace MoveGen {

namespace {

// The piece type of a SAN piece letter, 0 for any other character.
int pieceOfLetter(char c) {
    // Case matters: 'B' is a bishop, while 'b' stays available as a file, as in "bxc3".
    switch (c) {
        case 'N':
            return KNIGHT;
        case 'B':
            return BISHOP;
        case 'R':
            return ROOK;
        case 'Q':
            return QUEEN;
        case 'K':
            return KING;
        default:
            return 0;
    }
}

}  // namespace

ChessMove moveFromSan(const ChessBoard& board, const std::string& text) {
    std::string san = text;
    while (!san.empty() && std::strchr("+#!?", san.back())) san.pop_back();
    ChessMoveSortList list;
    const int count = generateLegalMoves(board, list, board.inCheck());

    // Castling: the king takes its own rook, to the right of the king on
    // the king side.
    if (san == "O-O" || san == "0-0" || san == "O-O-O" || san == "0-0-0") {
        const bool kingSide = san.size() == 3;
        for (int i = 0; i < count; i++) {
            const ChessMove m = list.entries[i].move;
            if (m.isCastling() && (m.to() > m.from()) == kingSide) return m;
        }
        return ChessMove();
    }

    int promotion = 0;
    const size_t equals = san.find('=');
    if (equals != std::string::npos) {
        // The '=' must be followed by exactly one piece letter: in "e8=Q" it is at index 2, and 2
        // + 2 equals the size 4. Erasing from there leaves "e8".
        if (equals + 2 != san.size() || !(promotion = pieceOfLetter(san[equals + 1])) || promotion == KING)
            return ChessMove();
        san.erase(equals);
    } else if (san.size() >= 3 && pieceOfLetter(san.back()) && san[san.size() - 2] >= '1' &&
               san[san.size() - 2] <= '8') {
        promotion = pieceOfLetter(san.back());
        if (promotion == KING) return ChessMove();
        san.pop_back();
    }

    int piece = PAWN;
    size_t start = 0;
    if (!san.empty() && pieceOfLetter(san[0])) {
        piece = pieceOfLetter(san[0]);
        start = 1;
    }
    // Guarantees two target characters after any piece letter, so the subtractions below cannot
    // wrap.
    if (san.size() < start + 2) return ChessMove();
    const char toFile = san[san.size() - 2], toRank = san[san.size() - 1];
    if (toFile < 'a' || toFile > 'h' || toRank < '1' || toRank > '8') return ChessMove();
    const Square to = makeSquare(toFile - 'a', toRank - '1');

    // What stands between the piece and the target: a file, a rank or both
    // that tell the origin, and 'x' for a capture.
    int fromFile = -1, fromRank = -1;
    bool capture = false;
    // For "Nbd7" this reads just 'b'; for "exd6" it reads 'e', then 'x'. Nothing may follow the
    // 'x' before the target.
    for (size_t k = start; k + 2 < san.size(); k++) {
        const char c = san[k];
        if (c >= 'a' && c <= 'h' && fromFile < 0 && !capture)
            fromFile = c - 'a';
        else if (c >= '1' && c <= '8' && fromRank < 0 && !capture)
            fromRank = c - '1';
        else if (c == 'x' && !capture)
            capture = true;
        else
            return ChessMove();
    }

    ChessMove found;
    for (int i = 0; i < count; i++) {
        const ChessMove m = list.entries[i].move;
        // Castling is stored with the rook's square as its target, so without this test "Kh1"
        // could match it.
        if (m.isCastling() || m.piece() != piece || m.to() != to || m.promotion() != promotion) continue;
        if (capture != m.isCapture()) continue;
        if ((fromFile >= 0 && fileOf(m.from()) != fromFile) || (fromRank >= 0 && rankOf(m.from()) != fromRank))
            continue;
        // If two knights can reach d7, "Nd7" is refused rather than resolved to the first one
        // generated.
        if (!found.isNull()) return ChessMove();  // more than one
        found = m;
    }
    return found;
}

}  // namespace MoveGen
