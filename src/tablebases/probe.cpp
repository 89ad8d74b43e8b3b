// WDL and DTZ probes: from a board to the stored values, with captures and
// en passant (which the tables do not store) resolved by a small search.
#include <climits>

#include "movegen/movegen.h"
#include "tablebases/registry.h"
#include "tablebases/table_files.h"
#include "tablebases/tablebases.h"

namespace TableBases {

const int wdlToDtz[5] = {-1, -101, 0, 101, 1};

namespace {

// Which of the four value maps of a DTZ table applies, by wdl + 2.
constexpr int wdlToMap[5] = {1, 3, 0, 2, 0};
// The DTZ flag bit saying the values of a loss (8) or a win (4) are stored
// in plies rather than in moves, by wdl + 2.
constexpr uint8_t pa_flags[5] = {8, 0, 0, 0, 4};

const uint64_t kingVsKingKey = Zobrist::piece[KING + 8 * BLACK][0] ^ Zobrist::piece[KING + 8 * WHITE][0];

// How the board maps onto a table. A file piece code XOR cmirror has bit 3
// clear for a White piece; squares are XORed with mirror (ranks flipped when
// the colours are); bside is the stored side to move that applies.
struct Orientation {
    int cmirror;
    int mirror;
    int bside;
};

Orientation orient(const ChessBoard& board, uint64_t key, uint64_t tableKey, bool symmetric) {
    if (symmetric) return board.side == WHITE ? Orientation{0, 0, 0} : Orientation{8, 56, 0};
    if (key == tableKey) return {0, 0, board.side == WHITE ? 0 : 1};
    return {8, 56, board.side == WHITE ? 1 : 0};
}

// Squares of the pieces listed in a table's piece order from position
// `from` on, each kind lowest square first. False when the board does not
// have that material (the key matched another material).
bool gatherPieces(const ChessBoard& board, const uint8_t* pieces, int from, int num, const Orientation& o, int* pos) {
    for (int i = from; i < num;) {
        const int c = pieces[i] ^ o.cmirror;
        uint64_t bb = board.bitboardPiece[(c & 8) ? BLACK : WHITE][c & 7];
        if (!bb || i + BitBoards::popCount(bb) > num) return false;
        while (bb) pos[i++] = BitBoards::popLsb(bb) ^ o.mirror;
    }
    return true;
}

// Squares of the leading pawns (the first code of a piece order) into pos;
// returns the stored pawn file, or -1 when the board does not fit.
int gatherLeadingPawns(const ChessBoard& board, int leadCode, int count, const Orientation& o, int* pos) {
    const uint64_t backRanks = BitBoards::rank[0] | BitBoards::rank[7];
    if ((board.bitboardPiece[WHITE][PAWN] | board.bitboardPiece[BLACK][PAWN]) & backRanks) return -1;
    const int c = leadCode ^ o.cmirror;
    uint64_t bb = board.bitboardPiece[(c & 8) ? BLACK : WHITE][PAWN];
    if (BitBoards::popCount(bb) != count) return -1;
    for (int i = 0; bb; i++) pos[i] = BitBoards::popLsb(bb) ^ o.mirror;
    return pawnFile(count, pos);
}

inline bool leavesKingAttacked(const ChessBoard& board, Side mover) {
    return board.isAttacked(board.kingSquare[mover], ~mover);
}

inline int generateNode(const ChessBoard& board, ChessMoveSortList& list, bool inCheck) {
    return inCheck ? MoveGen::generateKingEvasions<MoveGen::Promotions::All>(board, list)
                   : MoveGen::generateCaptures(board, list);
}

// Stored DTZ value of the position (plies, before the WDL offset). Sets
// *success to 0 on failure and to -1 when the table holds the other side to
// move; leaves it alone otherwise.
int probeDtzTable(const ChessBoard& board, int wdl, int* success) {
    const uint64_t key = materialKey(board);

    // The cache keeps the most recently used table in slot 0.
    if (DTZ_table[0].key1 != key && DTZ_table[0].key2 != key) {
        int i = 1;
        while (i < DTZ_ENTRIES && DTZ_table[i].key1 != key && DTZ_table[i].key2 != key) i++;
        if (i < DTZ_ENTRIES) {
            const DTZTableEntry found = DTZ_table[i];
            for (; i > 0; i--) DTZ_table[i] = DTZ_table[i - 1];
            DTZ_table[0] = found;
        } else {
            TBEntry* wdlEntry = lookup(key);
            // A DTZ file that failed once has been reported; it is not
            // loaded (nor reported) again when its cache slot comes back.
            if (!wdlEntry || wdlEntry->dtzFailed) {
                *success = 0;
                return 0;
            }
            const bool mirror = key != wdlEntry->key;
            char name[40];
            prtStr(board, name, mirror);
            freeDtzEntry(DTZ_table[DTZ_ENTRIES - 1].entry);
            for (i = DTZ_ENTRIES - 1; i > 0; i--) DTZ_table[i] = DTZ_table[i - 1];
            // A table that fails to load keeps its slot without an entry, so
            // the failure repeats cheaply.
            DTZ_table[0] = {wdlEntry->key, mirror ? key : materialKey(board, true), loadDtzTable(wdlEntry, name)};
            wdlEntry->dtzFailed = DTZ_table[0].entry == nullptr;
        }
    }

    const DTZEntry* entry = DTZ_table[0].entry;
    if (!entry) {
        *success = 0;
        return 0;
    }
    const Orientation o = orient(board, key, entry->key, entry->symmetric);
    const int num = entry->num;
    int pos[TBPIECES];
    int value;
    uint8_t flags;
    const uint8_t* map;
    uint32_t mapIdx;
    uint16_t mapLen;
    const int k = wdlToMap[wdl + 2];
    if (!entry->hasPawns) {
        const auto* e = static_cast<const DTZEntry_piece*>(entry);
        flags = e->flags;
        if ((flags & 1) != o.bside && !e->symmetric) {
            *success = -1;
            return 0;
        }
        if (!gatherPieces(board, e->pieces, 0, num, o, pos)) {
            *success = 0;
            return 0;
        }
        const uint64_t idx = encodePiece(num, e->encType, e->norm, pos, e->factor);
        value = idx == UINT64_MAX ? -1 : decompressPairs(e->precomp, idx);
        map = e->map;
        mapIdx = e->mapIdx[k];
        mapLen = e->mapLen[k];
    } else {
        const auto* e = static_cast<const DTZEntry_pawn*>(entry);
        const int f = gatherLeadingPawns(board, e->file[0].pieces[0], e->pawns[0], o, pos);
        if (f < 0) {
            *success = 0;
            return 0;
        }
        flags = e->flags[f];
        if ((flags & 1) != o.bside) {
            *success = -1;
            return 0;
        }
        const auto& file = e->file[f];
        if (!gatherPieces(board, file.pieces, e->pawns[0], num, o, pos)) {
            *success = 0;
            return 0;
        }
        const uint64_t idx = encodePawn(num, e->pawns, file.norm, pos, file.factor);
        value = idx == UINT64_MAX ? -1 : decompressPairs(file.precomp, idx);
        map = e->map;
        mapIdx = e->mapIdx[f][k];
        mapLen = e->mapLen[f][k];
    }
    if (value < 0) {
        *success = 0;
        return 0;
    }
    if (flags & 2) {
        if (value >= mapLen) {
            *success = 0;
            return 0;
        }
        value = map[mapIdx + uint32_t(value)];
    }
    // Stored in moves unless the flag says plies; cursed wins and blessed
    // losses always in moves.
    if (!(flags & pa_flags[wdl + 2]) || (wdl & 1)) value *= 2;
    return value;
}

}  // namespace

int probeWdlTable(ChessBoard& board, int* success) {
    const uint64_t key = materialKey(board);
    if (key == kingVsKingKey) return 0;

    TBEntry* entry = lookup(key);
    if (!entry || (!entry->ready.load(std::memory_order_acquire) && !prepareEntry(entry, board, key))) {
        *success = 0;
        return 0;
    }

    const Orientation o = orient(board, key, entry->key, entry->symmetric);
    const int num = entry->num;
    int pos[TBPIECES];
    uint64_t idx;
    const PairsData* pairs;
    if (!entry->hasPawns) {
        const auto* e = static_cast<const TBEntry_piece*>(entry);
        if (!gatherPieces(board, e->pieces[o.bside], 0, num, o, pos)) {
            *success = 0;
            return 0;
        }
        idx = encodePiece(num, e->encType, e->norm[o.bside], pos, e->factor[o.bside]);
        pairs = e->precomp[o.bside];
    } else {
        const auto* e = static_cast<const TBEntry_pawn*>(entry);
        const int f = gatherLeadingPawns(board, e->file[0].pieces[o.bside][0], e->pawns[0], o, pos);
        if (f < 0 || !gatherPieces(board, e->file[f].pieces[o.bside], e->pawns[0], num, o, pos)) {
            *success = 0;
            return 0;
        }
        idx = encodePawn(num, e->pawns, e->file[f].norm[o.bside], pos, e->file[f].factor[o.bside]);
        pairs = e->file[f].precomp[o.bside];
    }
    const int v = pairs && idx != UINT64_MAX ? decompressPairs(pairs, idx) : -1;
    if (v < 0 || v > 4) {
        reportCorruption(entry->corruptionLogged);
        *success = 0;
        return 0;
    }
    return v - 2;
}

int probeAb(ChessBoard& board, int alpha, int beta, int* success) {
    ChessMoveSortList list;
    const Side us = board.side;
    generateNode(board, list, board.inCheck());
    for (int i = 0; i < list.end; i++) {
        const ChessMove m = list.entries[i].move;
        if (!m.isCapture()) continue;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (leavesKingAttacked(board, us)) {
            board.unMakeMove(m, rec);
            continue;
        }
        const int v = -probeAb(board, -beta, -alpha, success);
        board.unMakeMove(m, rec);
        if (*success == 0) return 0;
        if (v > alpha) {
            if (v >= beta) return v;
            alpha = v;
        }
    }
    const int v = probeWdlTable(board, success);
    return alpha >= v ? alpha : v;
}

int probeWdl(ChessBoard& board, int* success) {
    *success = 1;
    ChessMoveSortList list;
    const Side us = board.side;
    const bool inCheck = board.inCheck();
    generateNode(board, list, inCheck);
    if (list.end == 0) {
        const int v = probeWdlTable(board, success);
        return *success ? v : 0;
    }

    // Captures first: the table holds positions as if no capture existed.
    // En passant results are kept apart, since the table may be right
    // without them.
    int best = -3, bestEp = -3;
    for (int i = 0; i < list.end; i++) {
        const ChessMove m = list.entries[i].move;
        if (!m.isCapture()) continue;
        ChessMoveRec rec;
        board.makeMove(m, rec);
        if (leavesKingAttacked(board, us)) {
            board.unMakeMove(m, rec);
            continue;
        }
        const int v = -probeAb(board, -2, -best, success);
        board.unMakeMove(m, rec);
        if (*success == 0) return 0;
        if (v > best) {
            if (v == 2) {
                *success = 2;
                return 2;
            }
            if (m.isEnPassant()) {
                if (v > bestEp) bestEp = v;
            } else {
                best = v;
            }
        }
    }

    const int v = probeWdlTable(board, success);
    if (*success == 0) return 0;

    if (bestEp > best) {
        if (v < bestEp) {
            *success = 2;
            return bestEp;
        }
        best = bestEp;
    }

    if (best < v) {
        if (v == 0 && bestEp >= -2) {
            // The table says draw, but an en passant capture loses: it only
            // counts when it is the only legal move (the draw may be a
            // stalemate the table assumes).
            for (int i = 0; i < list.end; i++) {
                const ChessMove m = list.entries[i].move;
                if (m.isEnPassant()) continue;
                ChessMoveRec rec;
                board.makeMove(m, rec);
                const bool legal = !leavesKingAttacked(board, us);
                board.unMakeMove(m, rec);
                if (legal) return 0;
            }
            if (!inCheck) {
                ChessMoveSortList quiets;
                MoveGen::generateAllQuiets(board, quiets);
                for (int i = 0; i < quiets.end; i++) {
                    const ChessMove m = quiets.entries[i].move;
                    ChessMoveRec rec;
                    board.makeMove(m, rec);
                    const bool legal = !leavesKingAttacked(board, us);
                    board.unMakeMove(m, rec);
                    if (legal) return 0;
                }
            }
            *success = 2;
            return bestEp;
        }
        return v;
    }

    *success = best > 0 ? 2 : 1;
    return best;
}

int probeDtz(ChessBoard& board, int* success) {
    const int wdl = probeWdl(board, success);
    if (*success == 0 || wdl == 0) return 0;
    // A capture decides: it zeroes the counter at once.
    if (*success == 2) return wdlToDtz[wdl + 2];

    ChessMoveSortList list;
    const Side us = board.side;
    const bool inCheck = board.inCheck();

    // A winning pawn move also zeroes at once.
    if (wdl > 0) {
        MoveGen::generateAllMoves(board, list, inCheck);
        for (int i = 0; i < list.end; i++) {
            const ChessMove m = list.entries[i].move;
            if (m.piece() != PAWN || m.isCapture()) continue;
            ChessMoveRec rec;
            board.makeMove(m, rec);
            if (leavesKingAttacked(board, us)) {
                board.unMakeMove(m, rec);
                continue;
            }
            const int v = -probeWdl(board, success);
            board.unMakeMove(m, rec);
            if (*success == 0) return 0;
            if (v == wdl) {
                *success = 1;
                return wdlToDtz[wdl + 2];
            }
        }
    }

    *success = 1;
    const int dtz = probeDtzTable(board, wdl, success);
    if (*success == 0) return 0;
    if (*success > 0) return wdlToDtz[wdl + 2] + (wdl > 0 ? dtz : -dtz);

    // The DTZ table holds the other side to move: one ply of search.
    int best;
    if (wdl > 0) {
        // Best quiet piece move into a lost position for the opponent.
        best = INT_MAX;
        for (int i = 0; i < list.end; i++) {
            const ChessMove m = list.entries[i].move;
            if (m.isCapture() || m.piece() == PAWN) continue;
            ChessMoveRec rec;
            board.makeMove(m, rec);
            if (leavesKingAttacked(board, us)) {
                board.unMakeMove(m, rec);
                continue;
            }
            // A mate wins at once: one ply, whatever the table says of the
            // mated position.
            if (board.inCheck() && MoveGen::countLegalMoves(board) == 0) {
                board.unMakeMove(m, rec);
                best = 1;
                break;
            }
            const int v = probeDtz(board, success);
            board.unMakeMove(m, rec);
            if (*success == 0) return 0;
            if (v < 0 && 1 - v < best) best = 1 - v;
        }
        // A won position always has such a move; none means bad data.
        if (best == INT_MAX) {
            *success = 0;
            return 0;
        }
    } else {
        // The longest resistance. A capture or pawn move zeroes the counter
        // itself, which is what the starting value stands for; only the
        // other moves can delay the zeroing longer.
        best = wdlToDtz[wdl + 2];
        list.clear();
        MoveGen::generateAllMoves(board, list, inCheck);
        for (int i = 0; i < list.end; i++) {
            const ChessMove m = list.entries[i].move;
            if (m.isCapture() || m.piece() == PAWN) continue;
            ChessMoveRec rec;
            board.makeMove(m, rec);
            if (leavesKingAttacked(board, us)) {
                board.unMakeMove(m, rec);
                continue;
            }
            const int v = probeDtz(board, success);
            board.unMakeMove(m, rec);
            if (*success == 0) return 0;
            if (-v - 1 < best) best = -v - 1;
        }
    }
    *success = 1;
    return best;
}

}  // namespace TableBases
