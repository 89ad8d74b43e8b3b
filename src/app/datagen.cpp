// The data generator: self-play inside the engine (no protocol pipes), one
// engine with one search thread for each game played at once.
#include "app/datagen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "app/command_line.h"
#include "app/packed_record.h"
#include "base/split_mix.h"
#include "base/text.h"
#include "app/training_files.h"
#include "app/training_record.h"
#include "engine/engine.h"
#include "movegen/movegen.h"
#include "tablebases/tablebases.h"

namespace {

// Adjudication: a side ahead by at least WIN_SCORE in WIN_PLIES successive
// searches (both sides agreeing) wins; from move DRAW_FROM_PLY / 2 on, a
// score within DRAW_SCORE for DRAW_PLIES successive searches is a draw; a
// game of MAX_PLIES plies is a draw. Openings scored beyond OPENING_LIMIT
// after the random moves are replaced.
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 4;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 12;
constexpr int DRAW_FROM_PLY = 80;
constexpr int MAX_PLIES = 500;
constexpr int OPENING_LIMIT = 400;
constexpr int OPENING_ATTEMPTS = 64;

// Keeps the score of the last reported line and the answer of a search.
class SearchResult : public ChessEngineListener {
public:
    void onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove, int, int, unsigned long nodes,
                     unsigned long) override {
        move = best;
        nodeCount += nodes;
    }
    void onSendMultiPV(ChessEngineNotifier&, int multipv, int, int value, const ChessMove (&)[MAX_PLY], int,
                       unsigned long, unsigned long, int, int, unsigned long) override {
        if (multipv <= 1) score = value;
    }
    void onSendHashFull(ChessEngineNotifier&, unsigned long) override {}
    void onSendInfoDepth(ChessEngineNotifier&, int) override {}
    void onSearchRootMove(ChessEngineNotifier&, ChessMove, int) override {}
    void onSendInfoMessage(ChessEngineNotifier&, const std::string&) override {}

    ChessMove move;
    int score = 0;
    uint64_t nodeCount = 0;
};

struct GameRecord {
    std::vector<std::pair<std::string, int>> positions;  // FEN, White's score
    double result = 0.5;
};

class Player {
public:
    Player(const DatagenOptions& options, const std::vector<std::string>& openings, const ChessEval& evaluation)
        : options(options), openings(openings) {
        engine.eval.network = evaluation.network;
        engine.eval.useNetwork = evaluation.useNetwork;
        engine.init(options.hashMb);
        engine.setThreadCount(1);
        engine.setReportAllLines(true);
        engine.registerListener(&result);
        limits.nodes = options.nodes ? options.nodes : ChessSearchLimits::NONE;
        if (options.softNodes) limits.makeNodesSoft();
        if (options.depth > 0) limits.depth = options.depth;
    }
    ~Player() {
        engine.unregisterListener(&result);
        engine.release();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Plays game number index of the seed; false when no opening was found.
    bool play(uint64_t index, GameRecord& game);
    // Sets up the opening of game number index of the seed (the opening
    // the game starts from, and the one genfens prints); false when none
    // of the attempts found one.
    bool openGame(uint64_t index);
    // The position as a FEN, with its full-move number: the opening line's
    // (1 for moves from the start position), counted on by the plies since.
    std::string fen() const { return engine.fen(); }
    uint64_t nodes() const { return result.nodeCount; }

private:
    // Searches the game's position: the score for the side to move.
    int search() {
        result.move = ChessMove();
        result.score = 0;
        engine.startSearch(limits, false);
        engine.waitEndSearch();
        return result.score;
    }
    bool startOpening(uint64_t& rng);

    const DatagenOptions& options;
    const std::vector<std::string>& openings;
    ChessEngine engine;
    SearchResult result;
    ChessSearchLimits limits;
};

// Sets up the position of an openings line (a FEN or EPD line, or moves
// from the start position); false with error set when it is neither.
bool setOpening(ChessEngine& engine, const std::string& line, std::string& error) {
    return line.find('/') != std::string::npos ? engine.setEPDPosition(line, &error)
                                               : engine.setPosition("", line, error);
}

// Reads the lines of an openings file (FEN or EPD lines, or moves from the
// start position). Every line is tried once here: games drawing only lines
// that cannot start one would end as no games at all. The lines stay drawn
// as they are, so that the games of a seed stay the same. False, with the
// reason on errors, when the file cannot be read, holds no playable line,
// or a line's full-move number is beyond maxMoveNumber.
bool readOpenings(const std::string& file, const char* tool, std::vector<std::string>& openings, std::ostream& errors,
                  int maxMoveNumber = INT32_MAX) {
    std::ifstream in(file);
    if (!in) {
        errors << tool << ": cannot read the openings file " << file << std::endl;
        return false;
    }
    ChessEngine probe;
    ChessBadLines unplayable;
    uint64_t lineNumber = 0;
    std::string line, error;
    while (std::getline(in, line)) {
        lineNumber++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() <= 2 || line[0] == '#') continue;
        openings.push_back(line);
        if (!setOpening(probe, line, error))
            unplayable.add(lineNumber, error);
        else if (probe.gameResult() != ChessEngine::GameResult::None)
            unplayable.add(lineNumber, "the game is over");
        else if (probe.fullMoveNumber() > maxMoveNumber) {
            errors << tool << ": " << file << " line " << lineNumber << ": the move number " << probe.fullMoveNumber()
                   << " leaves no room for a game's moves in a binary record (up to " << PackedRecord::MAX_MOVE_NUMBER
                   << "); write text (--format text) or number the line lower" << std::endl;
            return false;
        }
    }
    unplayable.report(errors, tool, file);
    if (unplayable.count() == openings.size()) {
        errors << tool << ": no playable opening in " << file << std::endl;
        return false;
    }
    return true;
}

