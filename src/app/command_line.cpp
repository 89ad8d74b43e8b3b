/*
 * Turns the program's arguments into a CommandLine record and gives the command-line tools shared
 * helpers for options, lists and file checks. parseCommandLine picks a mode from the first
 * argument, then fills in that mode's fields. It runs nothing itself: a bad number or a relocated
 * command becomes a mode with an error text for the caller to act on. The helpers likewise report
 * trouble through a returned or referenced string, and the file checks neither create nor change
 * anything.
 */
#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "app/datagen.h"
#include "base/text.h"
#include "protocol/module.h"

namespace {

// Reads a numeric parameter; on failure turns the command into an error.
bool readNumber(CommandLine& cl, const std::string& text, const char* name, int& value) {
    if (parseIntWordExact(text, value)) return true;
    // Replaces the mode already chosen, so callers set their mode first and return as soon as this
    // fails.
    cl.mode = CommandLine::Mode::BadNumber;
    cl.error = "Invalid " + std::string(name) + " '" + text + "': expected an integer";
    return false;
}

}  // namespace

// Cuts at commas only and keeps spaces: "a,,b," gives a and b, while "a, b" gives "a" and " b". An
// empty list gives no names.
std::vector<std::string> commaSeparated(const std::string& list) {
    std::vector<std::string> names;
    std::istringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

bool readOptionPairs(const std::vector<std::string>& args, const std::string& tool,
                     std::vector<std::pair<std::string, std::string>>& pairs, std::string& error) {
    pairs.clear();
    // Steps over name and value together. With --out x --seed, i = 2 finds no argument 3 and
    // fails, leaving the pair (--out, x) in pairs. Names are not checked here, nor are repeats
    // removed.
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            error = tool + ": " + args[i] + " needs a value";
            return false;
        }
        pairs.emplace_back(args[i], args[i + 1]);
    }
    return true;
}

// The text is parsed once, both ways, and the accessors then only test the stored results. The
// three names are copied but error stays a reference, so the caller's string must outlive this
// object.
ToolOptionValue::ToolOptionValue(const std::string& tool, const std::string& name, const std::string& value,
                                 std::string& error)
    : tool(tool), name(name), value(value), error(error) {
    isInteger = parseInt64Word(value, integerValue);
    isReal = readFiniteNumber(value, realValue);
}

bool ToolOptionValue::refuse(const std::string& expected) const {
    // Allowed in a const method because error is a reference: the caller's string changes, not
    // this object.
    error = tool + ": " + name + " '" + value + "': expected " + expected;
    return false;
}

std::string outputFileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        // Tested before access, which would also accept a writable folder.
        if (fs::is_directory(status)) return path + " is a folder";
        if (::access(path.c_str(), W_OK) != 0) return "cannot write " + path + ": " + std::strerror(errno);
        return "";
    }
    const std::string parent = fs::path(path).parent_path().string();
    // A bare name such as out.bin has an empty parent path, which stands for the current folder.
    const std::string folder = parent.empty() ? "." : parent;
    if (!fs::is_directory(folder, ec)) return "cannot write " + path + ": there is no folder " + folder;
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return "";
}

