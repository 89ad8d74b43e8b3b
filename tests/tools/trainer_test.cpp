// The trainer's parts: data lines, options, the gradient against finite
// differences, quantisation against the engine's integer network.
#include "trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>

#include "support/board_helpers.h"
#include "support/process.h"
#include "support/xml_check.h"
#include "chart.h"

namespace {

// Both accepted lines and the refused ones share one Position, so the values are checked right
// after the call that set them, before the next line is parsed.
TEST(Trainer, ReadsDataLinesAndRefusesBadOnes) {
    // Comes first in the tests here that read positions; those that parse options or draw charts
    // do without it.
    TestSupport::ensureTables();
    Train::Position p;
    ASSERT_TRUE(
        Train::parsePosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3 | -35 | 0.5", p));
    EXPECT_EQ(p.count, 32);
    EXPECT_EQ(p.sideToMove, BLACK);
    // Black is to move and the score still comes back as written: the parser does not turn its
    // sign to suit the side to move.
    EXPECT_EQ(p.score, -35);
    EXPECT_EQ(p.result, 0.5f);
    // Scores beyond the clamp are cut, not refused.
    ASSERT_TRUE(Train::parsePosition("4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | 25000 | 1.0", p));
    // 25000 is cut to 4000. The cut has an upper end too: a score of 99999 is refused as beyond
    // any score, as a later test shows.
    EXPECT_EQ(p.score, 4000);
    EXPECT_EQ(p.count, 3);
    // Each entry breaks the format in one way: nothing at all, no score and result, a score that
    // is no number, a result other than 1.0, 0.5 or 0.0, an empty result, a board without a black
    // king, and text that is no FEN.
    for (const char* bad : {"", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | x | 1.0",
                            "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | 20 | 0.7", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | 20 |",
                            "8/8/8/8/8/8/8/3QK3 w - - 0 1 | 20 | 1.0", "not a fen | 20 | 1.0"})
        EXPECT_FALSE(Train::parsePosition(bad, p)) << bad;
}

// --limit counts the positions read from all files together: a second
// file adds what the first left of the limit (it added nothing when the
// positions of the first counted against its share).
TEST(Trainer, LimitCountsPositionsAcrossFiles) {
    TestSupport::ensureTables();
    TestSupport::TempDir dir;
    std::string a, b;
    for (int i = 0; i < 60; i++) {
        // The score tells where a position came from: the first file counts up from 0 to 59, the
        // second down from 0 to -59. The check on the order below rests on this.
        a += "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | " + std::to_string(i) + " | 1.0\n";
        b += "4k3/8/8/8/8/8/8/3RK3 w - - 0 1 | " + std::to_string(-i) + " | 0.0\n";
    }
    dir.write("a.txt", a);
    dir.write("b.txt", b);
    // Pairs of limit and positions expected from two files of 60. A limit of 0 in the options
    // means no limit, 100 takes 60 and then 40, 60 ends exactly with the first file, 61 takes a
    // single position from the second, and 500 is more than there is.
    const std::pair<uint64_t, size_t> cases[] = {{0, 120}, {100, 100}, {60, 60}, {30, 30}, {61, 61}, {500, 120}};
    for (const auto& [limit, expected] : cases) {
        Train::Options o;
        o.data = {dir.file("a.txt"), dir.file("b.txt")};
        o.limit = limit;
        std::vector<Train::Position> positions;
        std::vector<uint32_t> training, heldOut;
        std::ostringstream progress;
        ASSERT_TRUE(Train::readData(o, positions, training, heldOut, progress)) << progress.str();
        ASSERT_EQ(positions.size(), expected) << limit;
        // Positions must stay in reading order, first file first. With a limit of 61 the last
        // index is 60, which expects the second file's first score, 0.
        for (size_t i = 0; i < positions.size(); i++)
            EXPECT_EQ(positions[i].score, i < 60 ? int(i) : -int(i - 60)) << limit << " " << i;
        // The split into training and held-out positions must account for as many entries as were
        // read, whatever the limit.
        EXPECT_EQ(training.size() + heldOut.size(), expected);
    }
}

// A binary file gives the positions of the text it was made from.
TEST(Trainer, ReadsBinaryFilesAsTheTextTheyCameFrom) {
    TestSupport::ensureTables();
    TestSupport::TempDir dir;
    dir.write("d.txt",
              "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3 | -35 | 0.5\n"
              "bad | 1 | 1\n"
              "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 | 25000 | 1.0\n"
              "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 | 120 | 0.0\n");
    ChessBadLines bad;
    uint64_t written = 0;
    std::string error;
    // The line "bad | 1 | 1" does not make the conversion fail: it is left out, and the three good
    // lines are written.
    ASSERT_TRUE(convertTrainingFile(dir.file("d.txt"), dir.file("d.bin"), ChessDataFormat::Binary, bad, written, error))
        << error;
    std::vector<Train::Position> text, binary;
    ChessBadLines textBad, binaryBad;
    ASSERT_TRUE(Train::readPositions(dir.file("d.txt"), 0, text, textBad, error)) << error;
    ASSERT_TRUE(Train::readPositions(dir.file("d.bin"), 0, binary, binaryBad, error)) << error;
    // The text still holds the bad line, so reading it counts one; the binary file was written
    // without it and counts none. Both give three positions, so they can be compared index by
    // index.
    EXPECT_EQ(textBad.count(), 1u);
    EXPECT_EQ(binaryBad.count(), 0u);
    ASSERT_EQ(text.size(), 3u);
    ASSERT_EQ(binary.size(), 3u);
    for (size_t i = 0; i < text.size(); i++) {
        EXPECT_EQ(binary[i].count, text[i].count) << i;
        EXPECT_EQ(binary[i].occupancy, text[i].occupancy) << i;
        // All 16 elements are compared whatever the piece count is, so the position with three
        // pieces must agree in the whole array as well.
        EXPECT_TRUE(std::equal(text[i].codes, text[i].codes + 16, binary[i].codes)) << i;
        EXPECT_EQ(binary[i].sideToMove, text[i].sideToMove) << i;
        EXPECT_EQ(binary[i].score, text[i].score) << i;
        EXPECT_EQ(binary[i].result, text[i].result) << i;
    }
    // Index 1 is the third line of the text, since the refused second line takes no place in the
    // list.
    EXPECT_EQ(binary[1].score, 4000);  // clamped as from text
}

TEST(Trainer, ParsesOptionsAndExplainsBadOnes) {
    Train::Options o;
    std::string error;
    ASSERT_TRUE(Train::parseOptions({"--data", "a.txt,b.txt", "--out", "net", "--epochs", "3", "--threads", "2", "--lr",
                                     "0.002", "--lambda", "0.4", "--seed", "9", "--scale", "150", "--king-mirror", "1",
                                     "--output-buckets", "8", "--final-lambda", "0.3"},
                                    o, error))
        << error;
    EXPECT_TRUE(o.kingMirror);
    EXPECT_EQ(o.outputBuckets, 8);
    // A comma parts the names of several data files given to one --data.
    EXPECT_EQ(o.data, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(o.epochs, 3);
    EXPECT_EQ(o.threads, 2);
    EXPECT_DOUBLE_EQ(o.learningRate, 0.002);
    EXPECT_DOUBLE_EQ(o.lambda, 0.4);
    EXPECT_DOUBLE_EQ(o.finalLambda, 0.3);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_DOUBLE_EQ(o.scale, 150);
    // Seeds to the top of the 64-bit range, every digit read.
    for (const uint64_t seed : {9223372036854775807ull, 9223372036854775800ull, 1ull}) {
        // The first two seeds differ by 7, but doubles just below 2^63 lie 1024 apart, so a seed
        // read through a double would turn both into 9223372036854775808. The comparison below
        // therefore needs integer parsing. The first seed, 2^63 - 1, is the largest accepted; the
        // table of bad options has the next number refused.
        Train::Options top;
        ASSERT_TRUE(Train::parseOptions({"--data", "a", "--out", "n", "--seed", std::to_string(seed), "--limit", "1"},
                                        top, error))
            << error;
        EXPECT_EQ(top.seed, seed);
        EXPECT_EQ(top.limit, 1u);
    }
    // Arguments paired with a part of the message they must give. Some parts stop early, so the
    // rest of the wording may change without touching this table.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--out", "net"}, "--data FILE and --out FOLDER are required"},
        {{"--data", "a.txt", "--out", "n", "--epochs", "0"}, "--epochs '0': expected an integer"},
        {{"--data", "a.txt", "--out", "n", "--lambda", "2"}, "--lambda '2': expected a number from 0 to 1"},
        {{"--data", "a.txt", "--out", "n", "--final-lambda", "-0.1"}, "--final-lambda '-0.1': expected a number"},
        {{"--data", "a.txt", "--out", "n", "--lr", "-1"}, "--lr '-1'"},
        {{"--data", "a.txt", "--out", "n", "--colour", "red"}, "unknown option --colour"},
        {{"--data", "a.txt", "--out"}, "--out needs a value"},
        {{"--data", "a.txt", "--out", "n", "--mirror", "2"}, "--mirror '2': expected 0 or 1"},
        {{"--data", "a.txt", "--out", "n", "--king-mirror", "yes"}, "--king-mirror 'yes': expected 0 or 1"},
        {{"--data", "a.txt", "--out", "n", "--output-buckets", "4"}, "--output-buckets '4': expected 1 or 8"},
        // --limit 0 read no position: refused, not taken for "all".
        {{"--data", "a.txt", "--out", "n", "--limit", "0"}, "--limit '0': expected an integer of at least 1"},
        {{"--data", "a.txt", "--out", "n", "--seed", "9223372036854775808"}, "--seed '9223372036854775808': expected"},
        {{"--data", "a.txt", "--out", "n", "--seed", "99999999999999999999"}, "--seed '99999999999999999999': expected"},
        {{"--data", "a.txt", "--out", "n", "--seed", "0x10"}, "--seed '0x10': expected"},
    };
    for (const auto& [args, message] : bad) {
        Train::Options fresh;
        EXPECT_FALSE(Train::parseOptions(args, fresh, error));
        // The error string is shared by all rows. A row refused without setting it would still
        // hold the message of the row before, and fail here because no two rows expect the same
        // text.
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

// A score or result that is not a number is refused, not read as 0 or
// clamped, with what is wrong.
TEST(Trainer, RefusesDataLinesWhoseNumbersAreNotNumbers) {
    TestSupport::ensureTables();
    const std::string fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    // The C library's strtod reads nan, inf and hexadecimal, so a parser built on it alone would
    // take '0x10' as 16 and '0x1' as a valid result of 1. 99999 is a number but is refused rather
    // than cut to 4000. Unlike the option messages, these reasons are compared whole.
    const std::pair<std::string, std::string> bad[] = {
        {fen + " | nan | 0.5", "the score 'nan' is not a number"},
        {fen + " | inf | 1.0", "the score 'inf' is not a number"},
        {fen + " | -inf | 0.0", "the score '-inf' is not a number"},
        {fen + " | 99999 | 0.5", "the score 99999 is beyond any score"},
        {fen + " | 20 | nan", "the result 'nan' is not 1.0, 0.5 or 0.0"},
        {fen + " | 0x10 | 0.5", "the score '0x10' is not a number"},
        {fen + " | 20 | 0x1", "the result '0x1' is not 1.0, 0.5 or 0.0"},
        {"8/8/8/8/8/8/8/3QK3 w - - 0 1 | 20 | 1.0", "the FEN '8/8/8/8/8/8/8/3QK3 w - - 0 1' is not a position"},
    };
    for (const auto& [line, why] : bad) {
        Train::Position p;
        std::string reason;
        EXPECT_FALSE(Train::parsePosition(line, p, &reason)) << line;
        EXPECT_EQ(reason, why) << line;
    }
}

TEST(Trainer, RefusesNumbersThatAreNotFiniteOrOutOfRange) {
    for (const std::string option : {"--lr", "--final-lr", "--lambda", "--held-out", "--scale"}) {
        // All six are spellings strtod accepts, with 1e999 overflowing to infinity. NaN needs a
        // check of its own kind: comparisons with it are false, so a test for "below the low end
        // or above the high end" lets it through.
        for (const std::string value : {"nan", "-nan", "inf", "-inf", "infinity", "1e999"}) {
            Train::Options o;
            std::string error;
            EXPECT_FALSE(Train::parseOptions({"--data", "a.txt", "--out", "n", option, value}, o, error))
                << option << " " << value;
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the message begins with the program, the option and the value as typed.
            EXPECT_EQ(error.rfind("velmor-train: " + option + " '" + value + "': expected", 0), 0u) << error;
        }
    }
    // Finite values on both sides of the range: 1e-30 and 5 lie below 10, 20000 above 10000. The
    // message names 0 as the one value outside the range with a meaning.
    for (const std::string value : {"1e-30", "5", "20000"}) {
        Train::Options o;
        std::string error;
        EXPECT_FALSE(Train::parseOptions({"--data", "a.txt", "--out", "n", "--scale", value}, o, error)) << value;
        EXPECT_EQ(error, "velmor-train: --scale '" + value + "': expected centipawns from 10 to 10000 (0: fitted)");
    }
}

// The mirrored inputs are those of the position mirrored left to right.
TEST(Trainer, MirroredInputsAreThoseOfTheMirroredBoard) {
    TestSupport::ensureTables();
    Train::Position p, q;
    // Neither position has castling rights: mirroring puts the kings on the d-file, where the
    // usual rights have no counterpart.
    ASSERT_TRUE(Train::parsePosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - - 0 1 | 0 | 0.5", p));
    ASSERT_TRUE(Train::parsePosition("r2k3r/1bpqpp1p/1pnp2nb/3NP3/3P2p1/p1Q2N2/PPPBBPPP/R2K3R b - - 0 1 | 0 | 0.5", q));
    int a[2][32], b[2][32];
    // The call fills one row of inputs for each of two viewers and returns how many entries of
    // each row are in use. The last argument mirrors the board left to right first.
    const int n = Train::features(p, a, true);
    ASSERT_EQ(n, Train::features(q, b));
    for (int v = 0; v < 2; v++) {
        // Mirroring changes the order in which pieces are met, so the rows are sorted and compared
        // as sets.
        std::sort(a[v], a[v] + n);
        std::sort(b[v], b[v] + n);
        EXPECT_TRUE(std::equal(a[v], a[v] + n, b[v])) << "viewer " << v;
    }
    // The same position without mirroring must differ from its mirrored inputs; otherwise the
    // comparison above would also pass if the argument did nothing.
    Train::features(p, b);
    std::sort(b[0], b[0] + n);
    EXPECT_FALSE(std::equal(a[0], a[0] + n, b[0]));
}

// With inputs mirrored by the king, a position and its mirror left to right
// have the same inputs for each viewer, and the random mirroring of the
// board changes none; a viewer whose king is on the a-d files sees the
// inputs as they are.
TEST(Trainer, KingMirroredInputsAreTheSameForMirrorImages) {
    TestSupport::ensureTables();
    Train::Position p, q;
    ASSERT_TRUE(Train::parsePosition("r4rk1/pp2qppp/2n1b3/3p4/3P4/2NB1N2/PP3PPP/R2Q1RK1 w - - 0 1 | 0 | 0.5", p));
    ASSERT_TRUE(Train::parsePosition("1kr4r/pppq2pp/3b1n2/4p3/4P3/2N1BN2/PPP3PP/1KR1Q2R w - - 0 1 | 0 | 0.5", q));
    auto sorted = [](const Train::Position& x, bool flipBoard, bool kingMirror) {
        int f[2][32];
        const int n = Train::features(x, f, flipBoard, kingMirror);
        std::vector<std::vector<int>> out(2);
        for (int v = 0; v < 2; v++) out[v].assign(f[v], f[v] + n), std::sort(out[v].begin(), out[v].end());
        return out;
    };
    // The kings of p stand on g1 and g8, so its inputs are mirrored for both viewers and land on
    // those of q, whose kings already stand on b1 and b8.
    EXPECT_EQ(sorted(p, false, true), sorted(q, false, true));
    // Flipping the board first takes the kings of p from the g-file to the b-file, where no
    // further mirroring is due, so both ways end at the same inputs.
    EXPECT_EQ(sorted(p, true, true), sorted(p, false, true));
    // Without the king rule the two positions differ, which shows that the equality above comes
    // from the rule.
    EXPECT_NE(sorted(p, false, false), sorted(q, false, false));
    // q's kings stand on b1 and b8: its inputs are not mirrored.
    EXPECT_EQ(sorted(q, false, true), sorted(q, false, false));
}

// The backward pass against central differences of the loss, for weights
// of each array, at a random network and a position it scores unevenly.
TEST(Trainer, GradientMatchesFiniteDifferences) {
    TestSupport::ensureTables();
    Train::Position p;
    ASSERT_TRUE(
        Train::parsePosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 | 120 | 1.0", p));
    // One output, and one for each bucket of material (the position's 32
    // pieces use the last).
    for (const int buckets : {1, Nnue::OUTPUT_BUCKETS}) {
    SCOPED_TRACE(std::to_string(buckets) + " outputs");
    Train::Network net;
    std::mt19937_64 rng(4);
    net.setBuckets(buckets);
    net.randomise(rng);
    const int bucket = Nnue::outputBucket(p.count, buckets);
    ASSERT_EQ(bucket, buckets == 1 ? 0 : 7);
    // No bucket count is set on the gradient here, so positionGradient must shape it like the
    // network: the checks below index its w2 and b2 up to the last bucket.
    Train::Network gradient;
    const float lambda = 0.5f, scale = 150;
    Train::positionGradient(net, p, lambda, scale, gradient);
    int feats[2][32];
    Train::features(p, feats);

    // Takes the weight by reference into the network, so that moving it changes the loss. The
    // slope is the loss at +0.01 less the loss at -0.01, divided by 0.02. The weight is put back
    // from a saved copy, since adding and subtracting in floats may not return to the same value
    // and later checks need the network unchanged.
    auto check = [&](float& weight, float analytic, const std::string& name) {
        const float eps = 1e-2f, kept = weight;
        weight = kept + eps;
        const double up = Train::positionLoss(net, p, lambda, scale);
        weight = kept - eps;
        const double down = Train::positionLoss(net, p, lambda, scale);
        weight = kept;
        const double numeric = (up - down) / (2 * eps);
        // The fixed part of the tolerance covers rounding: an error of 1e-6 in the difference of
        // losses already moves the slope by 5e-5. It also lets a zero gradient pass where the
        // slope is about 2e-4 or less, which is why live neurons are counted below.
        EXPECT_NEAR(analytic, numeric, 2e-4 + 0.05 * std::abs(numeric)) << name;
    };
    const int H = Train::Network::H;
    int nonZero = 0;
    // Samples one neuron in 17, as each round makes five checks and each check evaluates the loss
    // twice.
    for (int i = 0; i < H; i += 17) {
        // w1 holds H weights in a row for each input, so input f and neuron i meet at f * H + i.
        // The fourth input of one viewer and the sixth of the other are certain to exist with 32
        // pieces on the board.
        const size_t us = size_t(feats[0][3]) * H + i, them = size_t(feats[1][5]) * H + i;
        check(net.w1[us], gradient.w1[us], "w1 side to move " + std::to_string(i));
        check(net.w1[them], gradient.w1[them], "w1 other side " + std::to_string(i));
        check(net.b1[i], gradient.b1[i], "b1 " + std::to_string(i));
        // w2 holds 2 * H weights for each output, one half per viewer. For bucket 7 they start at
        // 14 * H, with the other half H further on.
        const size_t out = size_t(bucket) * 2 * H + i;
        check(net.w2[out], gradient.w2[out], "w2 " + std::to_string(i));
        check(net.w2[out + H], gradient.w2[out + H], "w2 other half " + std::to_string(i));
        nonZero += gradient.w1[us] != 0.0f;
    }
    check(net.b2[bucket], gradient.b2[bucket], "b2");
    // The other outputs get no gradient.
    for (int b = 0; b < buckets; b++) {
        // With one output this skips the whole loop; with eight it leaves outputs 0 to 6 to be
        // checked.
        if (b == bucket) continue;
        EXPECT_EQ(gradient.b2[b], 0.0f) << b;
        for (int k = 0; k < 2 * H; k++) ASSERT_EQ(gradient.w2[size_t(b) * 2 * H + k], 0.0f) << b;
    }
    EXPECT_GT(nonZero, 3);  // the check saw live neurons
    // An input the position does not have gets no gradient.
    const int absent = Nnue::featureIndex(WHITE, WHITE, QUEEN, A8);
    for (int i = 0; i < H; i++) ASSERT_EQ(gradient.w1[size_t(absent) * H + i], 0.0f);
}
    }

// The quantised network's integer output follows the float output closely,
// in the engine's own evaluation of the board.
TEST(Trainer, QuantisedNetworkFollowsTheFloatNetwork) {
    TestSupport::ensureTables();
    for (const auto& [mirrored, buckets] : {std::pair{false, 1}, {true, 1}, {true, Nnue::OUTPUT_BUCKETS}}) {
    SCOPED_TRACE(std::string(mirrored ? "mirrored inputs, " : "inputs as they are, ") + std::to_string(buckets) +
                 " outputs");
    Train::Network net;
    std::mt19937_64 rng(8);
    net.setBuckets(buckets);
    net.randomise(rng);
    net.mirrored = mirrored;
    auto quantised = std::make_unique<ChessNetwork>();
    net.quantise(*quantised);
    // The engine's network has to carry both settings itself: evaluate gets nothing but the board,
    // and must index inputs and choose the output as the float network does.
    EXPECT_EQ(quantised->mirrored, mirrored);
    EXPECT_EQ(quantised->outputBuckets, buckets);
    // Two full boards and one of six pieces, so that with eight outputs more than one can be used,
    // and both colours get the move.
    const char* lines[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 | 0 | 0.5",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1 | 0 | 0.5",
        "8/2P1k3/8/4P3/8/8/4Kp2/6N1 b - - 0 1 | 0 | 0.5",
    };
    for (const char* line : lines) {
        Train::Position p;
        ASSERT_TRUE(Train::parsePosition(line, p));
        // The FEN is the part before the first bar, so the float network and the engine judge the
        // same position from one line.
        const ChessBoard board = TestSupport::boardFromFen(std::string(line).substr(0, std::string(line).find('|')));
        const float real = Train::centipawns(net.forward(p));
        // Rounding the weights to integers costs some precision; up to 10 centipawns is accepted.
        EXPECT_NEAR(quantised->evaluate(board), real, 10.0) << line;
    }
    }
}

// Charts: every series a line, text escaped, rounded ticks that cover the
// values; a chart without points still a document. The XML check itself
// refuses what is not well formed.
TEST(Chart, LineChartsAreWellFormedSvg) {
    Chart::LineChart chart{"loss & <held out>", "epoch", "loss", {}};
    chart.series = {{"training", "#1f77b4", {1, 2, 3}, {0.09, 0.05, 0.04}},
                    {"held <out>", "crimson", {1, 2, 3}, {0.1, std::nan(""), 0.06}}};
    TestSupport::XmlShape shape;
    const std::string doc = Chart::svg(chart);
    ASSERT_EQ(TestSupport::checkXml(doc, shape), "") << doc;
    EXPECT_EQ(shape.root, "svg");
    // The second series has a NaN in the middle, yet each series must still give exactly one line:
    // the gap neither drops it nor splits it in two.
    EXPECT_EQ(shape.elements["polyline"], 2);
    EXPECT_NE(doc.find("loss &amp; &lt;held out&gt;"), std::string::npos);
    EXPECT_EQ(TestSupport::checkXml(Chart::svg(Chart::LineChart{}), shape), "");
    EXPECT_EQ(shape.root, "svg");

    // The range from 5 to 5 has no width, so a step derived from its width would be zero; it must
    // still give at least two rising ticks.
    const std::pair<double, double> ranges[] = {{0.0412, 0.0961}, {0, 1}, {-3.5, 12}, {5, 5}, {1, 400}};
    for (const auto& [low, high] : ranges) {
        const std::vector<double> t = Chart::ticks(low, high, 6);
        // Stops the test here if there are too few ticks, as front and back need a vector that is
        // not empty.
        ASSERT_GE(t.size(), 2u);
        EXPECT_LE(t.front(), low) << low << " " << high;
        EXPECT_GE(t.back(), high) << low << " " << high;
        EXPECT_LE(t.size(), 14u) << low << " " << high;
        for (size_t i = 1; i < t.size(); i++) EXPECT_GT(t[i], t[i - 1]);
    }

    // Epochs are counted: their ticks fall on whole numbers, however few
    // the epochs (two or three of them once had ticks at every half).
    for (const auto& [low, high] : std::vector<std::pair<double, double>>{{1, 2}, {1, 3}, {1, 7}, {3, 3}, {1, 20}, {1, 400}}) {
        // Eight ticks wanted over the range 1 to 2 would call for a step well below 1; the last
        // argument holds them to whole numbers, even if fewer result.
        const std::vector<double> t = Chart::ticks(low, high, 8, true);
        EXPECT_LE(t.front(), low);
        EXPECT_GE(t.back(), high);
        for (const double v : t) EXPECT_EQ(v, std::round(v)) << low << " " << high;
    }
    Chart::LineChart epochs{"loss by epoch", "epoch", "loss", {{"training", "#1f77b4", {1, 2, 3}, {0.3, 0.2, 0.1}}},
                            true};
    const std::string byEpoch = Chart::svg(epochs);
    // The angle brackets tie the search to text between tags, so a coordinate such as 1.5 in an
    // attribute does not count as a label.
    for (const char* half : {">0.5<", ">1.5<", ">2.5<"}) EXPECT_EQ(byEpoch.find(half), std::string::npos) << half;
    EXPECT_NE(byEpoch.find(">2</text>"), std::string::npos);

    // In order: no root, an element left open, a closing tag that does not match, an attribute
    // without quotes, two roots, a bare ampersand, text before the root and a quote left open.
    const std::string bad[] = {"", "<svg>", "<svg></g>", "<svg a=1/>", "<svg/><svg/>", "<svg>a & b</svg>",
                               "text<svg/>", "<svg a=\"x/>"};
    for (const std::string& b : bad) EXPECT_NE(TestSupport::checkXml(b, shape), "") << b;
    // The counterpart to the list above: a declaration, single quotes, a comment and an entity are
    // all well formed, so a checker that refused everything would fail here.
    EXPECT_EQ(TestSupport::checkXml("<?xml version=\"1.0\"?>\n<svg a='1'><!-- c --><g>x &amp; y</g></svg>\n", shape),
              "");
    EXPECT_EQ(shape.elements["g"], 1);
}

}  // namespace
