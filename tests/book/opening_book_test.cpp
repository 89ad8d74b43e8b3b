// Reading book files, the weighted choice of a book move and the listing,
// on small books written by the tests and on a book built by polyglot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "book/book_helpers.h"

using booktest::encode;
using booktest::listing;
using booktest::pgMove;
using booktest::RawEntry;
using booktest::START_FEN;
using TestSupport::boardFromFen;
using TestSupport::findMove;
using TestSupport::TempDir;

namespace {

const std::string CASTLING_FEN = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";

uint64_t keyOf(const std::string& fen) {
    return ChessOpeningBook().makePolyglotHashKey(boardFromFen(fen));
}

// Entries sorted by key as in a real book; entries of one key keep their order.
std::string bookBytes(std::vector<RawEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RawEntry& a, const RawEntry& b) { return a.key < b.key; });
    return encode(entries);
}

// Opens a book written into dir; seeds the choice for repeatable tests.
void openBook(ChessOpeningBook& book, const TempDir& dir, const std::string& bytes, uint64_t seed = 1) {
    dir.write("book.bin", bytes);
    ASSERT_TRUE(book.open(dir.file("book.bin")));
    book.seed(seed);
}

// The position after moves in coordinate text from the start position.
ChessBoard boardAfter(const std::vector<const char*>& moves) {
    ChessBoard board = boardFromFen(START_FEN);
    for (const char* text : moves) {
        ChessMoveRec rec;
        board.makeMove(findMove(board, text), rec);
    }
    return board;
}

ChessMove bookMove(ChessOpeningBook& book, const ChessBoard& board) {
    booktest::LegalList legal(board);
    return book.findBookMove(board, legal.list, legal.list.size());
}

TEST(BookFile, ReadsBigEndianFields) {
    TempDir dir;
    ChessOpeningBook book;
    const std::vector<RawEntry> entries = {{0x0102030405060708ULL, 0x090A, 0x0B0C, 0x0D0E0F10},
                                           {0xF1F2F3F4F5F6F7F8ULL, 0xF9FA, 0xFBFC, 0xFDFEFF00}};
    openBook(book, dir, encode(entries));
    EXPECT_TRUE(book.isOpen());
    EXPECT_EQ(book.size(), 2u);
    BookFileEntry e;
    ASSERT_TRUE(book.read(1, e));
    EXPECT_EQ(e.key, 0xF1F2F3F4F5F6F7F8ULL);
    EXPECT_EQ(e.move, 0xF9FA);
    EXPECT_EQ(e.weight, 0xFBFC);
    EXPECT_EQ(e.learn[0], 0xFDFE);
    EXPECT_EQ(e.learn[1], 0xFF00);
    ASSERT_TRUE(book.read(0, e));
    EXPECT_EQ(e.key, 0x0102030405060708ULL);
    EXPECT_EQ(e.move, 0x090A);
    EXPECT_EQ(e.weight, 0x0B0C);
    EXPECT_EQ(e.learn[0], 0x0D0E);
    EXPECT_EQ(e.learn[1], 0x0F10);
    // Past the end, far past the end: a clean failure, and the book still reads.
    for (unsigned long index : {2UL, 3UL, 1UL << 40, ~0UL}) EXPECT_FALSE(book.read(index, e)) << index;
    EXPECT_TRUE(book.read(1, e));
    EXPECT_EQ(e.key, 0xF1F2F3F4F5F6F7F8ULL);

    book.close();
    EXPECT_FALSE(book.isOpen());
    EXPECT_EQ(book.size(), 0u);
    EXPECT_FALSE(book.read(0, e));
}

