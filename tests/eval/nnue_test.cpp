// The network evaluation: accumulators kept along random games against a
// refresh from scratch, the vector output against the plain one, the file
// format and its refusals, and the choice of evaluation.
#include "eval/nnue.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "eval/eval.h"
#include "search/search_params.h"
#include "support/board_helpers.h"
#include "support/process.h"

namespace {

using TestSupport::boardFromFen;
using TestSupport::legalMoves;

// A network with random weights of the given spread: larger weights than a
// trained network's, so that wrong sums show.
std::unique_ptr<ChessNetwork> randomNetwork(uint64_t seed, int spread, int buckets = 1) {
    auto net = std::make_unique<ChessNetwork>();
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> w(-spread, spread), out(-Nnue::MAX_OUTPUT_WEIGHT, Nnue::MAX_OUTPUT_WEIGHT);
    for (int16_t& v : net->inputWeights) v = int16_t(w(rng));
    for (int16_t& v : net->inputBias) v = int16_t(w(rng) + 60);
    net->outputBuckets = buckets;
    for (int i = 0; i < buckets * 2 * Nnue::HIDDEN; i++) net->outputWeights[i] = int16_t(out(rng));
    for (int b = 0; b < buckets; b++) net->outputBias[b] = w(rng) * 100;
    return net;
}

bool sameAccumulators(const ChessAccumulator& a, const ChessAccumulator& b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0 && a.flip[0] == b.flip[0] && a.flip[1] == b.flip[1];
}

// Positions with castling both ways (standard and Chess960), en passant,
// promotions with and without capture.
const char* const START_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1k1r3/ppp2ppp/2q5/3pP3/8/8/PPPQ1PPP/R1K1R3 w EAea d6 0 1",
    "8/2P1k3/8/3pP3/8/8/4Kp2/6N1 w - d6 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
};

// Random games from several positions: after every move (and every null
// move) the lazily updated accumulators equal a refresh, and after taking
// moves back the stack's entries below are still right. With mirrored
// inputs too, where a king crossing the middle (castling long, a Chess960
// castling, a king walk) makes its viewer's half start again.
TEST(Network, UpdatedAccumulatorsEqualARefreshAlongRandomGames) {
    TestSupport::ensureTables();
    for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored inputs" : "inputs as they are");
    const auto net = randomNetwork(1, 400);
    net->mirrored = mirrored;
    std::mt19937_64 rng(7);
    ChessNetworkStack stack;
    for (const char* fen : START_POSITIONS) {
        for (int game = 0; game < 20; game++) {
            ChessBoard board = boardFromFen(fen);
            stack.reset(*net, board, SearchParams::NetworkRefreshDistance);
            std::vector<std::pair<ChessMove, ChessMoveRec>> line;
            for (int ply = 0; ply < 60; ply++) {
                const auto moves = legalMoves(board);
                // Now and then a move back, a null move, or several plies
                // without an evaluation (entries computed later in a row).
                if (moves.empty() || (!line.empty() && rng() % 5 == 0)) {
                    if (line.empty()) break;
                    board.unMakeMove(line.back().first, line.back().second);
                    line.pop_back();
                    stack.pop();
                } else {
                    ChessMoveRec rec;
                    const ChessMove m = moves[rng() % moves.size()];
                    stack.push(m, board.side);
                    board.makeMove(m, rec);
                    line.emplace_back(m, rec);
                }
                if (rng() % 3 == 0) continue;
                ChessAccumulator fresh;
                net->refresh(board, fresh);
                ASSERT_TRUE(sameAccumulators(stack.current(board), fresh))
                    << fen << " game " << game << " ply " << ply << ": " << ChessFENParser(board).get();
                ASSERT_EQ(stack.evaluate(board), net->evaluate(board));
            }
            ASSERT_EQ(stack.depth(), int(line.size()));
            // A null move changes no input: only the side to move.
            if (!board.inCheck()) {
                ChessMoveRec rec;
                const int before = stack.evaluate(board);
                board.makeNullMove(rec);
                stack.pushNull();
                EXPECT_EQ(stack.evaluate(board), net->evaluate(board));
                EXPECT_TRUE(sameAccumulators(stack.current(board), [&] {
                    ChessAccumulator a;
                    net->refresh(board, a);
                    return a;
                }()));
                board.unMakeNullMove(rec);
                stack.pop();
                EXPECT_EQ(stack.evaluate(board), before);
            }
        }
    }
    }
}

