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
    /* Aspiration windows: the first half-width, and the first depth that uses one. */                      \
    P(AspirationWindow, 12, 5, 40, 2)                                                                       \
    P(AspirationDepth, 5, 2, 10, 1)                                                                         \
    /* Reverse futility: the static evaluation beats beta by a margin per ply. */                           \
    P(RfpDepth, 8, 0, 12, 1)                                                                                \
    P(RfpMarginPerPly, 70, 40, 120, 5)                                                                      \
    P(RfpImprovingBonus, 60, 20, 100, 5)                                                                    \
    /* Null move: reduction by depth and by the evaluation's lead over beta. */                             \
    P(NullMoveDepth, 3, 2, 64, 1)                                                                            \
    P(NullMoveBase, 4, 2, 6, 1)                                                                             \
    P(NullMoveDepthDivisor, 5, 3, 8, 1)                                                                     \
    P(NullMoveEvalDivisor, 200, 100, 400, 20)                                                               \
    /* ProbCut: a capture that beats beta by a margin at a reduced depth. */                                \
    P(ProbCutDepth, 5, 3, 64, 1)                                                                             \
    P(ProbCutMargin, 180, 80, 300, 10)                                                                      \
    /* Internal iterative reduction without a table move. */                                                \
    P(IirDepth, 7, 2, 64, 1)                                                                                 \
    /* Late-move pruning: quiets after base + percent * depth^2 / 100 (twice that improving). */                            \
    P(LmpDepth, 8, 0, 12, 1)                                                                                \
    P(LmpBase, 3, 1, 6, 1)                                                                                  \
    P(LmpQuadraticPercent, 50, 25, 100, 5)                                                                  \
    /* Futility: quiets that cannot lift the evaluation to alpha. */                                        \
    P(FutilityDepth, 8, 0, 12, 1)                                                                           \
    P(FutilityMarginBase, 90, 30, 200, 10)                                                                  \
    P(FutilityMarginPerPly, 85, 40, 150, 5)                                                                 \
    /* SEE pruning of quiets (per ply) and captures (per ply squared). */                                   \
    P(SeePruningDepth, 8, 0, 12, 1)                                                                         \
    P(SeeQuietMargin, 60, 20, 120, 5)                                                                       \
    P(SeeCaptureMargin, 25, 5, 60, 3)                                                                       \
    /* Singular extension: depth, margin per ply, double extension margin. */                               \
    P(SingularDepth, 7, 5, 64, 1)                                                                           \
    P(SingularMarginPerPly, 2, 1, 4, 1)                                                                     \
    P(DoubleExtensionMargin, 20, 5, 50, 3)                                                                  \
    P(DoubleExtensionLimit, 6, 2, 12, 1)                                                                    \
    /* Late-move reductions: the log-log table and its adjustments. */                                      \
    P(LmrBase, 75, 30, 130, 5)                                                                              \
    P(LmrDivisor, 230, 170, 320, 10)                                                                        \
    P(LmrHistoryDivisor, 8000, 3000, 16000, 500)                                                            \
    P(LmrCaptureBase, 2, 0, 4, 1)                                                                           \
    P(LmrCaptureHistoryDivisor, 6000, 2000, 12000, 500)                                                     \
    /* Quiescence search: delta and SEE margins. */                                                         \
    P(QsDeltaMargin, 150, 50, 300, 10)                                                                      \
    P(QsSeeMargin, 100, 0, 200, 10)                                                                         \
    /* History bonus: a * depth^2 + b * depth, at most c. */                                                \
    P(HistoryBonusQuadratic, 16, 4, 32, 2)                                                                  \
    P(HistoryBonusLinear, 128, 32, 256, 16)                                                                 \
    P(HistoryBonusMax, 1200, 400, 2400, 100)                                                                \
    /* Time: shares of the clock (per mille of the time left) and scaling. */                               \
    P(TimeSoftPerMille, 50, 20, 100, 5)                                                                     \
    P(TimeHardPercent, 300, 150, 600, 25)                                                                   \
    P(TimeIncrementPercent, 75, 40, 100, 5)                                                                 \
    P(TimeMaxShareOfClock, 60, 30, 90, 5)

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