TEST(BookFile, MissingFile) {
    TempDir dir;
    ChessOpeningBook book;
    const ChessBoard start = boardFromFen(START_FEN);
    EXPECT_FALSE(book.open(dir.file("absent.bin")));
    EXPECT_FALSE(book.isOpen());
    EXPECT_EQ(bookMove(book, start).data, 0u);
    EXPECT_EQ(listing(book, start, true), "");
    EXPECT_EQ(listing(book, start, false), "book not loaded\n");

    // A failed open also closes the book that was open before.
    openBook(book, dir, encode({{keyOf(START_FEN), pgMove("e2e4"), 1}}));
    EXPECT_EQ(bookMove(book, start), findMove(start, "e2e4"));
    EXPECT_FALSE(book.open(dir.file("absent.bin")));
    EXPECT_FALSE(book.isOpen());
    EXPECT_EQ(book.size(), 0u);
    EXPECT_EQ(bookMove(book, start).data, 0u);
    // A directory is no book either way: no move, no crash.
    if (book.open(dir.path())) {
        EXPECT_EQ(bookMove(book, start).data, 0u);
    }
}

TEST(BookFile, EmptyFileOpensAndHasNoMove) {
    TempDir dir;
    ChessOpeningBook book;
    openBook(book, dir, "");
    EXPECT_TRUE(book.isOpen());
    EXPECT_EQ(book.size(), 0u);
    const ChessBoard start = boardFromFen(START_FEN);
    EXPECT_EQ(bookMove(book, start).data, 0u);
    EXPECT_EQ(listing(book, start), "");
    BookFileEntry e;
    EXPECT_FALSE(book.read(0, e));
}

// The last entry is cut short: it is not counted and its position is not found;
// the whole entries before it are still used.
TEST(BookFile, TruncatedLastEntryIsIgnored) {
    const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // The key after 1.e4 is the larger one, so its entry comes last.
    ASSERT_LT(keyOf(START_FEN), keyOf(afterE4));
    const std::string bytes =
        bookBytes({{keyOf(afterE4), pgMove("e7e5"), 3}, {keyOf(START_FEN), pgMove("e2e4"), 5}});
    for (size_t cut : {1u, 8u, 15u}) {
        TempDir dir;
        ChessOpeningBook book;
        openBook(book, dir, bytes.substr(0, bytes.size() - cut));
        SCOPED_TRACE(cut);
        EXPECT_EQ(book.size(), 1u);
        BookFileEntry e;
        EXPECT_FALSE(book.read(1, e));
        const ChessBoard start = boardFromFen(START_FEN), black = boardFromFen(afterE4);
        EXPECT_EQ(bookMove(book, black).data, 0u);
        EXPECT_EQ(listing(book, black), "");
        EXPECT_EQ(bookMove(book, start), findMove(start, "e2e4"));
        EXPECT_EQ(listing(book, start), "   e2-e4 =         5 (100.00 %)\n");
    }
}

// The file loses entries while it is open: lookups that reach past the new
// end fail without a move.
TEST(BookFile, FileShrinkingWhileOpen) {
    TempDir dir;
    ChessOpeningBook book;
    std::vector<RawEntry> entries;
    for (uint64_t k = 1; k <= 64; k++) entries.push_back({k, pgMove("e2e4"), 1});
    entries.push_back({keyOf(START_FEN), pgMove("d2d4"), 1});
    openBook(book, dir, bookBytes(entries));
    const ChessBoard start = boardFromFen(START_FEN);
    EXPECT_EQ(bookMove(book, start), findMove(start, "d2d4"));
    std::filesystem::resize_file(dir.file("book.bin"), 16 * 10 + 3);
    EXPECT_EQ(book.size(), 65u);
    BookFileEntry e;
    EXPECT_FALSE(book.read(20, e));
    EXPECT_TRUE(book.read(9, e));
    EXPECT_EQ(e.key, 10u);
    EXPECT_EQ(bookMove(book, start).data, 0u);
    EXPECT_EQ(listing(book, start), "");
}

