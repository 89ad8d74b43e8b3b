// The text line of a training record: what is read, what is refused and
// why, and the line written back.
#include "app/training_record.h"

#include <gtest/gtest.h>

#include "support/board_helpers.h"

namespace {

// Feeds text lines to readTrainingLine and compares the returned message and the record with
// tables of expectations. An empty message means that the line was read; any other says which part
// of it is wrong. The last test closes the circle: it writes records with trainingLine and reads
// them again. Each test calls ensureTables first, before a position is set up.
const std::string fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";

TEST(TrainingRecord, ReadsGoodLines) {
    TestSupport::ensureTables();
    struct Case {
        std::string text;
        double score, result;
        std::string fen;  // as the engine writes it back
        int moveNumber;
    };
    // Spaces around the bars are optional, a carriage return at the end is dropped, and missing
    // counters become 0 and 1. Castling letters may name the rooks' files: with the king on g1 and
    // rooks on f1 and h1, HFhf is written back as KQkq.
    const Case good[] = {
        {fen + " | -35 | 0.5", -35, 0.5, fen, 1},
        {fen + " | 25000 | 1.0", 25000, 1, fen, 1},  // large, but a score
        {fen + "|12|0", 12, 0, fen, 1},
        {fen + " | 7 | 1\r", 7, 1, fen, 1},  // a line of a file written on Windows
        {fen + " | 3.5 | 0.0", 3.5, 0, fen, 1},
        {fen + " | -32000 | 0", -32000, 0, fen, 1},                   // the largest score there is
        {"  4k3/8/8/8/8/8/8/3QK3 w - -  | 0 | 0.5", 0, 0.5, fen, 1},  // no counters, spaces around
        {"r3k2r/8/8/8/8/8/8/R3K2R b Qk - 17 42 | 5 | 1", 5, 1, "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 17 42", 42},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3 | 20 | 0.5", 20, 0.5,
         "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", 3},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9 | 1 | 1", 1, 1,
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", 9},
    };
    for (const Case& c : good) {
        ChessTrainingRecord record;
        EXPECT_EQ(readTrainingLine(c.text, record), "") << c.text;
        EXPECT_EQ(record.score, c.score) << c.text;
        EXPECT_EQ(record.result, c.result) << c.text;
        EXPECT_EQ(record.moveNumber, c.moveNumber) << c.text;
        // The move number is kept in the record beside the board, so it has to be passed in to get
        // the full FEN. In 'Qk - 17 42' the 17 comes back from the board and the 42 from the
        // record.
        EXPECT_EQ(ChessFENParser(record.board).get(record.moveNumber), c.fen) << c.text;
    }
}