// Each bucket of material has its output: a position of n pieces (kings
// included) uses output (n - 2) / 4, through the stack as from scratch; a
// network of one output uses it always.
TEST(Network, OutputBucketFollowsThePieceCount) {
    TestSupport::ensureTables();
    auto net = randomNetwork(12, 100, Nnue::OUTPUT_BUCKETS);
    std::fill(std::begin(net->outputWeights), std::end(net->outputWeights), int16_t(0));
    for (int b = 0; b < Nnue::OUTPUT_BUCKETS; b++) net->outputBias[b] = (b + 1) * Nnue::QA * Nnue::QB;
    const std::pair<const char*, int> cases[] = {
        {"8/8/3k4/8/8/4K3/8/8 w - - 0 1", 0},
        {"8/2P1k3/8/4P3/8/8/4K3/8 b - - 0 1", 0},
        {"8/2P1k3/8/4P3/8/8/4Kp2/8 b - - 0 1", 0},
        {"8/2P1k3/8/4P3/8/8/4Kp2/6N1 b - - 0 1", 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1},
        {"r4rk1/pp2qppp/2n1b3/3p4/3P4/2NB1N2/PP3PPP/R2Q1RK1 w - - 0 1", 5},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7},
    };
    ChessNetworkStack stack;
    for (const auto& [fen, bucket] : cases) {
        const ChessBoard board = boardFromFen(fen);
        EXPECT_EQ(net->bucketOf(board), bucket) << fen;
        EXPECT_EQ(net->evaluate(board), (bucket + 1) * Nnue::SCALE) << fen;
        stack.reset(*net, board, SearchParams::NetworkRefreshDistance);
        EXPECT_EQ(stack.evaluate(board), (bucket + 1) * Nnue::SCALE) << fen;
    }
    net->outputBuckets = 1;
    EXPECT_EQ(net->evaluate(boardFromFen(cases[6].first)), Nnue::SCALE);
}

// The moves that take a king across the middle, castling by where the
// king lands.
TEST(Network, KingChangesWing) {
    TestSupport::ensureTables();
    struct Case {
        const char* fen;
        const char* move;
        bool changes;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1d2", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", false},  // castling short
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", true},   // castling long
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", false},  // a rook
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1b1", true},  // Chess960, long: the king lands on c1
        {"1rk4r/8/8/8/8/8/8/1RK4R w HBhb - 0 1", "c1h1", true},  // Chess960, short from c1
        {"1rk4r/8/8/8/8/8/8/1RK4R b HBhb - 0 1", "c8c7", false},
    };
    for (const Case& c : cases) {
        const ChessBoard board = boardFromFen(c.fen);
        const ChessMove found = TestSupport::findMove(board, c.move);
        ASSERT_FALSE(found.isNull()) << c.fen << " " << c.move;
        EXPECT_EQ(Nnue::kingChangesWing(found, board.side), c.changes) << c.fen << " " << c.move;
    }
}

// With mirrored inputs a position and its mirror left to right (no castling
// rights) give the same inputs, so the same score, whatever the weights;
// with the inputs as they are they do not.
TEST(Network, MirroredInputsScoreMirrorImagesTheSame) {
    TestSupport::ensureTables();
    const auto net = randomNetwork(21, 300);
    const std::pair<const char*, const char*> pairs[] = {
        {"r4rk1/pp2qppp/2n1b3/3p4/3P4/2NB1N2/PP3PPP/R2Q1RK1 w - - 0 1",
         "1kr4r/pppq2pp/3b1n2/4p3/4P3/2N1BN2/PPP3PP/1KR1Q2R w - - 0 1"},
        {"8/2P1k3/8/4P3/8/8/4Kp2/6N1 b - - 0 1", "8/3k1P2/8/3P4/8/8/2pK4/1N6 b - - 0 1"},
        {"8/8/3k4/8/8/4K3/8/8 w - - 0 1", "8/8/4k3/8/8/3K4/8/8 w - - 0 1"},
    };
    int differ = 0;
    for (const auto& [a, b] : pairs) {
        net->mirrored = true;
        EXPECT_EQ(net->evaluate(boardFromFen(a)), net->evaluate(boardFromFen(b))) << a;
        net->mirrored = false;
        differ += net->evaluate(boardFromFen(a)) != net->evaluate(boardFromFen(b));
    }
    EXPECT_GE(differ, 2);
}

