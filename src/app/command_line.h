#pragma once

#include <string>
#include <utility>
#include <vector>

// What the command line asks for. Only the first argument selects a mode;
// the following ones are that mode's parameters.
struct CommandLine {
    enum class Mode {
        Protocol,
        Help,
        TestSuite,
        Benchmark,
        Bench,  // "bench": the default benchmark with one summary line for test frameworks
        Perft,
        Perftd,
        Divide,
        ProbeTB,
        ProbeBook,
        Datagen,     // "datagen --out FILE ...": self-play positions for the tuner and the trainer
        Genfens,     // "genfens N seed S book None|FILE [extra]" "quit": OpenBench's DATAGEN openings
        Moved,       // a tool that is now a command of velmor-train: error says where
        BadNumber,   // a numeric parameter is not an integer
        Incomplete,  // "-testsuite" without all five parameters: nothing runs
    };

    Mode mode = Mode::Protocol;
    int hash = 256;
    int threads = 1;
    bool byTime = false;  // a search time per position, not a depth
    int value = 12;
    int depth = 0;
    std::string file;
    std::string fen;
    // The words after "datagen".
    std::vector<std::string> toolArgs;
    // Set when an unknown first argument led to protocol mode.
    std::string unknownArgument;
    // For Mode::BadNumber and Mode::Moved: the message for standard error.
    std::string error;
};

// The "--name value" pairs of a tool's arguments (words after the tool's
// name). False with error set ("<tool>: --name needs a value") when the last
// name has no value.
bool readOptionPairs(const std::vector<std::string>& args, const std::string& tool,
                     std::vector<std::pair<std::string, std::string>>& pairs, std::string& error);

// The names of a comma-separated list ("a.bin,b.txt"), empty names left out.
std::vector<std::string> commaSeparated(const std::string& list);

// The value of one "--name value" option of a tool, read as a number: an
// integer read whole, or a finite real number, that a condition accepts; or
// refused with error set to "<tool>: <name> '<value>': expected <what>".
class ToolOptionValue {
public:
    ToolOptionValue(const std::string& tool, const std::string& name, const std::string& value, std::string& error);

    // An integer from min to max into out.
    template <typename T>
    bool integer(T& out, long long min, long long max, const std::string& expected) const {
        if (!isInteger || integerValue < min || integerValue > max) return refuse(expected);
        out = T(integerValue);
        return true;
    }
    // A finite real number for which accept(number) holds into out.
    template <typename Accept>
    bool real(double& out, Accept accept, const std::string& expected) const {
        if (!isReal || !accept(realValue)) return refuse(expected);
        out = realValue;
        return true;
    }
    // Refuses the value: error set, false.
    bool refuse(const std::string& expected) const;

private:
    const std::string tool, name, value;
    std::string& error;
    bool isInteger = false, isReal = false;
    long long integerValue = 0;
    double realValue = 0;
};

// What a tool's --limit N expects: a run limited to no position would have
// nothing to learn from or check, so 0 is refused (without the option every
// position is read).
inline constexpr const char* LIMIT_EXPECTED = "an integer of at least 1 (without --limit every position is read)";

// Why a tool could not write the file path, or "" when it can: a folder
// there, no folder to hold it, no permission. Tools check their outputs
// before they write anything, so that a bad path costs no work, and write
// them as ChessWholeFile (base/whole_file.h), so that a failed write leaves
// nothing behind.
std::string outputFileProblem(const std::string& path);

// Why a tool could not read the file path, or "" when it can: nothing
// there, a folder (which opens, and then reads as nothing), no permission.
std::string inputFileProblem(const std::string& path);

// Applies the argument rules (arguments after the program name).
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The "-help" text.
std::string usageText();