bool Player::startOpening(uint64_t& rng) {
    engine.newGame();
    if (!openings.empty()) {
        std::string error;
        if (!setOpening(engine, openings[splitMix(rng) % openings.size()], error)) return false;
    }
    for (int ply = 0; ply < options.randomPlies; ply++) {
        ChessMoveSortList list;
        const int count = MoveGen::generateLegalMoves(engine.board, list, engine.board.inCheck());
        if (count == 0) return false;
        if (!engine.playMove(list.entries[splitMix(rng) % uint64_t(count)].move)) return false;
    }
    if (engine.gameResult() != ChessEngine::GameResult::None) return false;
    return std::abs(search()) <= OPENING_LIMIT;
}

bool Player::openGame(uint64_t index) {
    uint64_t rng = options.seed * 0x2545F4914F6CDD1DULL + index;
    splitMix(rng);
    for (int attempt = 0; attempt < OPENING_ATTEMPTS; attempt++)
        if (startOpening(rng)) return true;
    return false;
}

bool Player::play(uint64_t index, GameRecord& game) {
    if (!openGame(index)) return false;

    game.positions.clear();
    int winStreak = 0, drawStreak = 0, winSign = 0;
    using Result = ChessEngine::GameResult;
    for (int ply = 0;; ply++) {
        ChessBoard& board = engine.board;
        const Result rule = engine.gameResult();
        if (rule != Result::None) {
            game.result = rule == Result::WhiteMates ? 1.0 : rule == Result::BlackMates ? 0.0 : 0.5;
            return true;
        }
        if (TableBases::TBlargest > 0 && !board.castlingRights &&
            BitBoards::popCount(board.bitboardAll) <= TableBases::TBlargest) {
            ChessBoard copy = board;
            int success = 0;
            const int wdl = TableBases::probeWdl(copy, &success);
            if (success) {
                // Cursed wins and blessed losses are draws under the fifty-move rule.
                const double forMover = wdl > 1 ? 1.0 : wdl < -1 ? 0.0 : 0.5;
                game.result = board.side == WHITE ? forMover : 1.0 - forMover;
                return true;
            }
        }
        if (ply >= MAX_PLIES) {
            game.result = 0.5;
            return true;
        }

        const int score = search();
        const ChessMove move = result.move;
        if (move.isNull()) return false;  // no answer: the game is not used
        const int whiteScore = board.side == WHITE ? score : -score;
        const bool decided = std::abs(score) >= Score::TB_WIN_IN_MAX_PLY;
        if (!decided && !board.inCheck() && move.isQuiet()) {
            game.positions.emplace_back(engine.fen(), whiteScore);
        }

        const int sign = whiteScore >= WIN_SCORE ? 1 : whiteScore <= -WIN_SCORE ? -1 : 0;
        winStreak = sign != 0 && sign == winSign ? winStreak + 1 : sign != 0;
        winSign = sign;
        if (winStreak >= WIN_PLIES) {
            game.result = sign > 0 ? 1.0 : 0.0;
            return true;
        }
        drawStreak = ply >= DRAW_FROM_PLY && std::abs(whiteScore) <= DRAW_SCORE ? drawStreak + 1 : 0;
        if (drawStreak >= DRAW_PLIES) {
            game.result = 0.5;
            return true;
        }
        if (!engine.playMove(move)) return false;
    }
}

