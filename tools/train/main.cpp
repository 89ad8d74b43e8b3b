// velmor-train: the programs that learn from the data generator's
// positions: the network trainer ("train"), the check and quantisation of
// its networks, the evaluation tuner ("tune"), the converter between the
// text and binary data formats ("convert") and the reader of scored PGN
// games ("pgn").
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/text.h"
#include "board/bitboards.h"
#include "app/pgn_training.h"
#include "app/training_files.h"
#include "trainer.h"
#include "tuner.h"
#include "wdl_fit.h"

namespace {

// Exit codes follow one pattern through the commands here: 2 when the command line is not
// understood, 1 when the work fails, 0 when it succeeds. For verify, a difference above the
// tolerance also counts as failure.
int verifyCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string error;
    if (!readOptionPairs(args, "velmor-train verify", pairs, error)) {
        std::cerr << error << "\n" << Train::usage();
        return 2;
    }
    std::string checkpoint, net, data;
    long long positions = 1000;
    double tolerance = 20;
    // The --positions branch has an empty body because parseInt64Word in its condition has already
    // stored the number. A value that does not parse, or is below 1, falls on to the last else and
    // is refused there.
    for (const auto& [name, value] : pairs) {
        if (name == "--checkpoint") {
            checkpoint = value;
        } else if (name == "--net") {
            net = value;
        } else if (name == "--data") {
            data = value;
        } else if (name == "--positions" && parseInt64Word(value, positions) && positions > 0) {
        } else if (name == "--tolerance") {
            // This error hides the outer one on purpose of scope only: it holds the message for
            // this option and is printed before returning.
            std::string error;
            if (!ToolOptionValue("velmor-train verify", name, value, error)
                     .real(tolerance, [](double x) { return x >= 0; }, "centipawns")) {
                std::cerr << error << "\n";
                return 2;
            }
        } else {
            std::cerr << "velmor-train verify: bad option " << name << " '" << value << "'\n" << Train::usage();
            return 2;
        }
    }
    if (checkpoint.empty() || net.empty() || data.empty()) {
        std::cerr << "velmor-train verify: --checkpoint, --net and --data are required\n";
        return 2;
    }
    Train::Agreement agreement;
    // The cast cannot wrap: the option loop lets no count below 1 through, and the default is
    // 1000.
    if (!Train::verify(checkpoint, net, data, uint64_t(positions), agreement, error)) {
        std::cerr << "velmor-train verify: " << error << "\n";
        return 1;
    }
    std::cout << "verify: " << agreement.positions << " positions, float and integer outputs differ by "
              << agreement.meanDifference << " cp on average, at most " << agreement.maxDifference << " cp (tolerance "
              << tolerance << " cp)\n";
    // Data without a single position leaves maxDifference at 0, which would pass any tolerance, so
    // the count is tested too. The limit itself passes: with tolerance 20, a largest difference of
    // 20 gives 0 and 20.5 gives 1.
    return agreement.positions > 0 && agreement.maxDifference <= tolerance ? 0 : 1;
}

// Writes the engine's network file of a checkpoint.
int quantiseCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string error, checkpoint, out;
    if (!readOptionPairs(args, "velmor-train quantise", pairs, error)) {
        std::cerr << error << "\n" << Train::usage();
        return 2;
    }
    for (const auto& [name, value] : pairs) {
        if (name == "--checkpoint") {
            checkpoint = value;
        } else if (name == "--out") {
            out = value;
        } else {
            std::cerr << "velmor-train quantise: unknown option " << name << "\n" << Train::usage();
            return 2;
        }
    }
    if (checkpoint.empty() || out.empty()) {
        std::cerr << "velmor-train quantise: --checkpoint and --out are required\n";
        return 2;
    }
    // The output path is checked before the checkpoint is read, so a bad path costs no loading. An
    // empty string means no problem was found.
    error = outputFileProblem(out);
    if (!error.empty()) {
        std::cerr << "velmor-train quantise: " << error << "\n";
        return 1;
    }
    Train::Network net;
    std::string why;
    // Network::load fills why with the reason and leaves net as it was on failure, so nothing half
    // read gets quantised.
    if (!net.load(checkpoint, &why)) {
        std::cerr << "velmor-train quantise: cannot read the checkpoint " << checkpoint << ": " << why
                  << "; nothing written\n";
        return 1;
    }
    auto quantised = std::make_unique<ChessNetwork>();
    net.quantise(*quantised);
    if (!quantised->save(out, &error)) {
        std::cerr << "velmor-train quantise: " << error << "; nothing written\n";
        return 1;
    }
    std::cout << "quantise: " << out << "\n";
    return 0;
}

