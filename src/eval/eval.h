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

// The sums of one full evaluation, all from White's point of view, kept for
// tests and diagnostics. mid/end hold everything except mobility and king
// safety; score is the final value for White before the side-to-move sign.
struct ChessEvalDetail {
    int mid = 0, end = 0;
    int mobMid[2] = {0, 0}, mobEnd[2] = {0, 0};
    int kingSafety[2] = {0, 0}, kingSafetyEnd[2] = {0, 0};  // middle game, endgame
    int midTotal = 0, endTotal = 0;
    int phase = 0;
    int scale = 32;
    int unscaled = 0;  // after the taper, before scaling and randomness
    int score = 0;
    bool recognized = false;  // the endgame recogniser returned the score
};

// How often one evaluation used each parameter, by side: the evaluation
// before the taper is the sum over parameters of value times (White's use
// minus Black's), middle game and endgame apart, except the king-danger
// terms, whose sums by side go through the penalty of eval_terms.h. The
// king shield's uses are weighted by the enemy's share of the start
// material, so they are fractional. Filled by ChessEval::trace.
struct ChessEvalTrace {
    float uses[EvalTerm::COUNT][2];
    int phase = 0;            // 0 (bare kings and pawns) .. 24 (all pieces)
    int scale = 32;           // endgame scaling, 32 = none
    int score = 0;            // the evaluation, White's point of view
    bool recognized = false;  // an endgame rule gave the score: no terms
};

struct ChessPieceTerms;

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
    // middle-game material by two 4-bit piece counts of the material key:
    // pawns and knights, bishops and rooks, queens;
    int materialByCounts[3][256];
    // square values by side, type and square (a1 = 0), without material;
    EvalPair psqt[2][8][64];
    EvalPair outpostKnight[2][64];
    // middle-game material of a side in the initial position.
    int StartMaterial;

    // Rebuilds the tables above (and the pawn-table stamp) from params.
    void deriveTables();

    // True while a personality is in force: its percentages and randomness
    // are then applied by evaluate.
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
        scale = ChessEndGames::FULL_SCALE;
        if (board.gamePhase[BLACK] + board.gamePhase[WHITE] > 8) return false;
        return ChessEndGames::recognize(board, piecesValueEnd, score, scale);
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
        return scale == ChessEndGames::FULL_SCALE ? score : score * scale / ChessEndGames::FULL_SCALE;
    }
    // The static score for the side to move by the evaluation in play.
    int evaluateInPlay(const ChessBoard& board, ChessPawnHashTable& pawnTable) const {
        if (!networkInUse()) return evaluateFull(board, pawnTable);
        return networkEvaluation(board, [&] { return network->evaluate(board); });
    }

    // The personality values read last (used only while personalityLoaded).
    const ChessPersonality& personality() const { return personalityValues; }

    // Middle-game material of a side: its piece counts (from the board's
    // material key) times the piece values, read from the tables below.
    int material(const ChessBoard& board, Side s) const {
        const uint64_t counts = board.materialKey >> (32 * s + 4 * PAWN);
        return materialByCounts[0][counts & 255] + materialByCounts[1][(counts >> 8) & 255] +
               materialByCounts[2][(counts >> 16) & 15];
    }

    // Static score in centipawns for the side to move. When the material
    // difference alone is far outside (alpha, beta) it is returned at once.
    int evaluate(const ChessBoard& board, ChessPawnHashTable& pawnTable, int alpha, int beta) const;

    // The full evaluation without the material shortcut; fills detail when
    // given. Returns the score for the side to move.
    int evaluateFull(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalDetail* detail = nullptr) const;

    // Pawn-structure terms (pawn square values, endgame pawn material,
    // doubled, isolated and backward pawns) and passed pawns of the board's
    // pawn configuration, from the table or computed and stored. The entry
    // is found by the low bits of the pawn key; its key is the pawn key
    // XOR pawnParameterStamp.
    const ChessPawnHashEntry& evalPawnStructure(const ChessBoard& board, ChessPawnHashTable& pawnTable) const;
    // The same computed from scratch, without the table.
    ChessPawnHashEntry computePawnStructure(const ChessBoard& board) const;

    // Scores of the given passed pawns (White minus Black), added to mid/end.
    void evalPassedPawns(const ChessBoard& board, uint64_t passedWhite, uint64_t passedBlack, int& mid, int& end) const;

    // The full evaluation of a position (no table, no personality) with the
    // uses of every parameter recorded in trace; returns the score for the
    // side to move, as evaluateFull would with the defaults.
    int trace(const ChessBoard& board, ChessEvalTrace& trace) const;

private:
    // The full evaluation with each side's middle-game material given;
    // with Trace the parameters' uses go to trace and no table is used.
    template <bool Trace>
    int evaluateMaterial(const ChessBoard& board, ChessPawnHashTable* pawnTable, ChessEvalDetail* detail,
                         const int (&material)[2], ChessEvalTrace* trace) const;
    template <bool Trace>
    ChessPawnHashEntry pawnStructure(const ChessBoard& board, ChessEvalTrace* trace) const;
    template <bool Trace>
    void passedPawns(const ChessBoard& board, uint64_t passedWhite, uint64_t passedBlack, int& mid, int& end,
                     ChessEvalTrace* trace) const;

    // The terms of a side's pieces of one type (knight, bishop, rook or
    // queen): square values, attack set, mobility and the type's own terms.
    template <int Type, bool Trace>
    [[gnu::always_inline]] inline void evalPieces(const ChessBoard& board, Side s, ChessPieceTerms& terms,
                                                  ChessEvalTrace* trace) const;

    // The danger to side s's king (a penalty, see eval_terms.h).
    template <bool Trace>
    EvalPair kingDanger(const ChessBoard& board, Side s, const ChessPieceTerms& terms, ChessEvalTrace* trace) const;
    // Threats of side s against the other side's pieces and pawns.
    template <bool Trace>
    void evalThreats(const ChessBoard& board, Side s, ChessPieceTerms& terms, ChessEvalTrace* trace) const;

    // Mixed into the keys of pawn-table entries: 0 with the default pawn
    // parameters, another value for each other set (set by initEvalData).
    uint64_t pawnParameterStamp = 0;

    ChessPersonality personalityValues;
};