// The data file and FILE.done, kept so that a game is in both or in neither.
//
// A game's lines go into the data file in one write, flushed to the disk
// before the game's line is added to FILE.done: every game FILE.done lists
// is whole in the data file, in the order of FILE.done, and FILE.done's
// lines are the record of what is done. A crash can leave after them the
// lines of one more game (or a part of them) at the end of the data file,
// and a partial last line in either file. When a run starts, FILE.done is
// cut back to its last whole line and the data file to the lines of the
// games FILE.done lists, so the game cut off is played again from its start
// and no game is written twice. Every write is checked: a failed one stops
// the generator, and what it wrote of its game is taken back (were that to
// fail too, the next start cuts it off), so that FILE.done never lists a
// game the data file does not hold.
class ChessDataFiles {
public:
    ChessDataFiles() = default;
    ~ChessDataFiles();
    ChessDataFiles(const ChessDataFiles&) = delete;
    ChessDataFiles& operator=(const ChessDataFiles&) = delete;

    // Reads both files, cuts off what no listed game owns and opens them
    // for appending; notice tells what was cut off. False with error set
    // when a file cannot be read or written, or the two do not belong
    // together: nothing is changed then.
    bool open(const std::string& dataFile, ChessDataFormat format, std::string& error, std::string& notice);
    // Appends the lines of a finished game, then its line in FILE.done.
    // False with error set when a write failed.
    bool append(uint64_t game, const std::string& lines, uint64_t count, std::string& error);

    // The games FILE.done listed when it was opened, and their positions.
    std::set<uint64_t> games;
    uint64_t positions = 0;

private:
    std::string dataName, doneName;
    ChessDataFormat format = ChessDataFormat::Text;
    int dataFd = -1, doneFd = -1;
    off_t dataSize = 0, doneSize = 0;  // the bytes of the games written whole
};

std::string systemError() {
    return std::strerror(errno);
}

// Writes all of text; false with errno set when the system refused.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// A whole file into text; a missing file is empty and not there.
bool readWholeFile(const std::string& name, std::string& text, bool& there, std::string& error) {
    text.clear();
    there = false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = "cannot read " + name + ": " + systemError();
        return false;
    }
    there = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = "cannot read " + name + ": " + systemError();
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        text.append(buffer, size_t(n));
    }
}

// The entries of the data file (lines of text, or records after the head
// of a binary file): whether the file is there, how many entries are
// whole, where the first keep of them end, and the file's size.
struct DataEntries {
    bool there = false;
    uint64_t entries = 0;
    off_t keepEnd = 0;
    off_t size = 0;
};

bool countTextLines(int fd, const std::string& name, uint64_t keep, DataEntries& count, std::string& error) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = "cannot read " + name + ": " + systemError();
        if (n <= 0) return n == 0;
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(buffer.data() + n - p)))) != nullptr; p++) {
            if (++count.entries == keep) count.keepEnd = count.size + off_t(p - buffer.data()) + 1;
        }
        count.size += off_t(n);
    }
}

// Reads the head of a binary file: false with error set when there is a
// head and it is not this format's. A file shorter than the head (a run
// stopped as it began the file) has no entries.
bool countBinaryRecords(int fd, const std::string& name, uint64_t keep, DataEntries& count, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = "cannot read " + name + ": " + systemError();
        return false;
    }
    count.size = info.st_size;
    PackedRecord::Head head{};
    if (count.size < off_t(head.size())) return true;
    if (::pread(fd, head.data(), head.size(), 0) != ssize_t(head.size())) {
        error = "cannot read " + name + ": " + systemError();
        return false;
    }
    const std::string problem = PackedRecord::checkHead(head);
    if (!problem.empty()) {
        error = name + ": " + problem;
        return false;
    }
    count.entries = uint64_t(count.size - off_t(head.size())) / PackedRecord::SIZE;
    if (keep <= count.entries) count.keepEnd = off_t(head.size() + keep * PackedRecord::SIZE);
    return true;
}