std::string inputFileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return "cannot read " + path + ": there is no such file";
    if (fs::is_directory(status)) return path + " is a folder, not a file";
    if (::access(path.c_str(), R_OK) != 0) return "cannot read " + path + ": " + std::strerror(errno);
    return "";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    const size_t n = args.size();
    // Leaves the default Protocol mode, and keeps args[0] below from reading an empty vector.
    if (n == 0) return cl;
    const std::string& cmd = args[0];

    if (cmd == "-help") {
        cl.mode = CommandLine::Mode::Help;
    } else if (cmd == "bench") {
        // The default benchmark (the defaults of "-benchmark"), as testing
        // frameworks call it.
        cl.mode = CommandLine::Mode::Bench;
    } else if (cmd == "-testsuite" || cmd == "-benchmark") {
        bool suite = cmd == "-testsuite";
        // Missing parameters take their defaults before the length check.
        std::vector<std::string> p(args.begin() + 1, args.end());
        const char* defaults[4] = {suite ? "" : "256", "1", "depth", "12"};
        // Fills only the missing tail: "-benchmark 64" becomes 64, 1, depth, 12. The suite's empty
        // hash default is never parsed, because fewer than six arguments return just below.
        for (size_t i = p.size(); i < 4; i++) p.push_back(defaults[i]);
        if (suite && n < 6) {
            cl.mode = CommandLine::Mode::Incomplete;
            return cl;
        }
        cl.mode = suite ? CommandLine::Mode::TestSuite : CommandLine::Mode::Benchmark;
        if (!readNumber(cl, p[0], "hash size", cl.hash)) return cl;
        if (!readNumber(cl, p[1], "thread count", cl.threads)) return cl;
        cl.byTime = p[2] == "time";
        if (!readNumber(cl, p[3], "search value", cl.value)) return cl;
        cl.file = p.size() > 4 ? p[4] : "";
    } else if (cmd == "-perft" || cmd == "-perftd" || cmd == "-divide") {
        // The FEN must be a single argument, quoted in a shell because it contains spaces.
        if (n == 2 || (n == 4 && args[2] == "-fen")) {
            cl.mode = cmd == "-perft"    ? CommandLine::Mode::Perft
                      : cmd == "-perftd" ? CommandLine::Mode::Perftd
                                         : CommandLine::Mode::Divide;
            if (!readNumber(cl, args[1], "depth", cl.depth)) return cl;
            cl.fen = n == 4 ? args[3] : "";
        }
    } else if (cmd == "-probetb" || cmd == "-probebook") {
        if (n >= 2) {
            cl.mode = cmd == "-probetb" ? CommandLine::Mode::ProbeTB : CommandLine::Mode::ProbeBook;
            cl.fen = args[1];
        }
    } else if (cmd.rfind("genfens", 0) == 0 && (cmd.size() == 7 || cmd[7] == ' ')) {
        // OpenBench's client passes the command as one argument, then "quit".
        cl.mode = CommandLine::Mode::Genfens;
        std::istringstream words(cmd);
        for (std::string word; words >> word;) cl.toolArgs.push_back(word);
        // Drops the word genfens itself; the prefix test above guarantees it is there. "genfens 5
        // seed 1 book None" leaves 5, seed, 1, book, None.
        cl.toolArgs.erase(cl.toolArgs.begin());
    } else if (cmd == "datagen") {
        cl.mode = CommandLine::Mode::Datagen;
        cl.toolArgs.assign(args.begin() + 1, args.end());
    } else if (cmd == "tune") {
        // The tuner left the engine for the training program; whoever calls
        // it here is told where it went rather than dropped into protocol
        // mode.
        cl.mode = CommandLine::Mode::Moved;
        cl.error = "tune is a command of the training program now: velmor-train tune --data FILE --out FILE";
    } else {
        cl.unknownArgument = cmd;
    }
    return cl;
}

std::string usageText() {
    const std::string& p = ChessModule::nameProgram;
    std::string text = p + " " + VERSION + " by " + ChessModule::nameAuthor + "\n\n";
    text += p + " -testsuite HASH_SIZE NB_THREADS {depth|time} VALUE FILENAME.epd\n";
    text += p + " -perft DEPTH [-fen \"FEN_STRING\"]\n";
    text += p + " -perftd DEPTH [-fen \"FEN_STRING\"]\n";
    text += p + " -divide DEPTH [-fen \"FEN_STRING\"]\n";
    text += p + " -benchmark HASH_SIZE NB_THREADS {depth|time} VALUE [FILENAME.epd]\n";
    text += p + " bench\n";
    text += p + " -probetb \"FEN_STRING\"\n";
    text += p + " -probebook \"FEN_STRING\"\n";
    // No newline is added here, as datagenUsage ends its own last line.
    text += p + " " + datagenUsage();
    text += p + " \"genfens N seed S book None|FILE [plies K]\" \"quit\"\n";
    return text;
}
