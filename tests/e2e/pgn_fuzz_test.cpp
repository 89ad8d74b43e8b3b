// The PGN reader of velmor-train pgn against broken input, through the
// real program: stray comment ends and NUL bytes in the moves, random
// bytes, and real games (the shared data's games.pgn, and a scored game of
// this file) mutated from fixed seeds. Every run must end within its time
// with status 0, a report line whose counts agree with the file written,
// and nothing in that file that is not a good training line.
//
// VELMOR_FUZZ_PGN_FILES sets the number of random and of mutated files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "app/training_files.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::runProcess;
using TestSupport::TempDir;

namespace {

const std::string trainer = VELMOR_TRAIN_EXE;
// A run that has not ended by then is taken for one that never will (the
// largest input here is a few tens of kilobytes).
constexpr int RUN_LIMIT_MS = 20000;

int fileCount() {
    const char* env = std::getenv("VELMOR_FUZZ_PGN_FILES");
    return env ? std::atoi(env) : 100;
}

struct PgnRun {
    uint64_t positions = 0, used = 0, games = 0;
};

// Control bytes as \xNN: a failing input shown in the message.
std::string escaped(const std::string& text, size_t limit = 400) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return text.size() > limit ? out + "..." : out;
}

// Runs velmor-train pgn on the text; checks that it ends, succeeds, and
// writes as many good lines as it reports, and returns its counts.
testing::AssertionResult readsToTheEnd(const TempDir& dir, const std::string& text, PgnRun& run) {
    dir.write("in.pgn", text);
    std::remove(dir.file("out.txt").c_str());
    const auto r = runProcess(trainer, {"pgn", dir.file("in.pgn"), dir.file("out.txt")}, "", dir.path(), RUN_LIMIT_MS);
    auto failure = [&](const std::string& what) {
        return testing::AssertionFailure() << what << "\nstatus " << r.status << "\nstdout: " << r.out
                                           << "\nstderr: " << escaped(r.err, 2000) << "\ninput (" << text.size()
                                           << " bytes): " << escaped(text);
    };
    if (r.status == -1) return failure("no end within " + std::to_string(RUN_LIMIT_MS) + " ms");
    if (r.status != 0) return failure("failed");
    std::smatch m;
    const std::regex report(R"(^pgn: (\d+) positions from (\d+) of (\d+) games to .* \(text\)\n$)");
    if (!std::regex_match(r.out, m, report)) return failure("no report line");
    run.positions = std::stoull(m[1]);
    run.used = std::stoull(m[2]);
    run.games = std::stoull(m[3]);
    if (run.used > run.games || run.positions < run.used) return failure("counts that do not fit");
    ChessTrainingReader reader;
    std::string error;
    if (!reader.open(dir.file("out.txt"), error)) return failure("output not readable: " + error);
    uint64_t records = 0;
    for (ChessTrainingRecord record; reader.next(record);) records++;
    if (reader.bad().count() || records != run.positions)
        return failure(std::to_string(records) + " good and " + std::to_string(reader.bad().count()) +
                       " bad lines written");
    return testing::AssertionSuccess();
}

// A game as OpenBench uploads it, with a score after every move.
const std::string SCORED_GAME =
    "[Event \"?\"]\n[Result \"1-0\"]\n\n"
    "1. e4 {+0.31/12 0.045s, n=5021, sd=15} e5 {-0.25/11} 2. Nf3 {+0.40/12} Nc6 {-0.30/12}\n"
    "3. Bb5 {+0.35/12} a6 {-0.33/12} 4. Ba4 {+0.30/12} Nf6 {-0.28/11} 5. O-O {+0.29/12} 1-0\n\n";

// The cases of the issue and their neighbours: characters the word
// scanner stopped at without moving on, and other ends that close nothing.
TEST(Fuzz, PgnReaderPassesOverStrayCharacters) {
    TestSupport::ensureTables();
    TempDir dir;
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string text;
        uint64_t positions, used, games;
    } cases[] = {
        {"the issue's stray '}'", "[Result \"1-0\"]\n\n1. e4 } e5 1-0\n", 0, 0, 1},
        {"a stray '}' between scored moves (passed over)",
         "[Result \"1-0\"]\n\n1. e4 {+0.31/12} } e5 {-0.20/11} 2. Nf3 {+0.10/9} 1-0\n", 3, 1, 1},
        {"stray '}' at the start, glued to a move and at the end",
         "[Result \"0-1\"]\n\n}}1. e4} {+0.31/12} e5 {-0.20/11}} 0-1 }\n", 2, 1, 1},
        {"a NUL byte between the moves (a bad game)", "[Result \"1-0\"]\n\n1. e4 {+0.31/12} \0 e5 1-0\n"s, 0, 0, 1},
        {"a NUL byte inside a move (a bad game)", "[Result \"1-0\"]\n\n1. e4 {+0.31/12} e\0" "5 1-0\n"s, 0, 0, 1},
        {"a NUL byte and a '}' in the second of two games",
         SCORED_GAME + "[Result \"1-0\"]\n\n1. d4 } \0 1-0\n"s, 9, 1, 2},
        {"a comment never closed", "[Result \"1-0\"]\n\n1. e4 {+0.31/12} e5 {-0.2/11 1-0\n", 2, 1, 1},
        {"a variation never closed, and one that closes nothing",
         "[Result \"1-0\"]\n\n1. e4 {+0.31/12} ) e5 {-0.2/11} ( 2. d4 {+1/1} 1-0\n", 2, 1, 1},
        {"a rest-of-line comment at the very end", "[Result \"1-0\"]\n\n1. e4 {+0.31/12} ;", 1, 1, 1},
        {"only separators", "[Result \"1-0\"]\n\n}}}))((;\n{\n", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PgnRun run;
        ASSERT_TRUE(readsToTheEnd(dir, c.text, run));
        EXPECT_EQ(run.positions, c.positions);
        EXPECT_EQ(run.used, c.used);
        EXPECT_EQ(run.games, c.games);
    }
    // A bad game is named with its control bytes readable.
    dir.write("nul.pgn", "[Result \"1-0\"]\n\n1. e4 {+0.31/12} e\0" "5 1-0\n"s);
    const auto r = runProcess(trainer, {"pgn", dir.file("nul.pgn"), dir.file("nul.txt")}, "", dir.path(), RUN_LIMIT_MS);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("nul.pgn game 1: 'e\\x005' is no legal move of"), std::string::npos) << escaped(r.err);
}