bool countDataEntries(const std::string& name, ChessDataFormat format, uint64_t keep, DataEntries& count,
                      std::string& error) {
    count = DataEntries();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = "cannot read " + name + ": " + systemError();
        return false;
    }
    count.there = true;
    bool ok = true;
    if (format == ChessDataFormat::Binary) {
        ok = countBinaryRecords(fd, name, keep, count, error);
    } else {
        uint8_t start[sizeof PackedRecord::MAGIC];
        if (::pread(fd, start, sizeof start, 0) == ssize_t(sizeof start) && PackedRecord::hasMagic(start)) {
            error = name + " is a binary data file: name it .bin or give --format binary";
            ok = false;
        } else {
            ok = countTextLines(fd, name, keep, count, error);
        }
    }
    ::close(fd);
    return ok;
}

ChessDataFiles::~ChessDataFiles() {
    if (dataFd >= 0) ::close(dataFd);
    if (doneFd >= 0) ::close(doneFd);
}

bool ChessDataFiles::open(const std::string& dataFile, ChessDataFormat dataFormat, std::string& error,
                          std::string& notice) {
    dataName = dataFile;
    format = dataFormat;
    const char* unit = format == ChessDataFormat::Binary ? " records" : " lines";
    doneName = dataFile + ".done";
    for (const std::string& name : {dataName, doneName}) {
        error = outputFileProblem(name);
        if (!error.empty()) return false;
    }
    std::string done;
    bool doneThere = false;
    if (!readWholeFile(doneName, done, doneThere, error)) return false;
    const size_t doneKeep = done.rfind('\n') == std::string::npos ? 0 : done.rfind('\n') + 1;
    uint64_t lineNumber = 0;
    for (size_t at = 0; at < doneKeep;) {
        const size_t end = done.find('\n', at);
        const std::string line = done.substr(at, end - at);
        at = end + 1;
        lineNumber++;
        unsigned long long game = 0, count = 0;
        // Read back exactly as written, a game having at most a position a ply.
        if (std::sscanf(line.c_str(), "game %llu positions %llu", &game, &count) != 2 ||
            line != "game " + std::to_string(game) + " positions " + std::to_string(count) || count > MAX_PLIES) {
            error = doneName + " line " + std::to_string(lineNumber) + ": '" + line + "' is not the line of a game";
            return false;
        }
        if (!games.insert(game).second) {
            error = doneName + " line " + std::to_string(lineNumber) + ": game " + std::to_string(game) +
                    " is listed twice";
            return false;
        }
        positions += count;
    }

    DataEntries data;
    if (!countDataEntries(dataName, format, positions, data, error)) return false;
    if (!doneThere && data.size > 0) {
        error = dataName + " holds " + std::to_string(data.entries) + unit + " and there is no " + doneName +
                ": they are not this generator's to go on with (give another --out)";
        return false;
    }
    if (data.entries < positions) {
        error = doneName + " lists " + std::to_string(positions) + " positions and " + dataName + " holds fewer (" +
                std::to_string(data.entries) + unit + ")";
        return false;
    }
    // What follows the listed games comes from the one game being written
    // when the run stopped; more than a game can have is not the
    // generator's, and is left alone.
    if (data.entries - positions > MAX_PLIES) {
        error = dataName + " holds " + std::to_string(data.entries - positions) + unit + " after the games " +
                doneName + " lists, more than a game has: not this generator's to cut off";
        return false;
    }

    dataFd = ::open(dataName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (dataFd < 0) {
        error = "cannot write " + dataName + ": " + systemError();
        return false;
    }
    doneFd = ::open(doneName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (doneFd < 0) {
        error = "cannot write " + doneName + ": " + systemError();
        if (!data.there) ::unlink(dataName.c_str());  // made just now, and nothing in it
        return false;
    }
    dataSize = data.keepEnd;
    doneSize = off_t(doneKeep);
    if (format == ChessDataFormat::Binary && data.size < off_t(PackedRecord::HEAD_SIZE)) {
        // A new file (or one whose head a stopped run did not finish).
        const PackedRecord::Head head = PackedRecord::head();
        if (::ftruncate(dataFd, 0) != 0 || !writeAll(dataFd, std::string(head.begin(), head.end()))) {
            error = "cannot write " + dataName + ": " + systemError();
            return false;
        }
        data.size = dataSize = off_t(head.size());
    }
    if (data.size > dataSize) {
        if (::ftruncate(dataFd, dataSize) != 0) {
            error = "cannot cut off the unfinished game at the end of " + dataName + ": " + systemError();
            return false;
        }
        notice += "cut off " + std::to_string(data.size - dataSize) + " bytes of an unfinished game at the end of " +
                  dataName + "\n";
    }
    if (off_t(done.size()) > doneSize) {
        if (::ftruncate(doneFd, doneSize) != 0) {
            error = "cannot cut off the partial last line of " + doneName + ": " + systemError();
            return false;
        }
        notice += "cut off the partial last line of " + doneName + "\n";
    }
    return true;
}

bool ChessDataFiles::append(uint64_t game, const std::string& lines, uint64_t count, std::string& error) {
    const std::string record = "game " + std::to_string(game) + " positions " + std::to_string(count) + "\n";
    const bool dataWritten = lines.empty() || (writeAll(dataFd, lines) && ::fdatasync(dataFd) == 0);
    if (dataWritten && writeAll(doneFd, record)) {
        dataSize += off_t(lines.size());
        doneSize += off_t(record.size());
        return true;
    }
    error = "cannot write " + (dataWritten ? doneName : dataName) + ": " + systemError();
    // Nothing of the game stays; should this fail as well, the next start
    // cuts it off.
    if (::ftruncate(dataFd, dataSize) != 0 || ::ftruncate(doneFd, doneSize) != 0)
        error += " (what was written of the game is cut off when the generator starts again)";
    return false;
}

// The entries of a game in the file's format: its lines, or its packed
// records. False with error set when a record cannot be packed.
bool gameEntries(const GameRecord& game, ChessDataFormat format, std::string& bytes, std::string& error) {
    bytes.clear();
    for (const auto& [fen, score] : game.positions) {
        const std::string line = trainingLine(fen, score, game.result);
        if (format == ChessDataFormat::Text) {
            bytes += line + "\n";
            continue;
        }
        ChessTrainingRecord record;
        PackedRecord::Bytes packed;
        std::string why = readTrainingLine(line, record);
        if (why.empty()) why = PackedRecord::pack(record, packed);
        if (!why.empty()) {
            error = "cannot pack the position '" + line + "': " + why;
            return false;
        }
        bytes.append(packed.begin(), packed.end());
    }
    return true;
}

}  // namespace

bool parseDatagenOptions(const std::vector<std::string>& args, DatagenOptions& o, std::string& error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!readOptionPairs(args, "datagen", pairs, error)) return false;
    bool formatGiven = false;
    for (const auto& [name, value] : pairs) {
        long long number = 0;
        const bool numeric = parseInt64Word(value, number) && number >= 0;
        auto inRange = [&](long long min, long long max) {
            if (numeric && number >= min && number <= max) return true;
            error = "datagen: " + name + " '" + value + "': expected an integer from " + std::to_string(min) + " to " +
                    std::to_string(max);
            return false;
        };
        constexpr long long ANY = INT64_MAX;
        if (name == "--out") {
            o.out = value;
            if (!formatGiven) o.format = dataFormatForName(value);
        } else if (name == "--format") {
            if (!readDataFormat(value, o.format)) {
                error = "datagen: --format '" + value + "': expected text or binary";
                return false;
            }
            formatGiven = true;
        } else if (name == "--openings") {
            o.openings = value;
        } else if (name == "--syzygy") {
            o.syzygy = value;
        } else if (name == "--games") {
            if (!inRange(1, ANY)) return false;
            o.games = uint64_t(number);
        } else if (name == "--positions") {
            if (!inRange(1, ANY)) return false;
            o.positions = uint64_t(number);
        } else if (name == "--nodes" || name == "--soft-nodes") {
            if (!inRange(1, ANY)) return false;
            o.nodes = uint64_t(number);
            o.softNodes = name == "--soft-nodes";
            o.depth = 0;
        } else if (name == "--depth") {
            if (!inRange(1, MAX_DEPTH)) return false;
            o.depth = int(number);
            o.nodes = 0;
            o.softNodes = false;
        } else if (name == "--threads") {
            if (!inRange(1, 256)) return false;
            o.threads = int(number);
        } else if (name == "--seed") {
            if (!inRange(0, ANY)) return false;
            o.seed = uint64_t(number);
        } else if (name == "--random-plies") {
            if (!inRange(0, 100)) return false;
            o.randomPlies = int(number);
        } else if (name == "--hash") {
            if (!inRange(1, 4096)) return false;
            o.hashMb = int(number);
        } else if (name == "--quiet") {
            o.quiet = value != "0";
        } else if (name == "--eval-file") {
            o.evalFile = value;
        } else if (name == "--use-nnue") {
            if (value != "0" && value != "1") {
                error = "datagen: --use-nnue '" + value + "': expected 0 or 1";
                return false;
            }
            o.useNetwork = value == "1";
        } else {
            error = "datagen: unknown option " + name;
            return false;
        }
    }
    if (o.out.empty()) {
        error = "datagen: --out FILE is required";
        return false;
    }
    if (o.games && o.positions) {
        error = "datagen: give --games or --positions, not both";
        return false;
    }
    if (!o.games && !o.positions) o.games = 1000;
    return true;
}

