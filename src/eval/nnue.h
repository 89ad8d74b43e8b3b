#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/score.h"
#include "board/board.h"
#include "board/move.h"
#include "board/types.h"

// The neural-network evaluation (NNUE): 768 inputs (piece type x colour x
// square) seen from each side, a hidden layer of HIDDEN neurons per side
// whose sums (the accumulators) are updated with each move, the two halves
// concatenated (side to move first) through a squared clipped ReLU into one
// output. Integer arithmetic throughout, so every program computes the same
// number: the input layer in int16 scaled by QA, the squared activations
// halved to fit int16, the output weights scaled by QB, the output in
// centipawns after SCALE.
namespace Nnue {

inline constexpr int INPUTS = 768;
// The hidden neurons a side: the built-in network's, chosen when the
// programs are built (VELMOR_HIDDEN; networks of another size are refused).
#ifdef VELMOR_HIDDEN
inline constexpr int HIDDEN = VELMOR_HIDDEN;
#else
inline constexpr int HIDDEN = 256;
#endif
static_assert(HIDDEN % 128 == 0 && HIDDEN >= 128 && HIDDEN <= 4096, "whole tiles of the accumulator update");
inline constexpr int QA = 255;
inline constexpr int QB = 1024;
inline constexpr int SCALE = 400;
// Networks have one output, or one for each of OUTPUT_BUCKETS ranges of the
// number of pieces on the board (kings included): the endgame and the
// middlegame weigh the hidden layer differently.
inline constexpr int OUTPUT_BUCKETS = 8;

// The output a position of that many pieces uses in a network of buckets
// outputs (1 or OUTPUT_BUCKETS): 2-5 pieces the first, 30-32 the last.
inline int outputBucket(int pieces, int buckets) {
    return buckets == 1 ? 0 : (pieces - 2) / 4;
}
// The largest output weight: LANE_PRODUCTS products of a halved square (at
// most 255 * 255 / 2) and such a weight fit in one int32 lane (see
// ChessNetwork::evaluate, which spreads the products of a wider hidden
// layer over more registers).
inline constexpr int MAX_OUTPUT_WEIGHT = 1024;
inline constexpr int LANE_PRODUCTS = 64;
static_assert(int64_t(LANE_PRODUCTS) * ((QA * QA) >> 1) * MAX_OUTPUT_WEIGHT <= INT32_MAX,
              "an output lane of LANE_PRODUCTS products must not overflow");

// The input of a piece of colour side and type on sq as viewer sees it:
// its own pieces first, the board flipped vertically for Black, and left to
// right as well when flip is 7 (see mirrorOf).
inline int featureIndex(Side viewer, Side side, int type, Square sq, int flip = 0) {
    const int relative = side == viewer ? 0 : 384;
    const Square seen = (viewer == WHITE ? sq : (sq ^ 56)) ^ flip;
    return relative + (type - 1) * 64 + seen;
}

// A network of mirrored inputs sees every board with the viewer's king on
// the a-d files: when that king stands on the e-h files, each viewer's
// half sees the board mirrored left to right (the flip of featureIndex, 7;
// else 0). Chess hardly depends on the wing the king chose, so the inputs
// of the other wing learn from both.
inline int mirrorOf(bool mirrored, Square viewerKing) {
    return mirrored && (viewerKing & 7) >= 4 ? 7 : 0;
}

// The pieces a move adds and removes: one of each for a quiet move or a
// promotion, a second removed for a capture, two of each for a castling.
struct PieceChanges {
    struct Piece {
        uint8_t side, type, square;
    };
    Piece added[2], removed[2];
    int addedCount = 0, removedCount = 0;
};

// What a move of side us changes, read from the move alone (it names the
// moving, captured and promoted types; a castling is the king taking its
// own rook).
PieceChanges changesOf(ChessMove move, Side us);
// Whether a move of side us takes its king across the middle of the board
// (d to e file or back, castling included): in a network of mirrored
// inputs, us's half then sees another board and is computed afresh.
bool kingChangesWing(ChessMove move, Side us);

}  // namespace Nnue

// The sums of the hidden layer for both viewers, by Side, and the flip each
// viewer's inputs were taken with (Nnue::mirrorOf).
struct alignas(64) ChessAccumulator {
    int16_t values[2][Nnue::HIDDEN];
    int8_t flip[2] = {0, 0};
};

// The weights of one network, as the programs use them. The file is
// "VLMRNNUE", a version and the hidden size (uint32 each), then the arrays
// below in order, little-endian, the output weights and biases of as many
// outputs as the network has. Version 1 takes the inputs as they are and
// has one output, version 2 mirrors the inputs (Nnue::mirrorOf) and has
// one output; version 3 says both in two more uint32 after the hidden size:
// flags (bit 0: mirrored inputs) and the outputs (1 or 8). A network is
// saved in the first version that holds it.
struct alignas(64) ChessNetwork {
    static constexpr char MAGIC[9] = "VLMRNNUE";
    static constexpr uint32_t VERSION = 1;
    static constexpr uint32_t MIRRORED_VERSION = 2;
    static constexpr uint32_t FLAGGED_VERSION = 3;
    // The size of a file of version 1 or 2.
    static constexpr size_t FILE_SIZE = 16 + 2 * (Nnue::INPUTS * Nnue::HIDDEN + Nnue::HIDDEN + 2 * Nnue::HIDDEN) + 4;
    // The largest file: version 3 with every output.
    static constexpr size_t MAX_FILE_SIZE = FILE_SIZE + 8 + (Nnue::OUTPUT_BUCKETS - 1) * (4 * Nnue::HIDDEN + 4);

