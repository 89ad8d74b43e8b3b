// Built once per processor variant: magic multiply, magic with the software
// bit count, and PEXT indexing must all give the ray-walk attack sets.
#include <bit>
#include <gtest/gtest.h>
#include <random>

#include "board/bitboards.h"

using namespace BitBoards;

namespace {

class AttackTables : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the tests only read the tables that init()
    // fills.
    static void SetUpTestSuite() { init(); }
};

uint64_t squares(std::initializer_list<Square> list) {
    uint64_t b = 0;
    for (Square s : list) b |= 1ULL << s;
    return b;
}

TEST_F(AttackTables, EverySubsetOfEveryMaskMatchesTheRayWalk) {
    long checked = 0;
    for (Square sq = 0; sq < 64; sq++) {
        for (int piece = 0; piece < 2; piece++) {
            const bool rook = piece == 0;
            const uint64_t mask = rook ? magicRookMask[sq] : magicBishopMask[sq];
            uint64_t subset = 0;
            // The empty subset is both the first case and the end mark, so the test has to come
            // after the body.
            do {
                const uint64_t expected = rook ? RookAttack(sq, subset) : BishopAttack(sq, subset);
                const uint64_t got = rook ? rookAttacks(sq, subset) : bishopAttacks(sq, subset);
                ASSERT_EQ(got, expected) << (rook ? "rook" : "bishop") << " square " << sq << " subset " << subset;
                checked++;
                // Steps to the next subset of the mask, because the borrow of the subtraction runs
                // through the bits outside it. With mask 101 the subsets go 000, 001, 100, 101 and
                // back to 000.
                subset = (subset - mask) & mask;
            } while (subset);
        }
    }
    // Holds only if each square's block has exactly one entry per subset of its mask, with no
    // entries shared between squares.
    EXPECT_EQ(checked, ROOK_TABLE_SIZE + BISHOP_TABLE_SIZE);
}

TEST_F(AttackTables, OccupancyOutsideTheMaskIsIgnored) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; i++) {
        const Square sq = Square(rng() & 63);
        // ANDing two random words leaves about a quarter of the squares occupied. Board edges and
        // the slider's own square can be among them, and they must not change the result.
        const uint64_t occ = rng() & rng();
        ASSERT_EQ(rookAttacks(sq, occ), RookAttack(sq, occ));
        ASSERT_EQ(bishopAttacks(sq, occ), BishopAttack(sq, occ));
        ASSERT_EQ(queenAttacks(sq, occ), RookAttack(sq, occ) | BishopAttack(sq, occ));
    }
}

TEST_F(AttackTables, BlocksFollowTheMasks) {
    // Block sizes are 2^(64 - shift) and follow each other without gaps.
    for (Square sq = 0; sq < 63; sq++) {
        EXPECT_EQ(magicRookPtr[sq + 1] - magicRookPtr[sq], 1L << (64 - magicRookShift[sq]));
        EXPECT_EQ(magicBishopPtr[sq + 1] - magicBishopPtr[sq], 1L << (64 - magicBishopShift[sq]));
    }
    // The loop compares neighbours and stops at square 62, so the last block is measured against
    // the end of the table instead.
    EXPECT_EQ(magicRookPtr[63] + (1L << (64 - magicRookShift[63])), magicTableRook + ROOK_TABLE_SIZE);
    EXPECT_EQ(magicBishopPtr[63] + (1L << (64 - magicBishopShift[63])), magicTableBishop + BISHOP_TABLE_SIZE);
    // The shift is 64 minus the number of mask squares, and the mask leaves out the last square of
    // each ray. A rook on A1 has 6 + 6 = 12 such squares, giving 52 and a block of 4096 entries.
    EXPECT_EQ(magicRookShift[A1], 52);
    EXPECT_EQ(magicRookShift[D4], 54);
    EXPECT_EQ(magicBishopShift[A1], 58);
    EXPECT_EQ(magicBishopShift[D4], 55);
    EXPECT_EQ(magicBishopShift[C3], 57);
    EXPECT_EQ(magicBishopShift[B2], 59);
}

TEST_F(AttackTables, SliderExamples) {
    EXPECT_EQ(rookAttacks(A1, 0), (file[0] | rank[0]) & ~square[A1]);
    EXPECT_EQ(popCount(rookAttacks(A1, 0)), 14);
    // The blocker's own square counts as attacked, the squares behind it do not. The file mask
    // removes the open first rank from the comparison.
    EXPECT_EQ(rookAttacks(A1, square[A4]) & file[0], squares({A2, A3, A4}));
    EXPECT_EQ(bishopAttacks(D4, square[F6] | square[B2]),
              squares({C3, B2, E5, F6, C5, B6, A7, E3, F2, G1}));
}