std::string datagenUsage() {
    return "datagen --out FILE [--format text|binary] [--games N | --positions N]\n"
           "        [--nodes N | --soft-nodes N | --depth N]\n"
           "        [--threads N] [--seed S] [--openings FILE] [--random-plies N] [--hash MB] [--syzygy PATHS]\n"
           "        [--quiet 1] [--eval-file NETWORK] [--use-nnue 0|1]\n";
}

bool runDatagen(const DatagenOptions& options, const std::string& syzygyPath, std::ostream& progress,
                std::ostream& errors) {
    std::vector<std::string> openings;
    // A binary record holds a move number up to 65535: a game must reach
    // its last move within it.
    const int maxMoveNumber = options.format == ChessDataFormat::Binary
                                  ? PackedRecord::MAX_MOVE_NUMBER - (options.randomPlies + MAX_PLIES + 1) / 2
                                  : INT32_MAX;
    if (!options.openings.empty() && !readOpenings(options.openings, "datagen", openings, errors, maxMoveNumber))
        return false;
    // The evaluation of every game: the built-in network, a network file or
    // the hand-written evaluation.
    ChessEval evaluation;
    evaluation.useNetwork = options.useNetwork;
    if (!options.evalFile.empty()) {
        const std::string error = evaluation.loadNetwork(options.evalFile);
        if (!error.empty()) {
            errors << "datagen: --eval-file " << options.evalFile << ": " << error << std::endl;
            return false;
        }
    }
    const std::string path = options.syzygy.empty() ? syzygyPath : options.syzygy;
    if (!path.empty() && path != "<empty>") TableBases::initTablebases(path.c_str());

    // Past a file size limit a write then fails and is reported, instead of
    // the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    ChessDataFiles files;
    std::string error, notice;
    if (!files.open(options.out, options.format, error, notice)) {
        errors << "datagen: " << error << std::endl;
        return false;
    }
    std::istringstream notices(notice);
    for (std::string line; std::getline(notices, line);) errors << "datagen: " << line << std::endl;
    const std::set<uint64_t>& done = files.games;
    const uint64_t written = files.positions;

    // Games are numbered from 0; each worker takes the next unfinished one.
    const uint64_t gameTarget = options.games ? options.games : UINT64_MAX;
    std::mutex lock;
    uint64_t nextGame = 0, gamesDone = done.size(), positions = written, newPositions = 0, nodeTotal = 0;
    std::atomic<bool> finished{false};
    std::string failure;  // the write that failed
    const auto start = std::chrono::steady_clock::now();
    auto lastReport = start;
    if (!options.quiet)
        progress << "datagen: " << options.out << ", " << done.size() << " games and " << written
                 << " positions already there" << std::endl;
    if ((options.games && gamesDone >= options.games) || (options.positions && positions >= options.positions))
        return true;

    auto takeGame = [&](uint64_t& index) {
        std::lock_guard<std::mutex> guard(lock);
        while (nextGame < gameTarget && done.count(nextGame)) nextGame++;
        if (finished || nextGame >= gameTarget) return false;
        index = nextGame++;
        return true;
    };
    auto report = [&](bool last) {
        const auto now = std::chrono::steady_clock::now();
        if (options.quiet || (!last && now - lastReport < std::chrono::seconds(10))) return;
        lastReport = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        const double rate = newPositions / std::max(seconds, 1e-3);
        std::string left = "-";
        if (options.positions && rate > 0)
            left = formatNumber(uint64_t((options.positions - std::min(options.positions, positions)) / rate)) + " s";
        else if (options.games && gamesDone > done.size())
            left = formatNumber(uint64_t((options.games - std::min(options.games, gamesDone)) * seconds /
                                         double(gamesDone - done.size()))) +
                   " s";
        char line[256];
        std::snprintf(line, sizeof line, "games %llu positions %llu (%.0f/s, %.2f M/h) nodes/s %.0f left %s",
                      (unsigned long long)gamesDone, (unsigned long long)positions, rate, rate * 3600 / 1e6,
                      nodeTotal / std::max(seconds, 1e-3), left.c_str());
        progress << line << std::endl;
    };

    auto work = [&]() {
        Player player(options, openings, evaluation);
        GameRecord game;
        uint64_t index = 0, nodesBefore = 0;
        while (takeGame(index)) {
            const bool ok = player.play(index, game);
            std::lock_guard<std::mutex> guard(lock);
            nodeTotal += player.nodes() - nodesBefore;
            nodesBefore = player.nodes();
            if (finished) break;
            if (!ok) game.positions.clear();
            std::string bytes;
            if (!gameEntries(game, options.format, bytes, failure) ||
                !files.append(index, bytes, game.positions.size(), failure)) {
                finished = true;
                break;
            }
            gamesDone++;
            positions += game.positions.size();
            newPositions += game.positions.size();
            if ((options.games && gamesDone >= options.games) || (options.positions && positions >= options.positions))
                finished = true;
            report(false);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < options.threads; i++) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();
    report(true);
    if (!failure.empty()) {
        errors << "datagen: " << failure << "; the " << gamesDone << " games listed in " << options.out
               << ".done are whole in the file, and the same command goes on from there" << std::endl;
        return false;
    }
    return true;
}

bool parseGenfens(const std::vector<std::string>& words, GenfensRequest& request, std::string& error) {
    long long count = 0, seed = 0;
    if (words.size() < 5 || words[1] != "seed" || words[3] != "book") {
        error = "genfens: expected 'genfens N seed S book None|FILE [plies K]'";
        return false;
    }
    if (!parseInt64Word(words[0], count) || count < 1) {
        error = "genfens: N '" + words[0] + "': expected an integer from 1 to " + std::to_string(INT64_MAX);
        return false;
    }
    if (!parseInt64Word(words[2], seed) || seed < 0) {
        error = "genfens: seed '" + words[2] + "': expected an integer from 0 to " + std::to_string(INT64_MAX);
        return false;
    }
    request.count = uint64_t(count);
    request.seed = uint64_t(seed);
    std::string book = words[4];
    std::string lower = book;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    request.book = lower == "none" ? "" : book;
    for (size_t i = 5; i < words.size(); i++) {
        long long plies = 0;
        if (words[i] == "plies" && i + 1 < words.size() && parseInt64Word(words[i + 1], plies) && plies >= 0 &&
            plies <= 100) {
            request.randomPlies = int(plies);
            i++;
            continue;
        }
        error = "genfens: '" + words[i] + "' is not understood (extra words: plies K)";
        return false;
    }
    return true;
}

bool runGenfens(const GenfensRequest& request, std::ostream& out) {
    std::ostringstream problems;
    std::vector<std::string> openings;
    if (!request.book.empty() && !readOpenings(request.book, "genfens", openings, problems)) {
        std::istringstream lines(problems.str());
        for (std::string line; std::getline(lines, line);) out << "info string error: " << line << std::endl;
        return false;
    }
    DatagenOptions options;
    options.seed = request.seed;
    options.randomPlies = request.randomPlies >= 0 ? request.randomPlies : request.book.empty() ? 8 : 4;
    ChessEval evaluation;  // the built-in network
    Player player(options, openings, evaluation);
    for (uint64_t index = 0; index < request.count; index++) {
        if (!player.openGame(index)) {
            out << "info string error: genfens: no opening found for number " << index << std::endl;
            return false;
        }
        out << "info string genfens " << player.fen() << std::endl;
    }
    return true;
}