// Junk: random bytes, unsorted keys, moves from empty squares or of the
// opponent, moves that are not legal. Whatever comes out is legal or nothing.
TEST(BookFile, JunkNeverGivesAnIllegalMove) {
    const ChessBoard start = boardFromFen(START_FEN);
    const uint64_t startKey = keyOf(START_FEN);
    std::mt19937_64 bytes(2024);
    std::string noise;
    for (int i = 0; i < 16 * 500 + 7; i++) noise += char(bytes() & 0xFF);
    std::vector<RawEntry> junkMoves = {{startKey, 0xFFFF, 9},           {startKey, pgMove("e4e5"), 7},
                                       {startKey, pgMove("e7e5"), 5},  {startKey, pgMove("e1e2"), 8},
                                       {startKey, pgMove("a1a8"), 6},  {startKey, pgMove("e2e5"), 9},
                                       {startKey, pgMove("g1f3"), 30}};
    std::vector<RawEntry> unsorted = junkMoves;
    for (uint64_t k = 0; k < 200; k++) unsorted.push_back({bytes(), uint16_t(bytes()), uint16_t(bytes())});
    std::shuffle(unsorted.begin(), unsorted.end(), bytes);
    const std::string files[] = {noise, noise + bookBytes(junkMoves), bookBytes(junkMoves), encode(unsorted),
                                 std::string(16 * 40, '\xFF'), std::string(16 * 40, '\0')};
    booktest::LogCapture log;
    const std::vector<ChessMove> legal = TestSupport::legalMoves(start);
    for (size_t f = 0; f < std::size(files); f++) {
        TempDir dir;
        ChessOpeningBook book;
        openBook(book, dir, files[f], f);
        for (int draw = 0; draw < 200; draw++) {
            const ChessMove m = bookMove(book, start);
            if (!m.isNull()) {
                EXPECT_NE(std::find(legal.begin(), legal.end(), m), legal.end()) << m.text();
            }
        }
        // The listing shows whatever the entries say, in its usual form.
        const std::string text = listing(book, start);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line == "not found") continue;
            const bool weightField =
                line.size() > 20 && line.substr(11, 9).find_first_not_of(" 0123456789") == std::string::npos;
            EXPECT_TRUE(line.substr(8, 3) == " = " && weightField && line.substr(20, 2) == " (" &&
                        line.ends_with(" %)"))
                << line;
        }
    }
    // The sorted junk book does offer its one legal move sometimes.
    TempDir dir;
    ChessOpeningBook book;
    openBook(book, dir, bookBytes(junkMoves), 7);
    int legalCount = 0;
    for (int draw = 0; draw < 400; draw++) legalCount += bookMove(book, start) == findMove(start, "g1f3");
    EXPECT_GT(legalCount, 100);
    EXPECT_LT(legalCount, 400);
    EXPECT_NE(log.text().find("WARNING invalid book move : Ke1xe2"), std::string::npos);
}

