#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/types.h"
#include "eval/pawn_structure.h"

namespace Velmor {

// Built-in piece values by type (none, pawn, knight, bishop, rook, queen,
// king, -), middle game and endgame.
inline constexpr int default_pieces_value[8] = {0, 84, 326, 335, 439, 1012, 0, 0};
inline constexpr int default_pieces_value_end[8] = {0, 115, 322, 334, 596, 1115, 0, 0};

}  // namespace Velmor

// A middle-game / endgame pair of centipawn values.
struct EvalPair {
    int mid;
    int end;
};

// The sums of one full evaluation, all from White's point of view, kept for
// tests and diagnostics. mid/end hold everything except mobility and king
// safety; score is the final value for White before the side-to-move sign.
struct ChessEvalDetail {
    int mid = 0, end = 0;
    int mobMid[2] = {0, 0}, mobEnd[2] = {0, 0};
    int kingSafety[2] = {0, 0};
    int midTotal = 0, endTotal = 0;
    int phase = 0;
    int scale = 32;
    int unscaled = 0;  // after the taper, before scaling and randomness
    int score = 0;
    bool recognized = false;  // the endgame recogniser returned the score
};

struct ChessPieceTerms;

// Values a personality file may replace, with the defaults of the engine.
struct ChessPersonality {
    int PawnValue = Velmor::default_pieces_value[PAWN], KnightValue = Velmor::default_pieces_value[KNIGHT],
        BishopValue = Velmor::default_pieces_value[BISHOP], RookValue = Velmor::default_pieces_value[ROOK],
        QueenValue = Velmor::default_pieces_value[QUEEN];
    int PawnValueEnd = Velmor::default_pieces_value_end[PAWN],
        KnightValueEnd = Velmor::default_pieces_value_end[KNIGHT],
        BishopValueEnd = Velmor::default_pieces_value_end[BISHOP],
        RookValueEnd = Velmor::default_pieces_value_end[ROOK], QueenValueEnd = Velmor::default_pieces_value_end[QUEEN];
    int BishopPairMid = 21, BishopPairEnd = 62;
    int PawnDoubledMid = 14, PawnDoubledEnd = 12;
    int PawnIsolatedMid = 15, PawnIsolatedEnd = 15;
    int PawnBackwardMid = 10, PawnBackwardEnd = 11;
    int RookOpenFileMid = 32, RookOpenFileEnd = 1;
    int RookSemiOpenFileMid = 17, RookSemiOpenFileEnd = 11;
    int Rook7thRankMid = -5, Rook7thRankEnd = 21;
    int KingSafetyOwn = 100, KingSafetyOpp = 100;
    int MobilityOwn = 100, MobilityOpp = 100;
    int Randomness = 0;

    // Middle-game material of one side in the initial position.
    long long startMaterial() const {
        return 8LL * PawnValue + 2LL * KnightValue + 2LL * BishopValue + 2LL * RookValue + QueenValue;
    }
};

// The evaluation parameters and the static evaluation. One object is owned
// by the engine and read by every search thread; it is only written while
// no search runs.
class ChessEval {
public:
    // The colour the engine plays; only a personality looks at it.
    Side ownSide = WHITE;
    // Score of a draw for the engine (set by the protocols).
    int DrawScore = 0;

    // Piece values by type, middle game and endgame.
    int piecesValue[8];
    int piecesValueEnd[8];
    // Middle-game material by two 4-bit piece counts of the material key:
    // pawns and knights, bishops and rooks, queens (filled from piecesValue).
    int materialByCounts[3][256];

    EvalPair psqt[2][8][64];
    EvalPair outpostKnight[2][64];
    int StartMaterial;

    EvalPair PawnDoubled;
    EvalPair PawnIsolated;
    EvalPair PawnBackward;
    EvalPair RookOpenFile;
    EvalPair RookSemiOpenFile;
    EvalPair Rook7thRank;
    EvalPair BishopPair;
    EvalPair PassedPawnRank;
    EvalPair PassedPawnFree;
    int PassedPawnEnemyKingDistance;  // endgame only
    int PassedPawnOwnKingDistance;    // endgame only
    EvalPair BlockedCenterPawn;
    EvalPair TrappedBishop;
    EvalPair TrappedKnight;
    EvalPair TrappedRook;
    EvalPair Tempo;

    // Indexed by the number of reachable squares.
    EvalPair KnightMobility[9];
    EvalPair BishopMobility[14];
    EvalPair RookMobility[15];
    EvalPair QueenMobility[28];

    // Attack units per attacked square next to the enemy king, for knight,
    // bishop, rook and queen.
    int KingAttackWeight[4];
    // Middle-game penalty by attack units (capped at 31).
    int KingDanger[32];
    // Middle-game bonus by the relative rank of the own pawn nearest to the
    // back rank on a file around the king; index 0: no pawn on the file.
    int KingShield[8];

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

private:
    void setDefaults();
    // Fills materialByCounts from piecesValue.
    void fillMaterialTables();
    // The full evaluation with each side's middle-game material given.
    int evaluateMaterial(const ChessBoard& board, ChessPawnHashTable& pawnTable, ChessEvalDetail* detail,
                         const int (&material)[2]) const;

    // The terms of a side's pieces of one type (knight, bishop, rook or
    // queen): square values, attack set, mobility and the type's own terms.
    template <int Type>
    [[gnu::always_inline]] inline void evalPieces(const ChessBoard& board, Side s, ChessPieceTerms& terms) const;

    // Mixed into the keys of pawn-table entries: 0 with the default pawn
    // parameters, another value for each other set (set by initEvalData).
    uint64_t pawnParameterStamp = 0;

    ChessPersonality personalityValues;
};
