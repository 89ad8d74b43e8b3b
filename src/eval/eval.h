#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "base/score.h"
#include "board/types.h"
#include "eval/endgames.h"
#include "eval/eval_terms.h"
#include "eval/nnue.h"
#include "eval/pawn_structure.h"

// The parts of the hand-written evaluation, each a sum by side; the two a
// personality weighs come last.
namespace EvalPart {
enum Index : int {
    Material,     // piece values and the bishop pair
    Tempo,        // for the side to move
    Pawns,        // square values, the structure, blocked centre pawns
    Knights,      // square values and each type's own terms
    Bishops,
    Rooks,
    Queens,
    Kings,        // square values
    PassedPawns,  // every passed-pawn term
    Threats,
    Mobility,     // weighed by a personality's mobility percentages
    KingSafety,   // the weighted pawn shield and the danger's penalty; weighed by a
                  // personality's king-safety percentages
    COUNT
};
}  // namespace EvalPart

// What one evaluation used, from White's point of view; filled by
// ChessEval::trace (for the tuner) and by evaluateFull when given one.
struct ChessEvalTrace {
    // How often each parameter was used, by side: the evaluation before the
    // taper is the sum over parameters of value times (White's use minus
    // Black's), middle game and endgame apart, except the king-danger terms,
    // whose sums by side go through the penalty of eval_terms.h. The king
    // shield's uses are weighted by the enemy's share of the start material,
    // so they are fractional.
    float uses[EvalTerm::COUNT][2] = {};
    // The sum of each part by side, before a personality's percentages.
    EvalPair parts[EvalPart::COUNT][2] = {};
    // White's sums minus Black's over the parts, with a personality's
    // percentages: what the taper blends.
    EvalPair total{0, 0};
    int phase = 0;            // 0 (bare kings and pawns) .. 24 (all pieces)
    int scale = 32;           // endgame scaling, 32 = none
    int unscaled = 0;         // after the taper, before scaling and randomness
    int score = 0;            // the evaluation, White's point of view
    bool recognized = false;  // an endgame rule gave the score: nothing else is filled

    // White's sum of a part minus Black's.
    EvalPair balance(int part) const { return parts[part][WHITE] - parts[part][BLACK]; }
};

// The one way a parameter enters the hand-written evaluation: its value
// goes into a sum of side s and, when Trace, its uses into the trace.
template <bool Trace>
struct ChessTermAdder {
    const std::array<EvalPair, EvalTerm::COUNT>& params;
    ChessEvalTrace* trace;  // read only when Trace

    // Adds parameter term, times times.
    void operator()(EvalPair& sum, Side s, int term, int times = 1) const {
        sum += params[term] * times;
        if constexpr (Trace) trace->uses[term][s] += float(times);
    }
    // Adds parameter term once, its value read from a table derived from
    // the parameters (a square table by side).
    void operator()(EvalPair& sum, Side s, int term, const EvalPair& value) const {
        sum += value;
        if constexpr (Trace) trace->uses[term][s] += 1;
    }
};

template <bool Trace>
class ChessEvaluation;

// What a personality file sets: the keys of evaluation terms it names
// (each one component of one parameter, see eval_params.cpp), the weights of
// mobility and king safety for the engine's own side and the opponent's,
// and a share of randomness.
struct ChessPersonality {
    struct TermValue {
        int term;      // EvalTerm index
        bool endgame;  // which component
        int value;     // as the parameter holds it (penalties negative)
    };
    std::vector<TermValue> terms;
    // The value a key gave to a component of a parameter, or otherwise.
    int valueOf(int term, bool endgame, int otherwise) const {
        for (const TermValue& t : terms)
            if (t.term == term && t.endgame == endgame) return t.value;
        return otherwise;
    }
    int KingSafetyOwn = 100, KingSafetyOpp = 100;
    int MobilityOwn = 100, MobilityOpp = 100;
    int Randomness = 0;
};

// The personality keys that name evaluation terms, with their values in
// params as a file holds them (penalties positive), in the keys' order.
std::vector<std::pair<std::string, int>> personalityTermValues(const std::array<EvalPair, EvalTerm::COUNT>& params);

// The evaluation parameters and the static evaluation. One object is owned
// by the engine and read by every search thread; it is only written while
// no search runs.
class ChessEval {
public:
    // The colour the engine plays; only a personality looks at it.
    Side ownSide = WHITE;
    // Score of a draw for the engine (set by the protocols).
    int DrawScore = 0;

    // The parameters in force (EvalTerm indices): the built-in values, or
    // those with a personality's changes. After changing one, call
    // deriveTables.
    std::array<EvalPair, EvalTerm::COUNT> params;
    const EvalPair& term(int index) const { return params[index]; }

    // Tables derived from params by deriveTables:
    // piece values by type, middle game and endgame;
    int piecesValue[8];
    int piecesValueEnd[8];
    // square values by side, type and square (a1 = 0), without material;
    EvalPair psqt[2][8][64];
    EvalPair outpostKnight[2][64];
    // middle-game material of a side in the initial position.
    int StartMaterial;