// The vector output (AVX2 or SSE2, as this program is built) gives the
// plain code's integers, also with accumulators beyond the clipping range
// at both ends and the largest output weights.
TEST(Network, VectorOutputEqualsThePlainOutput) {
    TestSupport::ensureTables();
    std::mt19937_64 rng(3);
    for (int round = 0; round < 200; round++) {
        const auto net = randomNetwork(round, 2000, Nnue::OUTPUT_BUCKETS);
        ChessAccumulator acc;
        std::uniform_int_distribution<int> value(-600, 600);
        for (auto& half : acc.values)
            for (int16_t& v : half) v = int16_t(round % 10 == 0 ? (rng() % 2 ? 32767 : 255) : value(rng));
        if (round % 10 == 0)
            for (int16_t& w : net->outputWeights)
                w = int16_t(rng() % 2 ? Nnue::MAX_OUTPUT_WEIGHT : -Nnue::MAX_OUTPUT_WEIGHT);
        for (int b = 0; b < Nnue::OUTPUT_BUCKETS; b++)
            for (Side s : {WHITE, BLACK})
                ASSERT_EQ(net->evaluate(acc, s, b), net->evaluateReference(acc, s, b)) << round << " output " << b;
    }
}

// Mirroring the board and swapping the colours swaps the viewers: the
// score for the side to move stays.
TEST(Network, ColourMirroredPositionsScoreTheSame) {
    TestSupport::ensureTables();
    const auto net = randomNetwork(5, 300);
    const std::pair<const char*, const char*> pairs[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1"},
        {"8/2P1k3/8/4P3/8/8/4Kp2/6N1 b - - 0 1", "6n1/4kP2/8/8/4p3/8/2p1K3/8 w - - 0 1"},
    };
    for (const auto& [a, b] : pairs) EXPECT_EQ(net->evaluate(boardFromFen(a)), net->evaluate(boardFromFen(b))) << a;
}

TEST(Network, FileRoundTripAndRefusals) {
    TestSupport::ensureTables();
    TestSupport::TempDir dir;
    const auto net = randomNetwork(9, 100);
    ASSERT_TRUE(net->save(dir.file("n.vnn")));
    auto loaded = std::make_unique<ChessNetwork>();
    ASSERT_EQ(loaded->load(dir.file("n.vnn")), "");
    EXPECT_EQ(std::memcmp(loaded.get(), net.get(), sizeof(ChessNetwork)), 0);
    EXPECT_EQ(dir.read("n.vnn")[8], 1);  // version 1: the inputs as they are

    // Mirrored inputs: version 2, the same arrays.
    auto mirrored = randomNetwork(9, 100);
    mirrored->mirrored = true;
    ASSERT_TRUE(mirrored->save(dir.file("m.vnn")));
    EXPECT_EQ(dir.read("m.vnn")[8], 2);
    EXPECT_EQ(dir.read("m.vnn").size(), ChessNetwork::FILE_SIZE);
    ASSERT_EQ(loaded->load(dir.file("m.vnn")), "");
    EXPECT_TRUE(loaded->mirrored);
    EXPECT_EQ(std::memcmp(loaded->inputWeights, mirrored->inputWeights, sizeof loaded->inputWeights), 0);
    ASSERT_EQ(loaded->load(dir.file("n.vnn")), "");
    EXPECT_FALSE(loaded->mirrored);

    // An output for each bucket of material: version 3, whose head says
    // the flags and the outputs; every weight comes back.
    for (const bool flag : {false, true}) {
        auto bucketed = randomNetwork(10, 100, Nnue::OUTPUT_BUCKETS);
        bucketed->mirrored = flag;
        ASSERT_TRUE(bucketed->save(dir.file("b.vnn")));
        const std::string bytes = dir.read("b.vnn");
        EXPECT_EQ(bytes[8], 3);
        EXPECT_EQ(bytes.size(), bucketed->fileSize());
        EXPECT_EQ(bytes.size(), ChessNetwork::MAX_FILE_SIZE);
        ASSERT_EQ(loaded->load(dir.file("b.vnn")), "");
        EXPECT_EQ(std::memcmp(loaded.get(), bucketed.get(), sizeof(ChessNetwork)), 0);
        std::string badFlags = bytes, badOutputs = bytes;
        badFlags[16] = 4;
        badOutputs[20] = 3;
        for (const auto& [content, message] : {std::pair{badFlags, "flags 4"}, {badOutputs, "has 3 outputs"},
                                               {bytes.substr(0, 20), "cut short"}, {bytes + "x", "longer than the"}}) {
            dir.write("bad.vnn", content);
            const std::string error = loaded->load(dir.file("bad.vnn"));
            EXPECT_NE(error.find(message), std::string::npos) << error;
        }
    }
    ASSERT_EQ(loaded->load(dir.file("n.vnn")), "");

    const std::string good = dir.read("n.vnn");
    std::string wrongMagic = good, wrongSize = good.substr(0, good.size() - 2), wrongHidden = good, wrongVersion = good,
                badOutput = good;
    wrongMagic[0] = 'X';
    wrongHidden[12] = 1;
    wrongVersion[8] = 7;
    // The first output weight (little-endian int16) set to 0x7f00.
    const size_t output = 16 + 2 * (size_t(Nnue::INPUTS) * Nnue::HIDDEN + Nnue::HIDDEN);
    badOutput[output] = 0;
    badOutput[output + 1] = 0x7f;
    const std::pair<std::string, std::string> cases[] = {
        {wrongMagic, "not a Velmor network file"},           {wrongSize, "bytes, expected"},
        {wrongHidden, "hidden neurons, this program needs"}, {wrongVersion, "version 7"},
        {badOutput, "output weight out of range"},           {"", "not a Velmor network file"},
    };
    for (const auto& [content, message] : cases) {
        dir.write("bad.vnn", content);
        const std::string error = loaded->load(dir.file("bad.vnn"));
        EXPECT_NE(error.find(message), std::string::npos) << error;
        // The network in use is kept.
        EXPECT_EQ(std::memcmp(loaded.get(), net.get(), sizeof(ChessNetwork)), 0) << message;
    }
    EXPECT_NE(loaded->load(dir.file("missing.vnn")).find("cannot open"), std::string::npos);

    // A folder, an endless device and a network with more bytes than its
    // head promises: refused (the folder used to throw out of the loader,
    // the device to be read until memory ran out).
    dir.write("long.vnn", good + "x");
    const std::pair<std::string, std::string> paths[] = {
        {dir.path(), "is a folder, not a network file"},
        {"/dev/zero", "not a Velmor network file"},
        {dir.file("long.vnn"), "longer than the"},
    };
    for (const auto& [path, message] : paths) {
        if (path == "/dev/zero" && !std::filesystem::exists(path)) continue;
        const std::string error = loaded->load(path);
        EXPECT_NE(error.find(message), std::string::npos) << path << ": " << error;
        EXPECT_EQ(std::memcmp(loaded.get(), net.get(), sizeof(ChessNetwork)), 0) << path;
    }
}

