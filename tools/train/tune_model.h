#pragma once

// The tuner's model of the hand-written evaluation: each position traced
// once into the parameters it uses, and the evaluation and its gradient as
// functions of the parameter values.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/training_record.h"
#include "eval/eval.h"

// One traced position: the parameters it uses (White's uses minus Black's,
// as a range of the shared arrays) and what the taper needs.
struct TunePosition {
    uint64_t first;  // into TuneData::terms and TuneData::uses
    uint32_t count;
    // The king-danger uses by side, White's then Black's, from safetyFirst
    // in TuneData::safetyTerms and TuneData::safetyUses.
    uint64_t safetyFirst;
    uint8_t safetyCount[2];
    float midWeight;  // phase / 24 x scale / 32
    float endWeight;  // (24 - phase) / 24 x scale / 32
    float result;     // 1, 0.5, 0 for White
    float score;      // the search score, White's point of view
    float startEval;  // the evaluation with the starting values
    uint32_t record;  // its number in the data (from 0, in the order read), which decides the split
};

struct TuneData {
    std::vector<TunePosition> positions;
    std::vector<uint16_t> terms;
    std::vector<float> uses;
    std::vector<uint16_t> safetyTerms;
    std::vector<float> safetyUses;
};

// Traces the records [begin, end) of a chunk whose first is record number
// firstRecord into data (one part per thread). A position an endgame rule
// scores uses no parameter and is left out.
void traceRecords(const std::vector<ChessTrainingRecord>& records, size_t begin, size_t end, uint64_t firstRecord,
                  const ChessEval& eval, TuneData& data);

struct TuneModel {
    std::vector<double> mid, end;  // by parameter

    // The king-danger sums of one side (0 White, 1 Black) of a position.
    void danger(const TuneData& d, const TunePosition& p, int side, double& dangerMid, double& dangerEnd) const {
        const uint64_t first = p.safetyFirst + (side == 0 ? 0 : p.safetyCount[0]);
        dangerMid = dangerEnd = 0;
        for (uint64_t k = first; k < first + p.safetyCount[side]; k++) {
            dangerMid += d.safetyUses[k] * mid[d.safetyTerms[k]];
            dangerEnd += d.safetyUses[k] * end[d.safetyTerms[k]];
        }
    }

    double evaluate(const TuneData& d, const TunePosition& p) const {
        double m = 0, e = 0;
        for (uint64_t k = p.first; k < p.first + p.count; k++) {
            m += d.uses[k] * mid[d.terms[k]];
            e += d.uses[k] * end[d.terms[k]];
        }
        // Each side's king danger costs that side (see eval_terms.h).
        for (int side = 0; side < 2; side++) {
            if (!p.safetyCount[side]) continue;
            double dangerMid, dangerEnd;
            danger(d, p, side, dangerMid, dangerEnd);
            const double sign = side == 0 ? -1 : 1;
            dangerMid = std::max(dangerMid, 0.0);
            m += sign * dangerMid * dangerMid / EvalTerm::SAFETY_MID_DIVISOR;
            e += sign * std::max(dangerEnd, 0.0) / EvalTerm::SAFETY_END_DIVISOR;
        }
        return m * p.midWeight + e * p.endWeight;
    }

    // Adds scale times the evaluation's derivative by every parameter of the
    // position to g (g[2t] by the middle-game value of parameter t,
    // g[2t + 1] by its endgame value): the uses for the linear terms, the
    // chain rule through the king-danger penalty for the others.
    void addGradient(const TuneData& d, const TunePosition& p, double scale, double* g) const {
        for (uint64_t j = p.first; j < p.first + p.count; j++) {
            const size_t term = d.terms[j];
            g[2 * term] += scale * d.uses[j] * p.midWeight;
            g[2 * term + 1] += scale * d.uses[j] * p.endWeight;
        }
        uint64_t j = p.safetyFirst;
        for (int side = 0; side < 2; side++) {
            if (!p.safetyCount[side]) continue;
            double dangerMid, dangerEnd;
            danger(d, p, side, dangerMid, dangerEnd);
            const double sign = side == 0 ? -1 : 1;
            const double slopeMid = sign * 2 * std::max(dangerMid, 0.0) / EvalTerm::SAFETY_MID_DIVISOR;
            const double slopeEnd = dangerEnd > 0 ? sign / EvalTerm::SAFETY_END_DIVISOR : 0.0;
            for (const uint64_t last = j + p.safetyCount[side]; j < last; j++) {
                const size_t term = d.safetyTerms[j];
                g[2 * term] += scale * d.safetyUses[j] * slopeMid * p.midWeight;
                g[2 * term + 1] += scale * d.safetyUses[j] * slopeEnd * p.endWeight;
            }
        }
    }
};
