#include "eval/eval_params.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/config_file.h"
#include "base/logger.h"
#include "eval/eval.h"
#include "eval/kpk_bitbase.h"

namespace Velmor {

// clang-format off
// Piece-square values, middle game and endgame, by type. Symmetric between
// the a and h sides except the king's endgame value on e1.
const int param_psqt_mid[8][64] = {
    {}, // none
    {// pawn
        0,    0,    0,    0,    0,    0,    0,    0,
       85,   57,   92,  118,  118,   92,   57,   85,
        3,   13,   37,   40,   40,   37,   13,    3,
      -14,  -14,    3,   15,   15,    3,  -14,  -14,
      -20,  -19,    0,    6,    6,    0,  -19,  -20,
      -12,   -7,   -9,   -8,   -8,   -9,   -7,  -12,
      -25,  -11,  -16,  -21,  -21,  -16,  -11,  -25,
        0,    0,    0,    0,    0,    0,    0,    0},
    {// knight
     -141,   -7,  -26,   34,   34,  -26,   -7, -141,
       -4,  -23,   32,   48,   48,   32,  -23,   -4,
      -12,   26,   43,   41,   41,   43,   26,  -12,
       32,   -1,   26,   17,   17,   26,   -1,   32,
        6,   16,   15,   11,   11,   15,   16,    6,
      -20,    3,    2,   16,   16,    2,    3,  -20,
      -10,  -14,   -6,   10,   10,   -6,  -14,  -10,
      -47,  -13,   -8,   -3,   -3,   -8,  -13,  -47},
    {// bishop
      -56,    0,  -67,  -26,  -26,  -67,    0,  -56,
      -30,  -24,   -2,    6,    6,   -2,  -24,  -30,
       -3,    5,   37,   32,   32,   37,    5,   -3,
      -10,   -1,   12,   21,   21,   12,   -1,  -10,
        3,   -3,   -5,   16,   16,   -5,   -3,    3,
       -4,    7,    7,    4,    4,    7,    7,   -4,
        9,   13,    6,    2,    2,    6,   13,    9,
       -2,   -2,  -13,  -13,  -13,  -13,   -2,   -2},
    {// rook
       43,   42,   38,   39,   39,   38,   42,   43,
       15,    0,   25,   34,   34,   25,    0,   15,
        9,   35,   45,   40,   40,   45,   35,    9,
       -9,   -1,   12,    2,    2,   12,   -1,   -9,
      -18,  -20,  -26,  -19,  -19,  -26,  -20,  -18,
      -26,  -17,  -20,  -22,  -22,  -20,  -17,  -26,
      -34,  -13,   -6,   -6,   -6,   -6,  -13,  -34,
       -2,    1,    4,    7,    7,    4,    1,   -2},
    {// queen
      -10,   19,   11,  -15,  -15,   11,   19,  -10,
      -12,  -56,  -40,  -59,  -59,  -40,  -56,  -12,
      -64,  -11,  -30,   -9,   -9,  -30,  -11,  -64,
      -13,   -8,  -15,  -16,  -16,  -15,   -8,  -13,
        6,    0,    0,    1,    1,    0,    0,    6,
        5,   15,   10,    8,    8,   10,   15,    5,
        7,   20,   30,   26,   26,   30,   20,    7,
       11,   16,   23,   21,   21,   23,   16,   11},
    {// king
       82,   63,   56,   64,   64,   56,   63,   82,
      -17,   44,   51,   65,   65,   51,   44,  -17,
       -4,   30,   25,   15,   15,   25,   30,   -4,
      -67,  -23,  -28,  -22,  -22,  -28,  -23,  -67,
      -99,  -54,  -35,  -33,  -33,  -35,  -54,  -99,
      -78,  -30,  -38,  -45,  -45,  -38,  -30,  -78,
       -6,   18,  -24,  -28,  -28,  -24,   18,   -6,
      -11,   16,    4,   -7,   -7,    4,   16,  -11},
    {}};

const int param_psqt_end[8][64] = {
    {}, // none
    {// pawn
        0,    0,    0,    0,    0,    0,    0,    0,
       41,   60,   52,   46,   46,   52,   60,   41,
       26,   35,   20,    5,    5,   20,   35,   26,
       13,    9,   -1,  -16,  -16,   -1,    9,   13,
       -3,   -3,  -10,  -21,  -21,  -10,   -3,   -3,
      -10,  -12,  -10,   -7,   -7,  -10,  -12,  -10,
       -5,  -11,   -1,    3,    3,   -1,  -11,   -5,
        0,    0,    0,    0,    0,    0,    0,    0},
    {// knight
      -28,   17,   21,    1,    1,   21,   17,  -28,
        5,   22,    9,   14,   14,    9,   22,    5,
       17,   13,   24,   23,   23,   24,   13,   17,
       18,   20,   25,   28,   28,   25,   20,   18,
       12,   14,   22,   27,   27,   22,   14,   12,
       -5,   -7,   -7,   19,   19,   -7,   -7,   -5,
      -17,    8,   -9,   -4,   -4,   -9,    8,  -17,
      -30,  -21,   -5,    7,    7,   -5,  -21,  -30},
    {// bishop
       33,   17,   23,   14,   14,   23,   17,   33,
       23,   19,    7,    2,    2,    7,   19,   23,
       12,   11,    9,    4,    4,    9,   11,   12,
        5,   10,   12,   18,   18,   12,   10,    5,
       -5,    0,   13,   15,   15,   13,    0,   -5,
        4,    4,    5,   10,   10,    5,    4,    4,
      -12,  -15,   -4,   -3,   -3,   -4,  -15,  -12,
       -4,   -9,   -4,    0,    0,   -4,   -9,   -4},
    {// rook
       26,   29,   25,   25,   25,   25,   29,   26,
       22,   31,   23,   22,   22,   23,   31,   22,
       34,   24,   20,   21,   21,   20,   24,   34,
       35,   34,   26,   28,   28,   26,   34,   35,
       18,   22,   28,   21,   21,   28,   22,   18,
       -1,   -3,    6,    3,    3,    6,   -3,   -1,
       -5,  -10,   -8,   -8,   -8,   -8,  -10,   -5,
       -9,  -10,   -4,  -12,  -12,   -4,  -10,   -9},
    {// queen
       24,   30,   45,   44,   44,   45,   30,   24,
       50,   85,   86,  109,  109,   86,   85,   50,
       50,   59,   65,   71,   71,   65,   59,   50,
       49,   72,   69,   75,   75,   69,   72,   49,
       19,   40,   42,   45,   45,   42,   40,   19,
        6,   -1,   15,    7,    7,   15,   -1,    6,
      -21,  -40,  -47,  -24,  -24,  -47,  -40,  -21,
      -13,  -42,  -59,  -32,  -32,  -59,  -42,  -13},
    {// king
      -51,   25,   52,   54,   54,   52,   25,  -51,
       42,   59,   68,   67,   67,   68,   59,   42,
       57,   67,   64,   65,   65,   64,   67,   57,
       45,   54,   55,   47,   47,   55,   54,   45,
       19,   27,   25,   30,   30,   25,   27,   19,
       -4,   -1,    7,   13,   13,    7,   -1,   -4,
      -22,  -21,    1,    3,    3,    1,  -21,  -22,
      -54,  -37,  -24,  -38,  -39,  -24,  -37,  -54},
    {}};

// Knight outpost bonus, middle game and endgame; zero outside ranks 4 to 6
// counted from the knight's side.
const int param_eval_outpost_knight_mid[64] = {
       0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,
      51,    6,   25,   13,   13,   25,    6,   51,
       5,   12,    5,   -3,   -3,    5,   12,    5,
       2,   -4,   -3,    3,    3,   -3,   -4,    2,
       0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0};

const int param_eval_outpost_knight_end[64] = {
       0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,
      -1,    7,    6,   18,   18,    6,    7,   -1,
      -2,    4,   21,   23,   23,   21,    4,   -2,
      11,   11,   17,   17,   17,   17,   11,   11,
       0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0,
       0,    0,    0,    0,    0,    0,    0,    0};

// clang-format on

}  // namespace Velmor