// Fits the hand-written evaluation's parameters.
int tuneCommand(const std::vector<std::string>& args) {
    TuneOptions options;
    std::string error;
    if (!parseTuneOptions(args, options, error)) {
        std::cerr << error << "\nusage: velmor-train " << tuneUsage();
        return 2;
    }
    return runTuner(options, std::cout, std::cerr) ? 0 : 1;
}

// The win/draw/loss model fitted to the data's results.
int wdlCommand(const std::vector<std::string>& args, const std::string& commandLine) {
    WdlFit::Options options;
    std::string error;
    if (!WdlFit::parseOptions(args, options, error)) {
        std::cerr << error << "\nusage: velmor-train " << WdlFit::usage();
        return 2;
    }
    options.commandLine = commandLine;
    return WdlFit::run(options, std::cout, std::cerr) ? 0 : 1;
}

// The words of a command that writes a data file: file names, and
// "--to text|binary" for the format (else the output's name tells it).
struct DataCommandWords {
    // In the order given, which the commands rely on: convert takes the first as input and the
    // second as output, pgn takes the last as output.
    std::vector<std::string> files;
    ChessDataFormat format = ChessDataFormat::Text;
    // Needed because format starts as Text: without the flag, "--to text" could not be told from
    // no --to at all. With the flag, "convert a.txt b.bin --to text" writes text in spite of the
    // name.
    bool formatGiven = false;
    ChessDataFormat formatFor(const std::string& out) const { return formatGiven ? format : dataFormatForName(out); }
};

// False after a message on standard error when a word is not understood.
bool readDataCommandWords(const std::vector<std::string>& args, const std::string& tool, DataCommandWords& words) {
    // Options and file names may come in any order, and a repeated --to replaces the earlier one.
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--to") {
            // The bound is tested first, so a --to at the very end is refused instead of reading
            // past the words. readDataFormat stores the format through its second argument.
            if (i + 1 >= args.size() || !readDataFormat(args[i + 1], words.format)) {
                std::cerr << tool << ": --to needs text or binary\n" << Train::usage();
                return false;
            }
            words.formatGiven = true;
            // Steps over the format word, which would otherwise be taken for a file name in the
            // next round.
            i++;
        } else if (args[i].rfind("--", 0) == 0) {
            std::cerr << tool << ": unknown option " << args[i] << "\n" << Train::usage();
            return false;
        } else {
            words.files.push_back(args[i]);
        }
    }
    return true;
}

// Writes the positions of a data file in the other format (or the same).
int convertCommand(const std::vector<std::string>& args) {
    const std::string tool = "velmor-train convert";
    DataCommandWords words;
    if (!readDataCommandWords(args, tool, words)) return 2;
    std::vector<std::string>& files = words.files;
    if (files.size() != 2) {
        std::cerr << tool << ": give the file to read and the file to write\n" << Train::usage();
        return 2;
    }
    const std::string &in = files[0], &out = files[1];
    const ChessDataFormat format = words.formatFor(out);
    std::string error = outputFileProblem(out);
    if (!error.empty()) {
        std::cerr << tool << ": " << error << "\n";
        return 1;
    }
    ChessBadLines bad;
    uint64_t written = 0;
    const bool converted = convertTrainingFile(in, out, format, bad, written, error);
    // Reported before the result is looked at, so the bad lines met are shown for a failed
    // conversion as well.
    bad.report(std::cerr, tool, in);
    if (!converted) {
        std::cerr << tool << ": " << error << "; nothing written\n";
        return 1;
    }
    std::cout << "convert: " << written << " positions from " << in << " to " << out << " (" << dataFormatName(format)
              << ")";
    if (bad.count()) std::cout << ", " << bad.count() << " bad skipped";
    std::cout << "\n";
    return 0;
}

