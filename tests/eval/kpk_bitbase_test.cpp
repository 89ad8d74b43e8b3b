/*
 * Checks a bitbase of king and pawn against king endings that stores one bit per position, set
 * when the pawn's side wins. The tests walk every index, turn it back into a position with decode
 * and drop those that inRange rejects. They compare the rest with fixed totals, with known endings
 * and with the results one ply on from the move generator. Each test calls init itself, so none
 * relies on another having run first.
 */
#include "eval/kpk_bitbase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "eval/endgames.h"
#include "support/board_helpers.h"

namespace {

// Squares count from a1 = 0 along the ranks, so file 3 and rank 3 give pawn square 27, which is
// d4. The attacker is the pawn's side and moves up the board.
struct KPKPosition {
    int defender, attacker, file, rank;
    bool attackerToMove;
    int pawn() const { return rank * 8 + file; }
};

// From the low end: six bits for each king, two for the file, three for the rank, one for the side
// to move. Index 194803 gives defender 51 (d7), attacker 35 (d5), file 3, rank 3, attacker to
// move. Three rank bits also admit ranks 0 and 7, which inRange drops.
KPKPosition decode(int index) {
    return {index & 63, (index >> 6) & 63, (index >> 12) & 3, (index >> 14) & 7, ((index >> 17) & 1) != 0};
}

// The number of king moves between two squares on an empty board, so 1 means touching, diagonals
// included.
int distance(int a, int b) {
    return std::max(std::abs(fileOf(a) - fileOf(b)), std::abs(rankOf(a) - rankOf(b)));
}

// Pawn rank 1..6, three different squares, kings not touching.
bool inRange(const KPKPosition& p) {
    return p.rank >= 1 && p.rank <= 6 && p.defender != p.attacker && p.defender != p.pawn() && p.attacker != p.pawn() &&
           distance(p.defender, p.attacker) > 1;
}

bool pawnChecks(const KPKPosition& p) {
    // On the a-file, +7 would wrap round to the h-file of the pawn's own rank. The +9 side needs
    // no such guard because the file never exceeds 3.
    return (p.file > 0 && p.defender == p.pawn() + 7) || p.defender == p.pawn() + 9;
}

TEST(KPKBitbase, LayoutAndCount) {
    BitBases::init();
    const auto* bytes = reinterpret_cast<const unsigned char*>(BitBases::bitbaseKpk);
    int inRangeCount = 0, wins = 0, setOutOfRange = 0, setWithDefenderInCheck = 0, byteMismatches = 0;
    for (int i = 0; i < BitBases::KPK_INDEX_COUNT; i++) {
        const bool win = BitBases::probeKPK(i);
        // Little-endian words: the same bit is bit (i & 7) of byte (i >> 3).
        byteMismatches += win != bool((bytes[i >> 3] >> (i & 7)) & 1);
        const KPKPosition p = decode(i);
        if (!inRange(p)) {
            // Indices that are no real position must hold a clear bit.
            setOutOfRange += win;
            continue;
        }
        inRangeCount++;
        wins += win;
        if (p.attackerToMove && pawnChecks(p)) setWithDefenderInCheck += win;
    }
    // 32768 bytes are 262144 bits, one for each 18-bit index.
    EXPECT_EQ(sizeof BitBases::bitbaseKpk, 32768u);
    EXPECT_EQ(inRangeCount, 168024);
    EXPECT_EQ(wins, 111282);
    EXPECT_EQ(setOutOfRange, 0);
    EXPECT_EQ(setWithDefenderInCheck, 0);
    EXPECT_EQ(byteMismatches, 0);
}

TEST(KPKBitbase, KnownPositions) {
    BitBases::init();
    struct Case {
        const char* what;
        int defender, attacker, file, rank;
        bool attackerToMove, win;
    };
    // Kings and pawn already in the a..d normal form (e-file cases mirrored).
    const Case cases[] = {
        {"Ke5 Pe4 v Ke7, attacker to move", D7, D5, 3, 3, true, false},
        {"Ke5 Pe4 v Ke7, defender to move", D7, D5, 3, 3, false, true},
        {"Kd6 Pd5 v Kd8, attacker to move", D8, D6, 3, 4, true, true},
        {"Kd6 Pd5 v Kd8, defender to move", D8, D6, 3, 4, false, true},
        {"Kb6 Pa5 v Ka8, attacker to move", A8, B6, 0, 4, true, false},
        {"Kc6 Pc7 v Kc8, defender to move: stalemate", C8, C6, 2, 6, false, false},
        {"Kc6 Pc7 v Kc8, attacker to move", C8, C6, 2, 6, true, true},
        {"Ka1 Pd4 v Kd5, defender to move: takes", D5, A1, 3, 3, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitBases::probeKPK(BitBases::kpkIndex(c.defender, c.attacker, c.file, c.rank, c.attackerToMove)),
                  c.win)
            << c.what;
}

// Whether the pawn's side (White) wins after a move, judged one ply on:
// from the bitbase, or after a promotion by the defender's replies.
bool winsAfter(const ChessBoard& after, ChessMove move) {
    if (move.promotion()) {
        // A lone knight or bishop cannot mate, so these promotions count as no win.
        if (move.promotion() != QUEEN && move.promotion() != ROOK) return false;
        const auto replies = TestSupport::legalMoves(after);
        if (replies.empty()) return after.inCheck();  // mate, or stalemate
        // The new piece is all the defender can capture, and taking it leaves bare kings.
        for (ChessMove reply : replies)
            if (reply.captured()) return false;
        return true;  // king and queen or rook against a bare king always wins
    }
    if (!after.bitboardPiece[WHITE][PAWN]) return false;  // the defender took the pawn
    return EndGames::evalKPK(after) != 0;
}

// Every stored result is what one ply of play gives from the stored results
// of the positions reached, with moves from the engine's own generator.
TEST(KPKBitbase, AgreesWithTheMoveGenerator) {
    TestSupport::ensureTables();
    BitBases::init();
    int checked = 0, impossible = 0, disagreements = 0;
    for (int i = 0; i < BitBases::KPK_INDEX_COUNT; i++) {
        const KPKPosition p = decode(i);
        if (!inRange(p)) continue;
        // The defender cannot be in check with the attacker to move, so there is no play to
        // compare here.
        if (p.attackerToMove && pawnChecks(p)) {
            impossible++;
            continue;
        }
        ChessBoard board;
        board.clear();
        board.addPiece(p.attacker, KING, WHITE);
        board.addPiece(p.defender, KING, BLACK);
        board.addPiece(p.pawn(), PAWN, WHITE);
        board.side = p.attackerToMove ? WHITE : BLACK;

        const auto moves = TestSupport::legalMoves(board);
        bool expected;
        if (moves.empty()) {
            // Without a legal move only a mated defender is a win; stalemate of either side is
            // not.
            expected = board.inCheck() && board.side == BLACK;
        } else {
            bool any = false, all = true;
            for (ChessMove move : moves) {
                ChessBoard after = board;
                ChessMoveRec rec;
                after.makeMove(move, rec);
                const bool win = winsAfter(after, move);
                any |= win;
                all &= win;
            }
            // The attacker needs one winning move, while the defender loses only if every move
            // does.
            expected = board.side == WHITE ? any : all;
        }
        disagreements += expected != BitBases::probeKPK(i);
        checked++;
    }
    EXPECT_EQ(checked + impossible, 168024);
    EXPECT_EQ(disagreements, 0);
}

TEST(KPKBitbase, InitIsIdempotentAcrossThreads) {
    BitBases::init();
    std::vector<uint32_t> before(BitBases::bitbaseKpk, BitBases::bitbaseKpk + BitBases::KPK_WORD_COUNT);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) threads.emplace_back([] { BitBases::init(); });
    // All threads must finish before the table is compared with the copy.
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::memcmp(before.data(), BitBases::bitbaseKpk, sizeof BitBases::bitbaseKpk), 0);
}

}  // namespace