namespace {

constexpr EvalPair knight_mobility[9] = {{-1, -86}, {12, -19}, {16, 5},  {20, 24}, {25, 34},
                                         {29, 44},  {32, 47},  {36, 47}, {48, 39}};
constexpr EvalPair bishop_mobility[14] = {{7, -42}, {15, -15}, {22, 5},  {26, 20}, {31, 34}, {32, 45}, {35, 51},
                                          {36, 53}, {34, 61},  {36, 61}, {40, 58}, {45, 59}, {78, 46}, {72, 49}};
constexpr EvalPair rook_mobility[15] = {{10, -4}, {14, 20}, {15, 24}, {15, 33}, {14, 47}, {17, 54}, {20, 57}, {22, 61},
                                        {23, 66}, {25, 72}, {25, 76}, {22, 79}, {24, 78}, {33, 70}, {17, 76}};
constexpr EvalPair queen_mobility[28] = {{19, 4},  {15, -7}, {18, -43}, {22, -31}, {23, 3},  {27, 3},  {29, 14},
                                         {31, 33}, {33, 44}, {34, 53},  {32, 69},  {34, 73}, {33, 82}, {33, 82},
                                         {32, 90}, {31, 94}, {23, 101}, {21, 104}, {25, 98}, {35, 95}, {45, 93},
                                         {40, 95}, {73, 78}, {57, 97},  {81, 76},  {98, 83}, {95, 40}, {77, 130}};
constexpr int king_attack_weight[4] = {2, 2, 3, 5};
constexpr int king_danger[32] = {0,   2,   4,   8,   11,  16,  23,  31,  41,  54,  69,  89,  113, 142, 176, 216,
                                 262, 314, 371, 431, 494, 556, 616, 673, 725, 771, 811, 845, 874, 898, 918, 933};
constexpr int king_shield[8] = {-31, 4, -9, -12, -14, -10, -21, 0};

// Personality file keys, the fields they set and their ranges. The ranges
// keep every sum of the evaluation far from the int limits: at most 16
// pieces a side of at most 5000 centipawns, terms of at most 1000, weights
// of at most 1000 percent.
struct PersonalityKey {
    const char* name;
    int ChessPersonality::*field;
    struct Range {
        int min, max;
    } range;
};

constexpr PersonalityKey::Range PIECE{0, 5000};
constexpr PersonalityKey::Range TERM{-1000, 1000};
constexpr PersonalityKey::Range PERCENT{0, 1000};
constexpr PersonalityKey::Range RANDOM{-100, 99};

constexpr PersonalityKey personality_keys[] = {
    {"PawnValue", &ChessPersonality::PawnValue, PIECE},
    {"KnightValue", &ChessPersonality::KnightValue, PIECE},
    {"BishopValue", &ChessPersonality::BishopValue, PIECE},
    {"RookValue", &ChessPersonality::RookValue, PIECE},
    {"QueenValue", &ChessPersonality::QueenValue, PIECE},
    {"PawnValueEnd", &ChessPersonality::PawnValueEnd, PIECE},
    {"KnightValueEnd", &ChessPersonality::KnightValueEnd, PIECE},
    {"BishopValueEnd", &ChessPersonality::BishopValueEnd, PIECE},
    {"RookValueEnd", &ChessPersonality::RookValueEnd, PIECE},
    {"QueenValueEnd", &ChessPersonality::QueenValueEnd, PIECE},
    {"BishopPairMid", &ChessPersonality::BishopPairMid, TERM},
    {"BishopPairEnd", &ChessPersonality::BishopPairEnd, TERM},
    {"PawnDoubledMid", &ChessPersonality::PawnDoubledMid, TERM},
    {"PawnDoubledEnd", &ChessPersonality::PawnDoubledEnd, TERM},
    {"PawnIsolatedMid", &ChessPersonality::PawnIsolatedMid, TERM},
    {"PawnIsolatedEnd", &ChessPersonality::PawnIsolatedEnd, TERM},
    {"PawnBackwardMid", &ChessPersonality::PawnBackwardMid, TERM},
    {"PawnBackwardEnd", &ChessPersonality::PawnBackwardEnd, TERM},
    {"RookOpenFileMid", &ChessPersonality::RookOpenFileMid, TERM},
    {"RookOpenFileEnd", &ChessPersonality::RookOpenFileEnd, TERM},
    {"RookSemiOpenFileMid", &ChessPersonality::RookSemiOpenFileMid, TERM},
    {"RookSemiOpenFileEnd", &ChessPersonality::RookSemiOpenFileEnd, TERM},
    {"Rook7thRankMid", &ChessPersonality::Rook7thRankMid, TERM},
    {"Rook7thRankEnd", &ChessPersonality::Rook7thRankEnd, TERM},
    {"KingSafetyOwn", &ChessPersonality::KingSafetyOwn, PERCENT},
    {"KingSafetyOpp", &ChessPersonality::KingSafetyOpp, PERCENT},
    {"MobilityOwn", &ChessPersonality::MobilityOwn, PERCENT},
    {"MobilityOpp", &ChessPersonality::MobilityOpp, PERCENT},
    {"Randomness", &ChessPersonality::Randomness, RANDOM},
};
static_assert(std::size(personality_keys) == 29);

}  // namespace