// Training positions from PGN games with scores in their move comments
// (OpenBench's DATAGEN uploads).
int pgnCommand(const std::vector<std::string>& args) {
    const std::string tool = "velmor-train pgn";
    DataCommandWords words;
    if (!readDataCommandWords(args, tool, words)) return 2;
    std::vector<std::string>& files = words.files;
    if (files.size() < 2) {
        std::cerr << tool << ": give the PGN files to read and the file to write\n" << Train::usage();
        return 2;
    }
    // A copy, not a reference: pop_back destroys the last string on the next line, and what then
    // stays in files is the inputs alone.
    const std::string out = files.back();
    files.pop_back();
    const ChessDataFormat format = words.formatFor(out);
    std::string error = outputFileProblem(out);
    // Both tests run only while error is empty, so the first problem found is the one reported.
    // The inputs are all checked before the writer opens the output.
    for (const std::string& in : files) {
        if (error.empty() && in == out) error = "the output " + out + " is one of the PGN files";
        if (error.empty()) error = inputFileProblem(in);
    }
    if (!error.empty()) {
        std::cerr << tool << ": " << error << "\n";
        return 1;
    }
    // One writer takes the positions of all the games files, so they end up in a single output in
    // the order of the command line.
    ChessTrainingWriter writer;
    if (!writer.open(out, format, error)) {
        std::cerr << tool << ": " << error << "\n";
        return 1;
    }
    ChessPgnCounts counts;
    for (const std::string& in : files) {
        std::ifstream pgn(in);
        // A new object for each file, so that its report names only that file's games, while
        // counts runs on over all of them.
        ChessBadLines bad("game");
        // The callback returns the writer's result and leaves its message in error, which the
        // failure branch below prints.
        const bool written = readPgnPositions(
            pgn, [&](const ChessTrainingRecord& record) { return writer.write(record, error); }, counts, bad);
        bad.report(std::cerr, tool, in);
        if (!written || pgn.bad()) {
            // The writer leaves nothing behind when it is not closed.
            if (written) error = "cannot read " + in;
            std::cerr << tool << ": " << error << "; nothing written\n";
            return 1;
        }
    }
    if (!writer.close(error)) {
        std::cerr << tool << ": " << error << "; nothing written\n";
        return 1;
    }
    std::cout << "pgn: " << counts.positions << " positions from " << counts.used << " of " << counts.games
              << " games to " << out << " (" << dataFormatName(format) << ")\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any command, since the commands work on boards.
    BitBoards::init();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
        std::cout << Train::usage();
        return 0;
    }
    // The braces build a new word list without the command's name, so each command sees only its
    // own options and files.
    if (!args.empty() && args[0] == "verify") return verifyCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "quantise") return quantiseCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "tune") return tuneCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "convert") return convertCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "pgn") return pgnCommand({args.begin() + 1, args.end()});
    // The whole call, program name included, joined by single spaces. It is built from argv
    // because args loses its first word for the commands; only wdl and train are given it.
    std::string commandLine;
    for (int i = 0; i < argc; i++) {
        if (i) commandLine += ' ';
        commandLine += argv[i];
    }
    if (!args.empty() && args[0] == "wdl") return wdlCommand({args.begin() + 1, args.end()}, commandLine);
    // The word "train" may be left out: anything not matched above goes to the trainer's options,
    // so "velmor-train --data x --out y" trains, and an unknown command is refused by
    // Train::parseOptions with exit code 2.
    if (!args.empty() && args[0] == "train") args.erase(args.begin());
    Train::Options options;
    std::string error;
    if (!Train::parseOptions(args, options, error)) {
        std::cerr << error << "\n" << Train::usage();
        return 2;
    }
    options.commandLine = commandLine;
    return Train::run(options, std::cout) ? 0 : 1;
}