    // Rebuilds the tables above (and the pawn-table stamp) from params.
    void deriveTables();

    // True while a personality is in force: its percentages and randomness
    // are then applied by evaluateFull.
    bool personalityLoaded = false;

    // Default parameters (as after initEvalData(false)); the KPK table is
    // computed on first use.
    ChessEval();

    // Rebuilds every table and term from the built-in constants; with
    // usePersonality it then applies the stored personality.
    void initEvalData(bool usePersonality);

    // Reads a personality file and reinitialises. True when the file loaded
    // and is now in force; otherwise the defaults are restored.
    bool loadPersonality(const std::string& fileName);

    // The network: the built-in one, or the one a file gave.
    std::shared_ptr<const ChessNetwork> network{std::shared_ptr<const ChessNetwork>(), &ChessNetwork::builtIn()};
    // Counts the changes of the parameters and of the network (initEvalData,
    // loadPersonality, a loaded network): scores stored under one evaluation
    // mean nothing to another.
    uint64_t changeCount = 0;
    // The network evaluates (UseNNUE) unless a personality is in force: a
    // personality changes the hand-written terms.
    bool useNetwork = true;
    bool networkInUse() const { return useNetwork && !personalityLoaded; }
    // Loads a network file ("" for the built-in one). Returns an empty text,
    // or why the file was refused (the network in force stays).
    std::string loadNetwork(const std::string& fileName);

    // The endgame knowledge both evaluations share, asked only with little
    // material left: true when a rule decides the score on its own (dead
    // draws, the KPK bitbase, basic mates), which is then the score for the
    // side to move; otherwise scale holds the drawish-material factor in
    // 32nds (32: none).
    bool endgameRule(const ChessBoard& board, int& score, int& scale) const {
        scale = EndGames::FULL_SCALE;
        if (board.gamePhase[BLACK] + board.gamePhase[WHITE] > 8) return false;
        return EndGames::recognize(board, piecesValueEnd, score, scale);
    }
    // The network's evaluation of a position for the side to move:
    // networkScore() is the network's output, asked only when no endgame
    // rule decides the score, and scaled down with drawish material as the
    // hand-written score is. The result lies inside the evaluation's range,
    // whatever the network file holds.
    template <typename NetworkScore>
    int networkEvaluation(const ChessBoard& board, NetworkScore&& networkScore) const {
        int score, scale;
        if (endgameRule(board, score, scale)) return score;
        score = std::clamp(networkScore(), -Score::EVAL_LIMIT, Score::EVAL_LIMIT);
        return scale == EndGames::FULL_SCALE ? score : score * scale / EndGames::FULL_SCALE;
    }
    // The static score for the side to move by the evaluation in play.
    int evaluateInPlay(const ChessBoard& board, ChessPawnHashTable& pawnTable) const {
        if (!networkInUse()) return evaluateFull(board, pawnTable);
        return networkEvaluation(board, [&] { return network->evaluate(board); });
    }

    // The personality values read last (used only while personalityLoaded).
    const ChessPersonality& personality() const { return personalityValues; }

    // The hand-written evaluation: the score for the side to move. With a
    // trace it also records what it used (and leaves the pawn table alone).
    int evaluateFull(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalTrace* trace = nullptr) const;

    // The hand-written evaluation without a personality's percentages and
    // randomness (what the tuner models), recorded in trace; no table is
    // used. Returns the score for the side to move.
    int trace(const ChessBoard& board, ChessEvalTrace& trace) const;

    // Pawn-structure terms (pawn square values, doubled, isolated,
    // backward and connected pawns) and passed pawns of
    // the board's pawn configuration, from the table or computed and
    // stored. The entry is found by the low bits of the pawn key; its key is
    // the pawn key XOR pawnParameterStamp.
    const ChessPawnHashEntry& evalPawnStructure(const ChessBoard& board, ChessPawnHashTable& pawnTable) const;
    // The same computed from scratch, without the table.
    ChessPawnHashEntry computePawnStructure(const ChessBoard& board) const;

private:
    template <bool Trace>
    friend class ChessEvaluation;

    // The hand-written evaluation for the side to move; a personality's
    // percentages and randomness count when withPersonality. With Trace
    // the evaluation is recorded in trace and the pawn structure computed
    // afresh; otherwise pawnTable serves it.
    template <bool Trace>
    int evaluation(const ChessBoard& board, ChessPawnHashTable* pawnTable, ChessEvalTrace* trace,
                   bool withPersonality) const;
    // The pawn structure's terms: the entry (White minus Black) and each
    // side's sum.
    template <bool Trace>
    ChessPawnHashEntry pawnStructure(const ChessBoard& board, const ChessTermAdder<Trace>& add,
                                     EvalPair (&sides)[2]) const;

    // Mixed into the keys of pawn-table entries: 0 with the default pawn
    // parameters, another value for each other set (set by initEvalData).
    uint64_t pawnParameterStamp = 0;

    ChessPersonality personalityValues;
};