ChessEval::ChessEval() {
    setDefaults();
    BitBases::init();
}

void ChessEval::setDefaults() {
    using namespace Velmor;
    std::memcpy(piecesValue, default_pieces_value, sizeof piecesValue);
    std::memcpy(piecesValueEnd, default_pieces_value_end, sizeof piecesValueEnd);
    fillMaterialTables();
    for (int type = 0; type < 8; type++)
        for (int i = 0; i < 64; i++) {
            const EvalPair value{param_psqt_mid[type][i], param_psqt_end[type][i]};
            psqt[BLACK][type][i] = value;
            psqt[WHITE][type][i ^ 56] = value;
        }
    for (int i = 0; i < 64; i++) {
        const EvalPair value{param_eval_outpost_knight_mid[i], param_eval_outpost_knight_end[i]};
        outpostKnight[BLACK][i] = value;
        outpostKnight[WHITE][i ^ 56] = value;
    }

    PawnDoubled = {14, 12};
    PawnIsolated = {15, 15};
    PawnBackward = {10, 11};
    RookOpenFile = {32, 1};
    RookSemiOpenFile = {17, 11};
    Rook7thRank = {-5, 21};
    BishopPair = {21, 62};
    PassedPawnRank = {0, 9};
    PassedPawnFree = {6, 6};
    PassedPawnEnemyKingDistance = 6;
    PassedPawnOwnKingDistance = 3;
    BlockedCenterPawn = {14, 1};
    TrappedBishop = {156, 49};
    TrappedKnight = {27, 66};
    TrappedRook = {61, 11};
    Tempo = {7, -2};

    std::memcpy(KnightMobility, knight_mobility, sizeof KnightMobility);
    std::memcpy(BishopMobility, bishop_mobility, sizeof BishopMobility);
    std::memcpy(RookMobility, rook_mobility, sizeof RookMobility);
    std::memcpy(QueenMobility, queen_mobility, sizeof QueenMobility);
    std::memcpy(KingAttackWeight, king_attack_weight, sizeof KingAttackWeight);
    std::memcpy(KingDanger, king_danger, sizeof KingDanger);
    std::memcpy(KingShield, king_shield, sizeof KingShield);

    StartMaterial = int(ChessPersonality().startMaterial());
}

