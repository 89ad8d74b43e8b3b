#pragma once

#include <span>
#include <string>

// Every tunable number of the search, once: its name, its value, the range
// a tuner may move it in and the step of a tuning run. Depths are in plies,
// scores in centipawns, histories on the scale of ChessHistory::MAX.
//
// In a normal build each is a compile-time constant. A tuning build
// (VELMOR_TUNE) makes them variables that the front end sets as UCI spin
// options of the same names, and the "spsa" command lists them in the input
// format of OpenBench's SPSA tuner.
#define VELMOR_SEARCH_PARAMETERS(P)                                                                          \
    /* Aspiration windows: the first half-width, the first depth that uses one, the growth of the          \
       half-width after a fail (percent) and the half-width past which the window opens whole. */           \
    P(AspirationWindow, 11, 5, 40, 2)                                                                       \
    P(AspirationDepth, 5, 2, 10, 1)                                                                         \
    P(AspirationGrowthPercent, 48, 20, 100, 5)                                                              \
    P(AspirationOpenWindow, 1019, 300, 3000, 100)                                                           \
    /* Root ordering before the first iteration: captures by victim (weight) and attacker (divisor) with a   \
       bonus, losing ones divided down after the quiets; castling; quiets by the evaluation after them. */   \
    P(RootVictimWeight, 8, 1, 32, 1)                                                                        \
    P(RootAttackerDivisor, 8, 1, 32, 1)                                                                     \
    P(RootLosingCaptureDivisor, 8, 1, 32, 1)                                                                \
    P(RootCaptureBonus, 78298, 10000, 200000, 5000)                                                         \
    P(RootCastlingValue, 98391, 10000, 200000, 5000)                                                        \
    P(RootQuietBase, 4276, 0, 40000, 500)                                                                   \
    /* Reverse futility: the static evaluation beats beta by a margin per ply. */                           \
    P(RfpDepth, 4, 0, 12, 1)                                                                                \
    P(RfpMarginPerPly, 70, 40, 120, 5)                                                                      \
    P(RfpImprovingBonus, 60, 20, 100, 5)                                                                    \
    /* Null move: reduction by depth and by the evaluation's lead over beta. */                             \
    P(NullMoveDepth, 2, 2, 64, 1)                                                                            \
    P(NullMoveBase, 5, 2, 6, 1)                                                                             \
    P(NullMoveDepthDivisor, 5, 3, 8, 1)                                                                     \
    P(NullMoveEvalDivisor, 206, 100, 400, 20)                                                               \
    P(NullMoveEvalMaxReduction, 3, 0, 6, 1)                                                                 \
    /* ProbCut: a capture that beats beta by a margin at a reduced depth; the table's entry stops it when   \
       it is this close to the depth and below the margin. */                                              \
    P(ProbCutDepth, 5, 3, 64, 1)                                                                             \
    P(ProbCutMargin, 177, 80, 300, 10)                                                                      \
    P(ProbCutReduction, 4, 2, 6, 1)                                                                         \
    P(ProbCutTtDepthMargin, 3, 1, 6, 1)                                                                     \
    /* Internal iterative reduction without a table move: from this depth, by these plies. */               \
    P(IirDepth, 7, 2, 64, 1)                                                                                 \
    P(IirReduction, 1, 1, 3, 1)                                                                             \
    /* Late-move pruning: quiets after base + percent * depth^2 / 100 (times a factor when improving). */   \
    P(LmpDepth, 8, 0, 12, 1)                                                                                \
    P(LmpBase, 4, 1, 6, 1)                                                                                  \
    P(LmpQuadraticPercent, 48, 25, 100, 5)                                                                  \
    P(LmpImprovingFactor, 2, 1, 4, 1)                                                                       \
    /* Futility: quiets that cannot lift the evaluation to alpha. */                                        \
    P(FutilityDepth, 8, 0, 12, 1)                                                                           \
    P(FutilityMarginBase, 86, 30, 200, 10)                                                                  \
    P(FutilityMarginPerPly, 83, 40, 150, 5)                                                                 \
    /* History pruning: near the horizon (reduced depth below this; 0: off), a quiet whose histories fall   \
       below -margin * depth goes. */                                                                      \
    P(HistoryPruneDepth, 0, 0, 8, 1)                                                                        \
    P(HistoryPruneMargin, 4000, 1000, 12000, 500)                                                           \
    /* SEE pruning of quiets (per ply) and captures (per ply squared). */                                   \
    P(SeePruningDepth, 8, 0, 12, 1)                                                                         \
    P(SeeQuietMargin, 60, 20, 120, 5)                                                                       \
    P(SeeCaptureMargin, 23, 5, 60, 3)                                                                       \
    /* Singular extension: depth, how far the table's entry may lie below it, the divisor of the depth     \
       of the search without the move, margin per ply, double extension margin. */                          \
    P(SingularDepth, 7, 5, 64, 1)                                                                           \
    P(SingularTtDepthMargin, 3, 1, 6, 1)                                                                    \
    P(SingularDepthDivisor, 2, 2, 4, 1)                                                                     \
    P(SingularMarginPerPly, 1, 1, 4, 1)                                                                     \
    P(DoubleExtensionMargin, 18, 5, 50, 3)                                                                  \
    P(DoubleExtensionLimit, 6, 2, 12, 1)                                                                    \
    /* Late-move reductions from this depth: the log-log table and its adjustments (plies more at non-PV    \
       and not improving nodes, less for the killers and counter move and for checks), the margin above     \
       the best score that searches a reduced move deeper, and the margin per ply below it, shallower. */   \
    P(LmrDepth, 2, 2, 6, 1)                                                                                 \
    P(LmrBase, 76, 30, 130, 5)                                                                              \
    P(LmrDivisor, 223, 170, 320, 10)                                                                        \
    P(LmrNonPv, 2, 0, 2, 1)                                                                                 \
    P(LmrNotImproving, 1, 0, 2, 1)                                                                          \
    P(LmrRefutation, 1, 0, 2, 1)                                                                            \
    P(LmrCheck, 1, 0, 2, 1)                                                                                 \
    P(LmrHistoryDivisor, 7456, 3000, 16000, 500)                                                            \
    P(LmrCaptureBase, 2, 0, 4, 1)                                                                           \
    P(LmrCaptureHistoryDivisor, 6018, 2000, 12000, 500)                                                     \
    P(LmrDeeperMargin, 34, 10, 100, 5)                                                                      \
    P(LmrShallowerPerPly, 1, 0, 4, 1)                                                                       \
    /* More reduction at nodes expected to fail high, and for quiets when the table move is noisy. */       \
    P(LmrCutNode, 0, 0, 3, 1)                                                                               \
    P(LmrTtNoisy, 0, 0, 2, 1)                                                                               \
    /* Less reduction at nodes that are or were on a principal variation (the table keeps it). */         \
    P(LmrTtPv, 0, 0, 2, 1)                                                                                  \
    /* Quiescence search: delta and SEE margins. */                                                         \
    P(QsDeltaMargin, 152, 50, 300, 10)                                                                      \
    P(QsSeeMargin, 105, 0, 200, 10)                                                                         \
    /* In check in the quiescence search, once a move has escaped mate, at most this many quiet evasions    \
       (0: all of them). */                                                                                 \
    P(QsQuietEvasions, 0, 0, 4, 1)                                                                          \
    /* Razoring: near the horizon (depth up to this; 0: off), an evaluation this far per ply below alpha    \
       asks the quiescence search, which ends the node when it confirms the fail low. */                    \
    P(RazorDepth, 0, 0, 6, 1)                                                                               \
    P(RazorMarginPerPly, 300, 100, 800, 25)                                                                 \
    /* A fail high's score drawn toward beta (1) or not (0): by depth in the search, halfway at the stand   \
       pat of the quiescence search. After a move raises alpha, the remaining moves are searched a ply      \
       shallower at depths above 2 and below this (0: off). */                                              \
    P(FailHighBlend, 0, 0, 1, 1)                                                                            \
    P(AlphaRaiseReductionDepth, 0, 0, 16, 1)                                                                \
    /* Futility of captures: a capture (not checking, not promoting) whose victim, capture history and a    \
       margin per reduced ply plus one cannot lift the evaluation to alpha goes (0: off). The quiescence    \
       search stands pat on the table's score when its bound lies on the right side of the evaluation (1)   \
       or on the evaluation alone (0). */                                                                   \
    P(CaptureFutilityMargin, 198, 0, 400, 20)                                                               \
    P(QsTtStandPat, 1, 0, 1, 1)                                                                             \
    /* A table move that is not singular: two plies shallower at non-PV nodes when its score beats beta     \
       and at expected cut nodes (1), or one ply when its score fails either way (0). */                    \
    P(SingularNegativeTwo, 0, 0, 1, 1)                                                                      \
    /* Move ordering: the weight of the victim's exchange value in a noisy move's ordering value. */         \
    P(OrderVictimWeight, 16, 4, 64, 2)                                                                      \
    /* History bonus: a * depth^2 + b * depth, at most c. */                                                \
    P(HistoryBonusQuadratic, 17, 4, 32, 2)                                                                  \
    P(HistoryBonusLinear, 135, 32, 256, 16)                                                                 \
    P(HistoryBonusMax, 1199, 400, 2400, 100)                                                                \
    /* Quiet histories also of the moves four and six plies back (1) or not (0); a node that fails low     \
       rewards the quiet move that led to it by this percent of the bonus of its depth. */                 \
    P(HistoryFarContinuations, 0, 0, 1, 1)                                                                  \
    /* The butterfly history told apart by whether the opponent attacks the origin and the destination. */  \
    P(HistoryThreats, 1, 0, 1, 1)                                                                           \
    P(PriorFailLowPercent, 0, 0, 200, 10)                                                                   \
    /* Correction history: each table's weight (an entry times its weight over 8192 centipawns), the most   \
       the whole correction moves the evaluation, and the divisor of a node's (score - eval) * depth. */     \
    P(CorrPawnWeight, 255, 0, 1024, 16)                                                                     \
    P(CorrNonPawnWeight, 0, 0, 1024, 16)                                                                    \
    P(CorrContinuationWeight, 0, 0, 1024, 16)                                                               \
    P(CorrMax, 64, 8, 256, 8)                                                                               \
    P(CorrBonusDivisor, 8, 2, 32, 1)                                                                        \
    /* Time: shares of the clock (per mille of the time left) and scaling; moves to go count up to the      \
       horizon (the lag reserve covers as many moves in sudden death), and the share of the time left      \
       with moves to go divides by them plus a margin. */                                                   \
    P(TimeMovesHorizon, 50, 20, 100, 5)                                                                     \
    P(TimeMovesToGoMargin, 2, 0, 10, 1)                                                                     \
    P(TimeSoftPerMille, 50, 20, 100, 5)                                                                     \
    P(TimeHardPercent, 300, 150, 600, 25)                                                                   \
    P(TimeIncrementPercent, 75, 40, 100, 5)                                                                 \
    P(TimeMaxShareOfClock, 60, 30, 90, 5)                                                                   \
    /* The soft limit's factors (percent), read once the score-drop span plus one iterations have          \
       completed: the best move's stability (base, less per settled iteration, for up to a number of         \
       iterations), the score's fall over the span of iterations (per centipawn, bounded), the share of     \
       the root nodes spent on other moves (slope and offset, bounded). */                                  \
    P(TimeStabilityBase, 120, 80, 200, 5)                                                                   \
    P(TimeStabilityStep, 4, 0, 10, 1)                                                                       \
    P(TimeStableIterationsMax, 10, 2, 20, 1)                                                                \
    P(TimeScoreDropSpan, 3, 1, 6, 1)                                                                        \
    P(TimeScoreDropPerCp, 5, 1, 20, 1)                                                                      \
    P(TimeScoreDropMin, 75, 50, 100, 5)                                                                     \
    P(TimeScoreDropMax, 125, 100, 200, 5)                                                                   \
    P(TimeNodeSpreadSlope, 200, 50, 400, 10)                                                                \
    P(TimeNodeSpreadOffset, 40, 0, 100, 5)                                                                  \
    P(TimeNodeSpreadMin, 50, 20, 100, 5)                                                                    \
    P(TimeNodeSpreadMax, 200, 100, 400, 10)                                                                 \
    /* A soft node limit's hard cap, as a multiple of it. */                                                \
    P(SoftNodesHardFactor, 8, 2, 64, 1)                                                                     \
    /* The network's accumulators: a refresh instead of the updates this many plies from a computed one. */ \
    P(NetworkRefreshDistance, 12, 2, 40, 1)

#ifdef VELMOR_TUNE
#define VELMOR_DECLARE_PARAMETER(name, value, min, max, step) inline int name = value;
#else
#define VELMOR_DECLARE_PARAMETER(name, value, min, max, step) inline constexpr int name = value;
#endif

namespace SearchParams {
VELMOR_SEARCH_PARAMETERS(VELMOR_DECLARE_PARAMETER)
}  // namespace SearchParams

#undef VELMOR_DECLARE_PARAMETER

// One parameter as a tuner sees it.
struct ChessSearchParameter {
    const char* name;
    int defaultValue;
    int min;
    int max;
    int step;
    // Where the value lives: writable only in a tuning build.
    const int* value;
};

// The table of every parameter, in the order above.
std::span<const ChessSearchParameter> searchParameters();
// Sets a parameter by name (a tuning build only; false otherwise, or for an
// unknown name or a value out of range) and rebuilds the tables derived from
// the parameters.
bool setSearchParameter(const char* name, int value);
// The parameters in OpenBench's SPSA input format, one a line:
// "Name, int, value, min, max, step, 0.002".
std::string searchParametersForSpsa();