TEST_F(AttackTables, BetweenAndDiagonals) {
    // Both end squares are left out, so adjacent squares give an empty set, as do equal squares
    // and pairs that share no line.
    EXPECT_EQ(between[A1][H8], squares({B2, C3, D4, E5, F6, G7}));
    EXPECT_EQ(between[H8][A1], between[A1][H8]);
    EXPECT_EQ(between[A1][B3], 0u);
    EXPECT_EQ(between[E4][E4], 0u);
    EXPECT_EQ(between[E1][E2], 0u);
    EXPECT_EQ(between[A1][A8], squares({A2, A3, A4, A5, A6, A7}));
    EXPECT_EQ(between[H1][A8], squares({G2, F3, E4, D5, C6, B7}));
    // Unlike between, the diagonal sets contain the square itself and run to both edges.
    EXPECT_EQ(diag45r[C1], squares({C1, D2, E3, F4, G5, H6}));
    EXPECT_EQ(diag45l[C1], squares({C1, B2, A3}));
    EXPECT_EQ(diag45r[H8], squares({A1, B2, C3, D4, E5, F6, G7, H8}));
}

TEST_F(AttackTables, LeaperTables) {
    // Edge squares show that attacks do not wrap round the board: a pawn on A2 reaches B3 and
    // nothing on the H file.
    EXPECT_EQ(pawnAttack[WHITE][A2], squares({B3}));
    EXPECT_EQ(pawnAttack[BLACK][H7], squares({G6}));
    EXPECT_EQ(pawnAttack[WHITE][H8], 0u);
    EXPECT_EQ(pawnAttack[BLACK][E1], 0u);
    EXPECT_EQ(pawnAttack[WHITE][E4], squares({D5, F5}));
    EXPECT_EQ(knightAttack[A1], squares({B3, C2}));
    EXPECT_EQ(popCount(knightAttack[D4]), 8);
    EXPECT_EQ(knightAttack[H8], squares({G6, F7}));
    EXPECT_EQ(kingAttack[A1], squares({A2, B1, B2}));
    EXPECT_EQ(popCount(kingAttack[E4]), 8);
    EXPECT_EQ(filesAround[0], file[1]);
    EXPECT_EQ(filesAround[7], file[6]);
    EXPECT_EQ(filesAround[3], file[2] | file[4]);
}

// The set-wise pawn attacks are the union of the per-square table, and the
// squares attacked twice those two pawns of the set reach.
TEST_F(AttackTables, PawnSetsMatchTheSquareTable) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; i++) {
        // The first two rounds fill both edge files, where a set-wise shift could wrap to the
        // other side.
        const uint64_t pawns = (rng() & rng()) | (i < 2 ? file[0] | file[7] : 0);
        for (const Side s : {WHITE, BLACK}) {
            uint64_t once = 0, twice = 0;
            for (uint64_t b = pawns; b;) {
                const uint64_t attacks = pawnAttack[s][popLsb(b)];
                // This must come before once is updated, or every attacked square would count as
                // attacked twice. Two sets are enough, since at most two pawns of a side can
                // attack the same square.
                twice |= once & attacks;
                once |= attacks;
            }
            ASSERT_EQ(pawnAttackSet(pawns, s), once) << pawns << " side " << s;
            ASSERT_EQ(pawnDoubleAttackSet(pawns, s), twice) << pawns << " side " << s;
        }
    }
    EXPECT_EQ(pawnAttackSet(squares({A2, H7}), WHITE), squares({B3, G8}));
    EXPECT_EQ(pawnAttackSet(squares({A7, H2}), BLACK), squares({B6, G1}));
    // C2 attacks B3 and D3, E2 attacks D3 and F3, H2 attacks G3, so only D3 is hit twice.
    EXPECT_EQ(pawnDoubleAttackSet(squares({C2, E2, H2}), WHITE), squares({D3}));
}

TEST_F(AttackTables, BitCountAndLowestBit) {
    std::mt19937_64 rng(11);
    EXPECT_EQ(popCount(0), 0);
    EXPECT_EQ(popCount(~0ULL), 64);
    for (int i = 0; i < 100000; i++) {
        uint64_t b = rng() & rng();
        ASSERT_EQ(popCount(b), std::popcount(b));
        // An empty set has no lowest or highest bit, so lsb and msb are asked only when b is
        // non-zero.
        if (b) {
            ASSERT_EQ(lsb(b), std::countr_zero(b));
            ASSERT_EQ(msb(b), 63 - std::countl_zero(b));
        }
    }
    uint64_t b = squares({C3, A1, H8});
    // popLsb returns the lowest square and clears it in b, so the squares come out in board order,
    // not in the order listed above.
    EXPECT_EQ(popLsb(b), A1);
    EXPECT_EQ(popLsb(b), C3);
    EXPECT_EQ(popLsb(b), H8);
    EXPECT_EQ(b, 0u);
}

}  // namespace