// Random bytes: of every value, and of the characters PGN gives a meaning.
TEST(Fuzz, PgnReaderEndsOnRandomBytes) {
    TestSupport::ensureTables();
    TempDir dir;
    std::string alphabet = "{}();[]\"$.*-+/=#!? \n\r\t0123456789abcdefghKQRBNOx";
    alphabet += '\0';
    for (int i = 0; i < fileCount() && !HasFailure(); i++) {
        std::mt19937 rng(7000 + unsigned(i));
        const size_t size = 1 + rng() % 5000;
        std::string text;
        const bool anyByte = i % 2 == 0;
        for (size_t k = 0; k < size; k++)
            text += anyByte ? char(rng() & 255) : alphabet[rng() % alphabet.size()];
        // Half of them begin as a game does, so that they reach the movetext.
        if (i % 4 == 1) text = "[Result \"1-0\"]\n\n" + text;
        PgnRun run;
        EXPECT_TRUE(readsToTheEnd(dir, text, run)) << "seed " << 7000 + i;
    }
}

// A text whose moves are each followed by a score comment, as the
// uploads have them: real games then give positions to write.
std::string withScores(const std::string& pgn, std::mt19937& rng) {
    std::istringstream in(pgn);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '[') {
            out += line + "\n";
            continue;
        }
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            out += word + " ";
            const unsigned char first = static_cast<unsigned char>(word[0]);
            if (std::isalpha(first) || (std::isdigit(first) && word.find('.') != std::string::npos &&
                                        word.find_first_not_of("0123456789.") != std::string::npos)) {
                const int centipawns = int(rng() % 801) - 400, depth = 1 + int(rng() % 30);
                char comment[32];
                std::snprintf(comment, sizeof comment, "{%+.2f/%d} ", centipawns / 100.0, depth);
                out += comment;
            }
        }
        out += "\n";
    }
    return out;
}

// A few edits of a text: the characters of PGN's structure put in, bytes
// changed, parts cut out or doubled, the end cut off, comments added.
std::string mutated(std::string text, std::mt19937& rng) {
    static const char specials[] = {'{', '}', '(', ')', ';', '[', ']', '"', '\n', '\0', '$', '.', '*', '\r', ' '};
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; e++) {
        const size_t at = rng() % (text.size() + 1), length = 1 + rng() % 64;
        switch (rng() % 6) {
            case 0: text.insert(at, 1, specials[rng() % std::size(specials)]); break;
            case 1:
                if (at < text.size()) text[at] = char(rng() & 255);
                break;
            case 2: text.erase(at, length); break;
            case 3: text.insert(at, text.substr(at, length)); break;
            case 4:
                if (rng() % 4 == 0) text.resize(at);
                break;
            default: text.insert(at, rng() % 2 ? "{-M3/20} " : "{+1.25/9} "); break;
        }
    }
    return text;
}

// Real games, scored and then mutated: from the shared data's games.pgn
// when it is there (a window of a few games), and from this file's game.
TEST(Fuzz, PgnReaderEndsOnMutatedGames) {
    TestSupport::ensureTables();
    TempDir dir;
    std::string games;
    const std::string shared = TestSupport::sharedDir();
    if (shared.empty()) {
        std::cout << "[ note ] no shared data (../shared or VELMOR_SHARED): mutating the built-in game only\n";
    } else {
        std::ifstream file(shared + "/data/games.pgn", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        games = text.str();
        if (games.empty()) std::cout << "[ note ] no games.pgn in " << shared << "/data: the built-in game only\n";
    }
    // The unmutated sources read whole, every game followed.
    PgnRun whole;
    ASSERT_TRUE(readsToTheEnd(dir, SCORED_GAME, whole));
    EXPECT_EQ(whole.positions, 9u);
    if (!games.empty()) {
        std::mt19937 rng(1);
        const std::string scored = withScores(games.substr(0, games.find("[Event", 50000)), rng);
        ASSERT_TRUE(readsToTheEnd(dir, scored, whole));
        EXPECT_GT(whole.used, 0u);
        EXPECT_GT(whole.positions, 100u);
    }
    for (int i = 0; i < fileCount() && !HasFailure(); i++) {
        std::mt19937 rng(9000 + unsigned(i));
        std::string source = SCORED_GAME + SCORED_GAME;
        if (!games.empty() && i % 4 != 0) {
            // A window of about ten games, from the start of one.
            const size_t from = games.find("[Event", rng() % games.size());
            const size_t start = from == std::string::npos ? 0 : from;
            source = withScores(games.substr(start, 8000 + rng() % 8000), rng);
        }
        PgnRun run;
        EXPECT_TRUE(readsToTheEnd(dir, mutated(source, rng), run)) << "seed " << 9000 + i;
    }
}

}  // namespace