void ChessEval::fillMaterialTables() {
    // The material key holds one 4-bit count per type, pawn to queen.
    for (int i = 0; i < 256; i++) {
        const int low = i & 15, high = i >> 4;
        materialByCounts[0][i] = low * piecesValue[PAWN] + high * piecesValue[KNIGHT];
        materialByCounts[1][i] = low * piecesValue[BISHOP] + high * piecesValue[ROOK];
        materialByCounts[2][i] = i < 16 ? low * piecesValue[QUEEN] : 0;
    }
}

void ChessEval::initEvalData(bool usePersonality) {
    using namespace Velmor;
    BitBases::init();
    setDefaults();
    personalityLoaded = usePersonality;
    pawnParameterStamp = 0;
    if (!usePersonality) return;

    Logger::info() << "init personality";
    const ChessPersonality& p = personalityValues;
    const int mid[5] = {p.PawnValue, p.KnightValue, p.BishopValue, p.RookValue, p.QueenValue};
    const int end[5] = {p.PawnValueEnd, p.KnightValueEnd, p.BishopValueEnd, p.RookValueEnd, p.QueenValueEnd};
    for (int type = PAWN; type <= QUEEN; type++) {
        piecesValue[type] = mid[type - PAWN];
        piecesValueEnd[type] = end[type - PAWN];
    }
    fillMaterialTables();
    PawnDoubled = {p.PawnDoubledMid, p.PawnDoubledEnd};
    PawnIsolated = {p.PawnIsolatedMid, p.PawnIsolatedEnd};
    PawnBackward = {p.PawnBackwardMid, p.PawnBackwardEnd};
    RookOpenFile = {p.RookOpenFileMid, p.RookOpenFileEnd};
    RookSemiOpenFile = {p.RookSemiOpenFileMid, p.RookSemiOpenFileEnd};
    Rook7thRank = {p.Rook7thRankMid, p.Rook7thRankEnd};
    BishopPair = {p.BishopPairMid, p.BishopPairEnd};
    // loadPersonality only stores values whose start material is positive.
    StartMaterial = int(p.startMaterial());

    // Pawn-table entries depend on the pawn values and the three pawn
    // penalties; a changed set gets its own stamp so that the tables of the
    // search threads need no clearing.
    const ChessPersonality defaults;
    const int changes[] = {p.PawnValue - defaults.PawnValue,
                           p.PawnValueEnd - defaults.PawnValueEnd,
                           p.PawnDoubledMid - defaults.PawnDoubledMid,
                           p.PawnDoubledEnd - defaults.PawnDoubledEnd,
                           p.PawnIsolatedMid - defaults.PawnIsolatedMid,
                           p.PawnIsolatedEnd - defaults.PawnIsolatedEnd,
                           p.PawnBackwardMid - defaults.PawnBackwardMid,
                           p.PawnBackwardEnd - defaults.PawnBackwardEnd};
    uint64_t stamp = 0;
    for (const int change : changes) stamp = (stamp ^ uint32_t(change)) * 0x9E3779B97F4A7C15ULL;
    pawnParameterStamp = stamp;
}

bool ChessEval::loadPersonality(const std::string& fileName) {
    ConfigFile file;
    bool use = !fileName.empty() && file.load(fileName);
    if (use) {
        Logger::info() << "load personality " << fileName;
        const ChessPersonality defaults;
        ChessPersonality values;
        for (const PersonalityKey& key : personality_keys)
            values.*key.field = file.getInt(key.name, defaults.*key.field);
        for (const std::string& problem : file.problems())
            Logger::warning() << "personality file " << fileName << ": " << problem;
        for (const PersonalityKey& key : personality_keys) {
            int& value = values.*key.field;
            const int clamped = std::clamp(value, key.range.min, key.range.max);
            if (clamped == value) continue;
            Logger::warning() << "personality file " << fileName << ": " << key.name << " " << value << " outside "
                              << key.range.min << ".." << key.range.max << ", using " << clamped;
            value = clamped;
        }
        // The king-safety term divides by the start material.
        const long long startMaterial = values.startMaterial();
        if (startMaterial <= 0) {
            Logger::warning() << "personality file " << fileName
                              << " not used: its piece values give a start material of " << startMaterial;
            use = false;
        } else {
            personalityValues = values;
        }
    }
    initEvalData(use);
    return use;
}