// Weight 0 marks a move the book keeps but never plays, wherever the entry
// stands among the position's entries; with no other entry there is no
// book move at all.
TEST(BookChoice, ZeroWeightEntriesAreNeverChosen) {
    const uint64_t key = keyOf(START_FEN);
    const ChessBoard start = boardFromFen(START_FEN);
    const struct {
        std::vector<RawEntry> entries;
        const char* only;  // the one move ever chosen, nullptr for none
    } cases[] = {
        {{{key, pgMove("e2e4"), 0}, {key, pgMove("d2d4"), 1}}, "d2d4"},
        {{{key, pgMove("e2e4"), 1}, {key, pgMove("d2d4"), 0}}, "e2e4"},
        {{{key, pgMove("e2e4"), 0}, {key, pgMove("g1f3"), 0}, {key, pgMove("c2c4"), 7}}, "c2c4"},
        {{{key, pgMove("b1c3"), 0}}, nullptr},
        {{{key, pgMove("g1f3"), 0}, {key, pgMove("e2e4"), 0}, {key + 1, pgMove("a2a3"), 5}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.only ? c.only : "no move");
        for (uint64_t seed : {1, 2, 3}) {
            TempDir dir;
            ChessOpeningBook book;
            openBook(book, dir, bookBytes(c.entries), seed);
            std::set<uint32_t> chosen;
            for (int i = 0; i < 60; i++) chosen.insert(bookMove(book, start).data);
            EXPECT_EQ(chosen, std::set<uint32_t>{c.only ? findMove(start, c.only).data : 0u}) << "seed " << seed;
        }
    }
    // Nothing to list when no entry has a weight.
    TempDir dir;
    ChessOpeningBook book;
    openBook(book, dir, bookBytes({{key, pgMove("b1c3"), 0}}));
    EXPECT_EQ(listing(book, start), "not found\n");
}

// The position's legal moves decide: a book move must be one of the first
// count moves given, else it is refused with a warning.
TEST(BookChoice, BookMoveMustBeLegal) {
    TempDir dir;
    ChessOpeningBook book;
    const ChessBoard castling = boardFromFen(CASTLING_FEN);
    const uint64_t key = keyOf(CASTLING_FEN);
    booktest::LegalList legal(castling);
    const struct {
        const char* move;
        std::string expected;
        const char* warning;
    } cases[] = {
        {"e1g1", "O-O", nullptr},
        {"e1c1", "O-O-O", nullptr},
        {"e1h1", "O-O", nullptr},  // the king taking its own rook, as Polyglot books store castling
        {"e1a1", "O-O-O", nullptr},
        {"a2a5", "", "invalid book move : a2-a5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        booktest::LogCapture log;
        openBook(book, dir, encode({{key, pgMove(c.move), 10}}));
        const ChessMove m = book.findBookMove(castling, legal.list, legal.list.size());
        EXPECT_EQ(m.text(), c.expected);
        if (!m.isNull()) {
            EXPECT_TRUE(m.isCastling());
        }
        if (c.warning)
            EXPECT_NE(log.text().find(std::string("WARNING ") + c.warning), std::string::npos) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
    // The same legal move outside the count given is refused.
    openBook(book, dir, encode({{key, pgMove("e1g1"), 10}}));
    booktest::LogCapture log;
    EXPECT_EQ(book.findBookMove(castling, legal.list, 0).data, 0u);
    EXPECT_NE(log.text().find("invalid book move : O-O"), std::string::npos);
}

// Probability of each entry under the rule of the choice: one uniform draw in
// 0..w per entry with w > 0, the first strictly largest draw wins (the first
// entry with w > 0 when no draw exceeds 0). Computed over every combination
// of draws; at least one weight must be non-zero.
std::vector<double> exactChances(const std::vector<uint16_t>& weights) {
    std::vector<double> chances(weights.size(), 0.0);
    std::vector<int> draws(weights.size(), 0);
    double combinations = 1;
    for (uint16_t w : weights) combinations *= w + 1;
    while (true) {
        int best = 0, chosen = -1;
        for (size_t i = 0; i < weights.size(); i++)
            if (weights[i] && (chosen < 0 || draws[i] > best)) best = draws[i], chosen = int(i);
        chances[chosen] += 1 / combinations;
        size_t i = 0;
        while (i < weights.size() && draws[i] == weights[i]) draws[i++] = 0;
        if (i == weights.size()) break;
        draws[i]++;
    }
    return chances;
}

TEST(BookChoice, FrequenciesFollowTheWeightedDraws) {
    const ChessBoard start = boardFromFen(START_FEN);
    const uint64_t key = keyOf(START_FEN);
    const std::vector<const char*> moves = {"e2e4", "d2d4", "g1f3", "c2c4", "b1c3"};
    const std::vector<std::vector<uint16_t>> weightSets = {{6, 3, 1}, {1, 1}, {0, 1, 3, 0, 6}, {20, 0, 5, 1}};
    const int draws = 20000;
    for (const auto& weights : weightSets) {
        std::vector<RawEntry> entries;
        for (size_t i = 0; i < weights.size(); i++) entries.push_back({key, pgMove(moves[i]), weights[i]});
        // A neighbour key on each side, as in a real book.
        entries.push_back({key - 1, pgMove("a2a3"), 5});
        entries.push_back({key + 1, pgMove("h2h3"), 5});
        TempDir dir;
        ChessOpeningBook book;
        openBook(book, dir, bookBytes(entries), 42);
        std::map<uint32_t, int> counts;
        for (int i = 0; i < draws; i++) counts[bookMove(book, start).data]++;
        const std::vector<double> chances = exactChances(weights);
        int counted = 0;
        for (size_t i = 0; i < weights.size(); i++) {
            const int n = counts[findMove(start, moves[i]).data];
            counted += n;
            SCOPED_TRACE(::testing::Message() << "weights set " << &weights - &weightSets[0] << " entry " << i);
            EXPECT_NEAR(double(n) / draws, chances[i], 0.015);
            // A weight-0 entry is never chosen.
            if (weights[i] == 0) {
                EXPECT_EQ(n, 0);
            }
        }
        EXPECT_EQ(counted, draws) << "a move outside the position's entries was chosen";
    }
    // The heavier entry is chosen more often.
    const std::vector<double> c = exactChances({6, 3, 1});
    EXPECT_GT(c[0], c[1]);
    EXPECT_GT(c[1], c[2]);
}

TEST(BookChoice, SameSeedSameChoices) {
    const ChessBoard start = boardFromFen(START_FEN);
    const uint64_t key = keyOf(START_FEN);
    const std::string bytes =
        bookBytes({{key, pgMove("e2e4"), 50}, {key, pgMove("d2d4"), 40}, {key, pgMove("c2c4"), 30}});
    TempDir dir;
    ChessOpeningBook a, b;
    openBook(a, dir, bytes, 99);
    openBook(b, dir, bytes, 99);
    std::vector<uint32_t> first, second;
    for (int i = 0; i < 100; i++) {
        first.push_back(bookMove(a, start).data);
        second.push_back(bookMove(b, start).data);
    }
    EXPECT_EQ(first, second);
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 1u);
}

// Opening a book reseeds the generator with the wall clock in milliseconds.
TEST(BookChoice, OpenSeedsFromTheClock) {
    TempDir dir;
    dir.write("book.bin", "");
    const auto nowMs = [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
    };
    ChessOpeningBook book;
    const uint64_t before = nowMs();
    ASSERT_TRUE(book.open(dir.file("book.bin")));
    const uint64_t after = nowMs();
    const uint64_t draw = book.randomUpTo(~0ULL - 1);
    bool matched = false;
    for (uint64_t ms = before; ms <= after && !matched; ms++) {
        std::mt19937_64 reference(ms);
        matched = uint64_t((__extension__(unsigned __int128)(reference()) * (~0ULL)) >> 64) == draw;
    }
    EXPECT_TRUE(matched) << "no seed between " << before << " and " << after << " ms gives the first draw";
}

// The draw in 0..w is the high word of output * (w + 1), drawn again while
// the low word is below 2^64 mod (w + 1); a new book starts from seed 5489.
TEST(BookChoice, UniformDrawFromTheGenerator) {
    __extension__ typedef unsigned __int128 u128;
    ChessOpeningBook book;
    std::mt19937_64 reference(5489);
    for (uint64_t w : {1ULL, 2ULL, 6ULL, 100ULL, 65535ULL, 1ULL << 63, ~0ULL - 1, 0ULL}) {
        const uint64_t n = w + 1;
        const uint64_t threshold = (0 - n) % n;
        u128 product;
        do product = u128(reference()) * n;
        while (uint64_t(product) < threshold);
        EXPECT_EQ(book.randomUpTo(w), uint64_t(product >> 64)) << w;
    }
    // w = 2^63 rejects about half the outputs: the two stay in step anyway.
    for (int i = 0; i < 200; i++) {
        const uint64_t n = (1ULL << 63) + 1;
        u128 product;
        do product = u128(reference()) * n;
        while (uint64_t(product) < (0 - n) % n);
        ASSERT_EQ(book.randomUpTo(1ULL << 63), uint64_t(product >> 64)) << i;
    }
    // Every value of 0..6 comes out about equally often.
    book.seed(7);
    int counts[7] = {};
    for (int i = 0; i < 70000; i++) {
        const uint64_t r = book.randomUpTo(6);
        ASSERT_LE(r, 6u);
        counts[r]++;
    }
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

TEST(BookListing, Format) {
    TempDir dir;
    ChessOpeningBook book;
    const uint64_t key = keyOf(START_FEN);
    openBook(book, dir,
             bookBytes({{key, pgMove("g1f3"), 27},
                        {key, pgMove("e2e4"), 13},
                        {key, pgMove("h2h4"), 0},
                        {key, pgMove("d2d4"), 10},
                        {key + 1, pgMove("a2a3"), 99}}));
    const ChessBoard start = boardFromFen(START_FEN);
    std::ostringstream out;
    book.showBookMoves(start, true, out);
    EXPECT_EQ(out.str(),
              "  Ng1-f3 =        27 (54.00 %)\n"
              "   e2-e4 =        13 (26.00 %)\n"
              "   d2-d4 =        10 (20.00 %)\n");
    // The caller's stream keeps its number format.
    out.str("");
    out << 1.5 << ' ' << 7;
    EXPECT_EQ(out.str(), "1.5 7");

    // Largest weights, thirds, castling and capture texts.
    const std::string promotionFen = "rn4k1/1P6/8/3pP3/8/8/8/R3K2R w KQ d6 0 1";
    const uint64_t pkey = keyOf(promotionFen);
    openBook(book, dir,
             bookBytes({{pkey, pgMove("b7a8q"), 65535},
                        {pkey, pgMove("e1g1"), 65535},
                        {pkey, pgMove("e5d6"), 65535},
                        {pkey, pgMove("e1h1"), 1}}));
    EXPECT_EQ(listing(book, boardFromFen(promotionFen)),
              " b7xa8=Q =     65535 (33.33 %)\n"
              "     O-O =     65535 (33.33 %)\n"
              "   e5xd6 =     65535 (33.33 %)\n"
              "     O-O =         1 (0.00 %)\n");

    // Not in the book, all weights 0, book switched off, book closed.
    const ChessBoard other = boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(listing(book, other), "");
    openBook(book, dir, bookBytes({{key, pgMove("g1f3"), 0}, {key, pgMove("e2e4"), 0}}));
    EXPECT_EQ(listing(book, start), "not found\n");
    EXPECT_EQ(listing(book, start, false), "book not loaded\n");
    book.close();
    EXPECT_EQ(listing(book, start), "");
    EXPECT_EQ(listing(book, start, false), "book not loaded\n");
}

// A book that polyglot built from the games of tests/data/book-games.pgn
// (polyglot make-book -min-game 1: 2 points per win, 1 per draw, entries of
// the losing side dropped).
struct FixtureGame {
    std::vector<const char*> moves;  // coordinate text, castling as king onto rook
    int whiteScore;                  // 2 win, 1 draw, 0 loss
};
const FixtureGame fixtureGames[] = {
    {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1h1", "g8f6", "d2d3", "e8h8"}, 2},
    {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "c2c3", "g8f6"}, 2},
    {{"e2e4", "d7d5", "e4e5", "f7f5", "e5f6", "g8f6", "d2d4", "e7e6"}, 1},
    {{"d2d4", "d7d5", "b1c3", "b8c6", "c1f4", "c8f5", "d1d2", "d8d7", "e1a1", "e8a8"}, 1},
    {{"h2h4", "g7g5", "h4g5", "h7h6", "g5h6", "f8g7", "h6h7", "g7f6", "h7g8q", "h8g8"}, 2},
    {{"h2h4", "g7g5", "h4g5", "h7h6", "g5h6", "f8g7", "h6h7", "g7f6", "h7g8n", "h8g8"}, 2},
    {{"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6"}, 0},
};

std::string fixturePath() {
    return std::string(VELMOR_TEST_DATA) + "/book-games.bin";
}

TEST(BookFixture, PolyglotBookOfKnownGames) {
    ChessOpeningBook book;
    ASSERT_TRUE(book.open(fixturePath()));
    EXPECT_EQ(book.size(), 33u);
    // Every move of the side that did not lose is in the book under our key
    // of the position, with the points it scored.
    std::set<std::pair<uint64_t, uint16_t>> checked;
    for (const FixtureGame& game : fixtureGames) {
        ChessBoard board = boardFromFen(START_FEN);
        for (const char* text : game.moves) {
            const int score = board.side == WHITE ? game.whiteScore : 2 - game.whiteScore;
            std::vector<BookFileEntry> entries;
            const bool found = book.findEntries(book.makePolyglotHashKey(board), entries);
            int points = 0;
            for (const FixtureGame& g : fixtureGames) {
                // Points of this move over every game that reached the same position with it.
                ChessBoard b = boardFromFen(START_FEN);
                for (const char* t : g.moves) {
                    if (b.hashKey == board.hashKey && std::string(t) == text)
                        points += b.side == WHITE ? g.whiteScore : 2 - g.whiteScore;
                    ChessMoveRec rec;
                    b.makeMove(findMove(b, t), rec);
                }
            }
            SCOPED_TRACE(std::string(text) + " in " + ChessFENParser(board).get());
            if (score > 0) {
                ASSERT_TRUE(found);
                auto it = std::find_if(entries.begin(), entries.end(),
                                       [&](const BookFileEntry& e) { return e.move == pgMove(text); });
                ASSERT_NE(it, entries.end());
                EXPECT_EQ(it->weight, points);
                checked.insert({it->key, it->move});
            }
            ChessMoveRec rec;
            board.makeMove(findMove(board, text), rec);
        }
    }
    EXPECT_EQ(checked.size(), 33u) << "every entry of the book is a move of the games";
}

TEST(BookFixture, ListingsAndChoices) {
    ChessOpeningBook book;
    ASSERT_TRUE(book.open(fixturePath()));
    const struct {
        std::vector<const char*> moves;
        const char* expected;
    } cases[] = {
        {{},
         "   e2-e4 =         5 (50.00 %)\n"
         "   h2-h4 =         4 (40.00 %)\n"
         "   d2-d4 =         1 (10.00 %)\n"},
        {{"e2e4"},
         "   c7-c5 =         2 (66.67 %)\n"
         "   d7-d5 =         1 (33.33 %)\n"},
        {{"e2e4", "d7d5", "e4e5", "f7f5"}, "   e5xf6 =         1 (100.00 %)\n"},
        {{"h2h4", "g7g5", "h4g5", "h7h6", "g5h6", "f8g7", "h6h7", "g7f6"},
         " h7xg8=Q =         2 (50.00 %)\n"
         " h7xg8=N =         2 (50.00 %)\n"},
        {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"},
         "     O-O =         2 (50.00 %)\n"
         "   c2-c3 =         2 (50.00 %)\n"},
        {{"d2d4", "d7d5", "b1c3", "b8c6", "c1f4", "c8f5", "d1d2", "d8d7"}, "   O-O-O =         1 (100.00 %)\n"},
        // Lost by white: the book has no white move here.
        {{"e2e4", "c7c5"}, ""},
    };
    for (const auto& c : cases) {
        ChessBoard board = boardAfter(c.moves);
        EXPECT_EQ(listing(book, board), c.expected) << ChessFENParser(board).get();
    }

    // The promotion position: both promotions are chosen, nothing else.
    const ChessBoard promotion = boardAfter(cases[3].moves);
    std::set<std::string> chosen;
    for (int i = 0; i < 200; i++) chosen.insert(bookMove(book, promotion).text());
    EXPECT_EQ(chosen, (std::set<std::string>{"h7xg8=Q", "h7xg8=N"}));
    // Castling stored as king onto rook is played as castling.
    booktest::LogCapture log;
    const ChessBoard castling = boardAfter(cases[4].moves);
    chosen.clear();
    for (int i = 0; i < 200; i++) chosen.insert(bookMove(book, castling).text());
    EXPECT_EQ(chosen, (std::set<std::string>{"O-O", "c2-c3"}));
    EXPECT_EQ(log.text().find("invalid book move"), std::string::npos);
}

}  // namespace