    int16_t inputWeights[Nnue::INPUTS * Nnue::HIDDEN];  // by input, then neuron
    int16_t inputBias[Nnue::HIDDEN];
    // By output, then the side to move's half first; outputs past
    // outputBuckets are zero.
    int16_t outputWeights[Nnue::OUTPUT_BUCKETS * 2 * Nnue::HIDDEN];
    int32_t outputBias[Nnue::OUTPUT_BUCKETS] = {};
    bool mirrored = false;  // the inputs mirrored by the viewer's king
    int outputBuckets = 1;  // 1 or Nnue::OUTPUT_BUCKETS

    // The size of this network's file.
    size_t fileSize() const;
    // The output a position uses.
    int bucketOf(const ChessBoard& board) const {
        return Nnue::outputBucket(BitBoards::popCount(board.bitboardAll), outputBuckets);
    }

    // The network compiled into the program.
    static const ChessNetwork& builtIn();

    // Reads a network; on failure returns why and leaves this one as it was.
    std::string load(const std::string& fileName);
    std::string loadFromMemory(const unsigned char* data, size_t size);
    // Writes the file whole or not at all (a ChessWholeFile); false, with
    // why in error when given, when it cannot be written.
    bool save(const std::string& fileName, std::string* error = nullptr) const;

    // The accumulators of a position, from scratch: both, or one viewer's.
    void refresh(const ChessBoard& board, ChessAccumulator& acc) const;
    void refresh(const ChessBoard& board, Side viewer, ChessAccumulator& acc) const;
    // The accumulators after a move: parent's plus the changes, both or one
    // viewer's. The move must not change the viewer's wing (see
    // Nnue::kingChangesWing) when the network is mirrored.
    void update(const ChessAccumulator& parent, const Nnue::PieceChanges& changes, ChessAccumulator& acc) const;
    void update(const ChessAccumulator& parent, const Nnue::PieceChanges& changes, Side viewer,
                ChessAccumulator& acc) const;
    // The output in centipawns for the side to move, of output bucket
    // (vector code where the processor has it).
    int evaluate(const ChessAccumulator& acc, Side sideToMove, int bucket = 0) const;
    // The same in plain integer code, for tests.
    int evaluateReference(const ChessAccumulator& acc, Side sideToMove, int bucket = 0) const;
    // The evaluation of a position from scratch.
    int evaluate(const ChessBoard& board) const;
};

// The search's accumulators, one entry a ply: an entry is computed lazily,
// when a node is evaluated, from the nearest computed entry below it and
// the pieces each move changed.
class ChessNetworkStack {
public:
    // The root's entry, one a ply below it and the quiescence search's
    // last ply: a line never comes near the end.
    static constexpr int SIZE = MAX_PLY + 8;
    static_assert(SIZE >= MAX_PLY + 2, "an entry for the root and for every ply of the longest line");

    // Starts at the first entry with the accumulators of board. Each
    // viewer's half of an entry is brought up to date on its own: from the
    // last entry below where it is computed, or refreshed from the board
    // when that entry is more than refreshDistance plies below (far enough,
    // a refresh costs less than the updates) or when the viewer's king
    // changed wing in between in a mirrored network.
    void reset(const ChessNetwork& net, const ChessBoard& board, int refreshDistance);
    // A move of side us; its changes are worked out when the entry is
    // brought up to date, so that a node never evaluated costs nothing.
    void push(ChessMove move, Side us) {
        Entry& e = *++top;
        e.computed[WHITE] = e.computed[BLACK] = false;
        e.move = move;
        e.mover = us;
    }
    // A null move: no input changes, only the side to move.
    void pushNull() { push(ChessMove(), WHITE); }
    void pop() { --top; }
    // The evaluation of the position at the top, for its side to move.
    int evaluate(const ChessBoard& board);
    // The accumulators at the top, brought up to date.
    const ChessAccumulator& current(const ChessBoard& board);
    int depth() const { return int(top - entries.get()); }

private:
    struct Entry {
        ChessAccumulator acc;
        ChessMove move;  // the move that led here (null: a null move)
        Side mover = WHITE;
        bool computed[2] = {false, false};  // by viewer
    };
    void updateBoth(Entry* from);

    const ChessNetwork* net = nullptr;
    int refreshDistance = 0;
    std::unique_ptr<Entry[]> entries;
    Entry* top = nullptr;
};