// The built-in network loads, and gives the start position a modest score.
TEST(Network, BuiltInNetworkScoresTheStartPositionNearZero) {
    TestSupport::ensureTables();
    const ChessBoard start = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_LT(std::abs(ChessNetwork::builtIn().evaluate(start)), 60);
    // A queen up is clearly better for the side that has it.
    const ChessBoard queenUp = boardFromFen("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_GT(ChessNetwork::builtIn().evaluate(queenUp), 400);
}

// Which evaluation plays: the network by default, the hand-written one with
// UseNNUE off or a personality in force; a refused file keeps the network.
TEST(Network, EvaluationInPlayFollowsTheSwitchesAndFiles) {
    TestSupport::ensureTables();
    TestSupport::TempDir dir;
    ChessEval eval;
    ChessPawnHashTable pawns;
    const ChessBoard board = boardFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int network = ChessNetwork::builtIn().evaluate(board);
    const int handWritten = eval.evaluateFull(board, pawns);
    ASSERT_NE(network, handWritten);
    EXPECT_EQ(eval.evaluateInPlay(board, pawns), network);
    eval.useNetwork = false;
    EXPECT_EQ(eval.evaluateInPlay(board, pawns), handWritten);
    eval.useNetwork = true;
    dir.write("p.txt", "PawnValue=150\n");
    ASSERT_TRUE(eval.loadPersonality(dir.file("p.txt")));
    EXPECT_FALSE(eval.networkInUse());
    EXPECT_EQ(eval.evaluateInPlay(board, pawns), eval.evaluateFull(board, pawns));
    eval.loadPersonality("");
    EXPECT_TRUE(eval.networkInUse());

    const auto other = randomNetwork(11, 50);
    ASSERT_TRUE(other->save(dir.file("other.vnn")));
    EXPECT_EQ(eval.loadNetwork(dir.file("other.vnn")), "");
    EXPECT_EQ(eval.evaluateInPlay(board, pawns), other->evaluate(board));
    dir.write("bad.vnn", "nonsense");
    EXPECT_NE(eval.loadNetwork(dir.file("bad.vnn")), "");
    EXPECT_EQ(eval.evaluateInPlay(board, pawns), other->evaluate(board));
    EXPECT_EQ(eval.loadNetwork(""), "");
    EXPECT_EQ(eval.evaluateInPlay(board, pawns), network);
}

}  // namespace
