#pragma once

#include <atomic>
#include <cstdint>

#include "base/score.h"
#include "board/move.h"
#include "board/types.h"

// One thread's memory of which moves worked: the statistics that order and
// reduce moves, kept from one search to the next and cleared for a new game.
//
// Every table holds signed 16-bit scores moved by one rule (gravity): a
// bonus pulls an entry towards +MAX, a malus towards -MAX, the more slowly
// the closer it already is. At a split point other threads read the owner's
// tables while it updates them further down: every access is a relaxed
// atomic one (a plain move on x86).
class ChessHistory {
public:
    static constexpr int MAX = 16384;
    // A piece of a side as one index: 0..11.
    static int pieceIndex(Side side, int type) { return int(side) * 6 + type - 1; }
    // The follow-up table of one (piece, destination): [piece index][to].
    using FollowUps = int16_t[12][64];

    // Quiet moves by side, whether the opponent attacks the origin and the
    // destination, origin and destination.
    int16_t butterfly[2][2][2][64][64];
    // Captures by piece index, destination and captured type.
    int16_t captures[12][64][8];
    // Quiet moves after a given move one ply back (counter-move history) or
    // two plies back (follow-up history): [previous piece][previous to].
    FollowUps continuation[2][12][64];
    // The quiet reply that refuted a move: [previous piece][previous to].
    ChessMove counterMoves[12][64];
    // Two quiet moves per ply that caused cut-offs in sibling nodes.
    ChessMove killers[MAX_PLY + 2][2];

    // Correction history: how far the search's results fell from the
    // static evaluation, by side to move and a key of the position (the
    // pawn structure, each side's other pieces), and by the two moves
    // before the node; the evaluation is corrected by it (see
    // ChessSearch::correctedEval). Entries stay within CORRECTION_LIMIT.
    static constexpr int CORRECTION_SIZE = 16384;
    static constexpr int CORRECTION_LIMIT = 1024;
    int16_t pawnCorrection[2][CORRECTION_SIZE];
    int16_t nonPawnCorrection[2][2][CORRECTION_SIZE];  // [side to move][the pieces' side]
    int16_t continuationCorrection[12][64][12][64];     // [piece, to two plies back][piece, to one ply back]

    void clear();

    // The bonus of a cut-off at a depth in plies (its malus is the negative).
    static int bonus(int depth);
    static int read(const int16_t& entry) {
        return std::atomic_ref<int16_t>(const_cast<int16_t&>(entry)).load(std::memory_order_relaxed);
    }
    static void add(int16_t& entry, int bonus) { add(entry, bonus, MAX); }
    // Gravity towards +-limit instead of +-MAX.
    static void add(int16_t& entry, int bonus, int limit) {
        std::atomic_ref<int16_t> e(entry);
        const int v = e.load(std::memory_order_relaxed);
        const int magnitude = bonus < 0 ? -bonus : bonus;
        e.store(int16_t(v + bonus - v * magnitude / limit), std::memory_order_relaxed);
    }
    static ChessMove readMove(const ChessMove& m) {
        return ChessMove(std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m.data)).load(std::memory_order_relaxed));
    }
    static void writeMove(ChessMove& m, ChessMove value) {
        std::atomic_ref<uint32_t>(m.data).store(value.data, std::memory_order_relaxed);
    }
};

// The history of one node: the thread's tables seen from the side to move,
// with the continuation tables of the moves one and two plies back (null
// where there is none: the root, after a null move). The move picker reads
// it; the node updates it after a cut-off.
struct ChessNodeHistory {
    ChessHistory* history = nullptr;
    Side side = WHITE;
    int ply = 0;
    ChessHistory::FollowUps* counter = nullptr;
    ChessHistory::FollowUps* followUp = nullptr;
    // The follow-up tables of the moves four and six plies back, where
    // the search reads them (SearchParams::HistoryFarContinuations).
    ChessHistory::FollowUps* fourBack = nullptr;
    ChessHistory::FollowUps* sixBack = nullptr;
    // The move one ply back, for the counter-move table (-1: none).
    int previousPiece = -1;
    Square previousTo = 0;
    // The squares the opponent attacks (0 where the search does not tell).
    uint64_t threats = 0;

    int16_t& butterfly(ChessMove m) const {
        return history->butterfly[side][(threats >> m.from()) & 1][(threats >> m.to()) & 1][m.from()][m.to()];
    }

    // A quiet move: the butterfly and the two continuation entries.
    int quietScore(ChessMove m) const {
        const int piece = ChessHistory::pieceIndex(side, m.piece());
        int value = ChessHistory::read(butterfly(m));
        if (counter) value += ChessHistory::read((*counter)[piece][m.to()]);
        if (followUp) value += ChessHistory::read((*followUp)[piece][m.to()]);
        if (fourBack) value += ChessHistory::read((*fourBack)[piece][m.to()]);
        if (sixBack) value += ChessHistory::read((*sixBack)[piece][m.to()]);
        return value;
    }
    int captureScore(ChessMove m) const {
        return ChessHistory::read(history->captures[ChessHistory::pieceIndex(side, m.piece())][m.to()][m.captured()]);
    }
    ChessMove killer(int k) const { return ChessHistory::readMove(history->killers[ply][k]); }
    ChessMove counterMove() const {
        return previousPiece < 0 ? ChessMove()
                                 : ChessHistory::readMove(history->counterMoves[previousPiece][previousTo]);
    }

    // After a cut-off at depth (plies): the best move gains, the moves tried
    // before it lose; a quiet best move becomes a killer and the counter
    // move of the move before. quiets and captures are the moves searched
    // before the best one (a capture's statistics also change when a quiet
    // move cut off).
    void updateAfterCutoff(ChessMove best, const ChessMove* quiets, int quietCount, const ChessMove* captures,
                           int captureCount, int depth) const;
    // A quiet move's butterfly and continuation entries moved by delta.
    void addQuiet(ChessMove m, int delta) const;
};