TEST(TrainingRecord, SaysWhatIsWrongWithBadLines) {
    TestSupport::ensureTables();
    // The line is split at its first two bars, so a third belongs to the result and '1.0 | 3' is
    // refused as a whole. With fewer than two the form itself is wrong, while '| 20 |' has both
    // and fails on its empty result. 1e999 overflows a double and counts as no number; -1e9 is
    // finite and is refused for its size. Among the bad FENs are a missing black king and a
    // castling right without its rook.
    const std::pair<std::string, std::string> bad[] = {
        {"", "not '<FEN> | <score> | <result>'"},
        {fen, "not '<FEN> | <score> | <result>'"},
        {fen + " | 20", "not '<FEN> | <score> | <result>'"},
        {fen + " | nan | 0.5", "the score 'nan' is not a number"},
        {fen + " | -nan | 0.5", "the score '-nan' is not a number"},
        {fen + " | NaN | 0.5", "the score 'NaN' is not a number"},
        {fen + " | inf | 1.0", "the score 'inf' is not a number"},
        {fen + " | -inf | 0.0", "the score '-inf' is not a number"},
        {fen + " | -Infinity | 0.0", "the score '-Infinity' is not a number"},
        {fen + " | 1e999 | 0.0", "the score '1e999' is not a number"},
        {fen + " | 12abc | 0.5", "the score '12abc' is not a number"},
        {fen + " |  | 0.5", "the score '' is not a number"},
        {fen + " | 40000 | 0.5", "the score 40000 is beyond any score"},
        {fen + " | 99999 | 0.5", "the score 99999 is beyond any score"},
        {fen + " | -1e9 | 0.5", "the score -1e9 is beyond any score"},
        {fen + " | 20 | 0.7", "the result '0.7' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | 2", "the result '2' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | nan", "the result 'nan' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | inf", "the result 'inf' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | 1.0 | 3", "the result '1.0 | 3' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 |", "the result '' is not 1.0, 0.5 or 0.0"},
        {fen + " | 20 | draw", "the result 'draw' is not 1.0, 0.5 or 0.0"},
        {"8/8/8/8/8/8/8/3QK3 w - - 0 1 | 20 | 1.0", "the FEN '8/8/8/8/8/8/8/3QK3 w - - 0 1' is not a position"},
        {"not a fen | 20 | 1.0", "the FEN 'not a fen' is not a position"},
        {" | 20 | 1.0", "the FEN '' is not a position"},
        {"4k3/8/8/8/8/8/8/3QK3 x - - 0 1 | 20 | 1.0", "the FEN '4k3/8/8/8/8/8/8/3QK3 x - - 0 1' is not a position"},
        {"4k3/8/8/8/8/8/8/3QK3 w K - 0 1 | 20 | 1.0", "the FEN '4k3/8/8/8/8/8/8/3QK3 w K - 0 1' is not a position"},
        {"4k3/8/8/8/8/8/8/3QK3 w - e6 0 1 | 20 | 1.0", "the FEN '4k3/8/8/8/8/8/8/3QK3 w - e6 0 1' is not a position"},
    };
    for (const auto& [text, why] : bad) {
        ChessTrainingRecord record;
        // 77 is the score of none of these lines, so it shows whether a failed read touched the
        // record. In '20 | 0.7' a good score comes before the bad result: it must not be stored
        // until the whole line has passed.
        record.score = 77;
        EXPECT_EQ(readTrainingLine(text, record), why) << text;
        EXPECT_EQ(record.score, 77) << "a bad line changed the record: " << text;
    }
}

// The line written is the generator's: the FEN as the engine writes it, a
// whole score without decimals, a fractional one in the fewest digits that
// read back the same, and the result with one decimal. It reads back as
// the record it came from.
TEST(TrainingRecord, WritesLinesThatReadBackTheSame) {
    TestSupport::ensureTables();
    // -0.30000000000000004 needs all 17 digits, since fewer would read back as another double,
    // while 7.000 shrinks to 7. Castling letters are put in the order KQkq, so qkQ becomes Qkq.
    const std::pair<std::string, std::string> cases[] = {
        {fen + " | -35 | 0.5", fen + " | -35 | 0.5"},
        {fen + "|12|1", fen + " | 12 | 1.0"},
        {fen + " | 3.5 | 0", fen + " | 3.5 | 0.0"},
        {fen + " | 0.1 | 0", fen + " | 0.1 | 0.0"},
        {fen + " | -0.30000000000000004 | 1", fen + " | -0.30000000000000004 | 1.0"},
        {fen + " | 7.000 | 0.50", fen + " | 7 | 0.5"},
        {"4k3/8/8/8/8/8/8/3QK3 w - - | 1 | 1", fen + " | 1 | 1.0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b qkQ - 17 42 | 5 | 1", "r3k2r/8/8/8/8/8/8/R3K2R b Qkq - 17 42 | 5 | 1.0"},
    };
    for (const auto& [text, written] : cases) {
        ChessTrainingRecord record, again;
        ASSERT_EQ(readTrainingLine(text, record), "") << text;
        EXPECT_EQ(trainingLine(record), written) << text;
        ASSERT_EQ(readTrainingLine(trainingLine(record), again), "") << text;
        EXPECT_EQ(again.score, record.score) << text;
        EXPECT_EQ(again.result, record.result) << text;
        EXPECT_EQ(again.moveNumber, record.moveNumber) << text;
        // Equal hash keys stand in for comparing the two positions square by square.
        EXPECT_EQ(again.board.hashKey, record.board.hashKey) << text;
    }
    // The generator's own lines, from a FEN and an integer score.
    EXPECT_EQ(trainingLine(fen, -12, 0.0), fen + " | -12 | 0.0");
    EXPECT_EQ(trainingLine(fen, 0, 0.5), fen + " | 0 | 0.5");
    EXPECT_EQ(trainingLine(fen, 31000, 1.0), fen + " | 31000 | 1.0");
}

}  // namespace
