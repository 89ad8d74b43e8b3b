#pragma once

#include <cstddef>
#include <cstdint>

#include "eval/nnue.h"

namespace TestSupport {

// Sets the bias of every output of a network (one for each bucket of
// material, or one) and, where not 0, all of each output's weights on the
// side to move's half (own) and the other half (other): networks whose
// scores go to the ends of what the file format allows.
inline void setEveryOutput(ChessNetwork& net, int32_t bias, int own = 0, int other = 0) {
    for (int b = 0; b < net.outputBuckets; b++) {
        net.outputBias[b] = bias;
        int16_t* weights = net.outputWeights + size_t(b) * 2 * Nnue::HIDDEN;
        for (int i = 0; i < Nnue::HIDDEN; i++) {
            if (own) weights[i] = int16_t(own);
            if (other) weights[Nnue::HIDDEN + i] = int16_t(other);
        }
    }
}

}  // namespace TestSupport
