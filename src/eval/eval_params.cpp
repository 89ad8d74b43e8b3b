// The parameter table's built-in values, the tables derived from it, and
// personality files.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/config_file.h"
#include "base/logger.h"
#include "eval/eval.h"
#include "eval/eval_defaults.inc"
#include "eval/kpk_bitbase.h"

// Supplies the parameter values the hand-written evaluation reads and rebuilds everything computed
// from them. The built-in arrays are gathered once into one table; initEvalData copies that table
// into params, lays the stored personality values over it and calls deriveTables for the lookup
// tables and the pawn-table stamp. loadPersonality first checks a file and stores its values, then
// goes through initEvalData, so a refused file ends with the defaults in force. Loading a network
// is separate and shares only changeCount with this path.
const std::array<EvalPair, EvalTerm::COUNT>& evalDefaults() {
    static const std::array<EvalPair, EvalTerm::COUNT> table = [] {
        std::array<EvalPair, EvalTerm::COUNT> values{};
// Each name is also the enum index of its first entry, so the copy lands in that term's own block.
// The assertion stops the build when an array's length differs from the declared count, which
// would otherwise spill into the next term or leave zeros.
#define VELMOR_TERM_DEFAULT(name, count)                                                      \
    static_assert(EvalDefaults::name.size() == (count), "eval_defaults.inc: size of " #name); \
    std::copy(EvalDefaults::name.begin(), EvalDefaults::name.end(), values.begin() + EvalTerm::name);
        VELMOR_EVAL_TERMS(VELMOR_TERM_DEFAULT)
#undef VELMOR_TERM_DEFAULT
        return values;
    }();
    return table;
}

namespace {

// Personality file keys. A key names one component of one parameter, or one
// of the weights; files hold penalties as positive numbers (sign -1: the
// parameter holds the negated value). The ranges keep every sum of the
// evaluation far from the int limits: at most 16 pieces a side of at most
// 5000 centipawns, terms of at most 1000, weights of at most 1000 percent.
struct Range {
    int min, max;
};
constexpr Range PIECE{0, 5000};
constexpr Range TERM{-1000, 1000};
constexpr Range PERCENT{0, 1000};
constexpr Range RANDOM{-100, 99};

// The sign works in both directions: with sign -1 a file value of 15 is stored as -15, and a
// stored -15 is reported as 15. The range applies to the number as the file holds it, before the
// sign.
struct TermKey {
    const char* name;
    int term;
    bool endgame;
    int sign;
    Range range;
};

using namespace EvalTerm;
constexpr TermKey termKeys[] = {
    {"PawnValue", PieceValue + 0, false, 1, PIECE},
    {"KnightValue", PieceValue + 1, false, 1, PIECE},
    {"BishopValue", PieceValue + 2, false, 1, PIECE},
    {"RookValue", PieceValue + 3, false, 1, PIECE},
    {"QueenValue", PieceValue + 4, false, 1, PIECE},
    {"PawnValueEnd", PieceValue + 0, true, 1, PIECE},
    {"KnightValueEnd", PieceValue + 1, true, 1, PIECE},
    {"BishopValueEnd", PieceValue + 2, true, 1, PIECE},
    {"RookValueEnd", PieceValue + 3, true, 1, PIECE},
    {"QueenValueEnd", PieceValue + 4, true, 1, PIECE},
    {"BishopPairMid", BishopPair, false, 1, TERM},
    {"BishopPairEnd", BishopPair, true, 1, TERM},
    {"PawnDoubledMid", PawnDoubled, false, -1, TERM},
    {"PawnDoubledEnd", PawnDoubled, true, -1, TERM},
    {"PawnIsolatedMid", PawnIsolated, false, -1, TERM},
    {"PawnIsolatedEnd", PawnIsolated, true, -1, TERM},
    {"PawnBackwardMid", PawnBackward, false, -1, TERM},
    {"PawnBackwardEnd", PawnBackward, true, -1, TERM},
    {"RookOpenFileMid", RookOpenFile, false, 1, TERM},
    {"RookOpenFileEnd", RookOpenFile, true, 1, TERM},
    {"RookSemiOpenFileMid", RookSemiOpenFile, false, 1, TERM},
    {"RookSemiOpenFileEnd", RookSemiOpenFile, true, 1, TERM},
    {"Rook7thRankMid", Rook7thRank, false, 1, TERM},
    {"Rook7thRankEnd", Rook7thRank, true, 1, TERM},
};

// The member pointer lets one loop fill the weights of a ChessPersonality.
struct WeightKey {
    const char* name;
    int ChessPersonality::*field;
    int defaultValue;
    Range range;
};

constexpr WeightKey weightKeys[] = {
    {"KingSafetyOwn", &ChessPersonality::KingSafetyOwn, 100, PERCENT},
    {"KingSafetyOpp", &ChessPersonality::KingSafetyOpp, 100, PERCENT},
    {"MobilityOwn", &ChessPersonality::MobilityOwn, 100, PERCENT},
    {"MobilityOpp", &ChessPersonality::MobilityOpp, 100, PERCENT},
    {"Randomness", &ChessPersonality::Randomness, 0, RANDOM},
};

// Returns a reference so that callers can assign through it; the pair must therefore be a
// modifiable object that outlives the use.
int& component(EvalPair& pair, bool endgame) {
    return endgame ? pair.end : pair.mid;
}

// Depends on the order of the values as well as on the values. The casts to 32 bits keep a
// negative number from sign-extending into the upper half of the hash; the multiplication wraps
// modulo 2^64.
uint64_t hashOf(const std::array<EvalPair, EvalTerm::COUNT>& values) {
    uint64_t hash = 0;
    for (const EvalPair& v : values) {
        hash = (hash ^ uint32_t(v.mid)) * 0x9E3779B97F4A7C15ULL;
        hash = (hash ^ uint32_t(v.end)) * 0x9E3779B97F4A7C15ULL;
    }
    return hash;
}

}  // namespace

std::vector<std::pair<std::string, int>> personalityTermValues(const std::array<EvalPair, EvalTerm::COUNT>& params) {
    std::vector<std::pair<std::string, int>> values;
    for (const TermKey& key : termKeys) {
        // A copy, because component needs a non-const pair and params is const here.
        EvalPair pair = params[key.term];
        values.emplace_back(key.name, key.sign * component(pair, key.endgame));
    }
    return values;
}

std::string ChessEval::loadNetwork(const std::string& fileName) {
    if (fileName.empty() || fileName == "<built-in>") {
        // The aliasing constructor with an empty owner gives a pointer that never deletes its
        // target, as the built-in network is not owned here.
        network = std::shared_ptr<const ChessNetwork>(std::shared_ptr<const ChessNetwork>(), &ChessNetwork::builtIn());
        changeCount++;
        return "";
    }
    // The file is loaded into a separate object, so a failure leaves both the network in force and
    // changeCount untouched.
    auto next = std::make_shared<ChessNetwork>();
    const std::string error = next->load(fileName);
    if (error.empty()) {
        network = std::move(next);
        changeCount++;
    }
    return error;
}

ChessEval::ChessEval() {
    params = evalDefaults();
    deriveTables();
    BitBases::init();
}

void ChessEval::deriveTables() {
    for (int type = 0; type < 8; type++) {
        const bool valued = type >= PAWN && type <= QUEEN;
        piecesValue[type] = valued ? params[PieceValue + type - PAWN].mid : 0;
        piecesValueEnd[type] = valued ? params[PieceValue + type - PAWN].end : 0;
    }
    // Indexed by piece type; -1 marks the types without a square table, which get zeros.
    const int psqtTerms[8] = {-1, PawnPsqt, KnightPsqt, BishopPsqt, RookPsqt, QueenPsqt, KingPsqt, -1};
    for (int type = 0; type < 8; type++)
        for (int i = 0; i < 64; i++) {
            const EvalPair value = psqtTerms[type] < 0 ? EvalPair{0, 0} : params[psqtTerms[type] + i];
            psqt[BLACK][type][i] = value;
            // XOR with 56 flips the rank and keeps the file: entry 8, a7 as printed, goes to
            // White's square 48 (a7) and to Black's square 8 (a2).
            psqt[WHITE][type][i ^ 56] = value;
        }
    for (int i = 0; i < 64; i++) {
        outpostKnight[BLACK][i] = params[KnightOutpost + i];
        outpostKnight[WHITE][i ^ 56] = params[KnightOutpost + i];
    }
    StartMaterial = 8 * piecesValue[PAWN] + 2 * piecesValue[KNIGHT] + 2 * piecesValue[BISHOP] + 2 * piecesValue[ROOK] +
                    piecesValue[QUEEN];
    // Pawn-table entries depend on the parameters; another set gets another
    // stamp, so the tables of the search threads need no clearing.
    static const uint64_t defaultHash = hashOf(evalDefaults());
    // Equal parameter sets hash alike, so the XOR cancels to 0 for the defaults.
    pawnParameterStamp = hashOf(params) ^ defaultHash;
}

void ChessEval::initEvalData(bool usePersonality) {
    BitBases::init();
    changeCount++;
    // Starting from the defaults keeps values of an earlier personality from lingering in terms
    // the new one does not set.
    params = evalDefaults();
    personalityLoaded = usePersonality;
    if (usePersonality) {
        Logger::info() << "init personality";
        for (const ChessPersonality::TermValue& t : personalityValues.terms)
            component(params[t.term], t.endgame) = t.value;
    }
    // Must follow the overlay, since the tables are computed from params.
    deriveTables();
}

bool ChessEval::loadPersonality(const std::string& fileName) {
    ConfigFile file;
    bool use = !fileName.empty() && file.load(fileName);
    if (use) {
        Logger::info() << "load personality " << fileName;
        // Every key's value (the built-in one when absent), then the file's
        // problems, then the values out of range.
        std::array<EvalPair, EvalTerm::COUNT> changed = evalDefaults();
        std::vector<int> raw;
        // The fallback is given in file form, so an absent penalty key survives the round trip: a
        // stored -10 is offered as 10 and negated back to -10 below.
        for (const TermKey& key : termKeys)
            raw.push_back(file.getInt(key.name, key.sign * component(changed[key.term], key.endgame)));
        for (const WeightKey& key : weightKeys) raw.push_back(file.getInt(key.name, key.defaultValue));
        for (const std::string& problem : file.problems())
            Logger::warning() << "personality file " << fileName << ": " << problem;
        size_t next = 0;
        // Takes the next raw value on each call, so the loops below must visit termKeys and then
        // weightKeys in the same order as the reading loops above.
        auto clamped = [&](const char* name, Range range) {
            const int value = raw[next++];
            const int inRange = std::clamp(value, range.min, range.max);
            if (inRange != value)
                Logger::warning() << "personality file " << fileName << ": " << name << " " << value << " outside "
                                  << range.min << ".." << range.max << ", using " << inRange;
            return inRange;
        };
        ChessPersonality values;
        for (const TermKey& key : termKeys) {
            // Clamping comes before the sign: 1200 for a penalty key becomes 1000 and is stored as
            // -1000.
            const int value = key.sign * clamped(key.name, key.range);
            component(changed[key.term], key.endgame) = value;
            values.terms.push_back({key.term, key.endgame, value});
        }
        for (const WeightKey& key : weightKeys) values.*key.field = clamped(key.name, key.range);
        // The king-safety term divides by the start material.
        const long long startMaterial = 8LL * changed[PieceValue].mid + 2LL * changed[PieceValue + 1].mid +
                                        2LL * changed[PieceValue + 2].mid + 2LL * changed[PieceValue + 3].mid +
                                        changed[PieceValue + 4].mid;
        // Piece values are clamped to at least 0, so this happens only when all five middle-game
        // values are 0. The previously stored personality is then left as it was.
        if (startMaterial <= 0) {
            Logger::warning() << "personality file " << fileName
                              << " not used: its piece values give a start material of " << startMaterial;
            use = false;
        } else {
            personalityValues = values;
        }
    }
    // Runs on failure too: it restores the defaults, clears personalityLoaded and advances
    // changeCount.
    initEvalData(use);
    return use;
}
