// Entry point: start-up, one command-line tool or protocol mode, shutdown.

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/chess_tools.h"
#include "app/command_line.h"
#include "app/datagen.h"
#include "base/logger.h"
#include "board/bitboards.h"
#include "protocol/module.h"
#include "search/search.h"

namespace {

void logBanner() {
    std::string arch = ChessModule::nameArchi;
#if defined(VELMOR_POPCNT)
    arch += " popcount";
#endif
    Logger::info() << ChessModule::nameProgram << " " << VERSION << " " << arch;
    Logger::info() << "Compiled on " << __DATE__ << " at " << __TIME__;
    Logger::info() << "Compiled by GCC " << __GNUC__ << "." << __GNUC_MINOR__ << "." << __GNUC_PATCHLEVEL__;
}

// Until a protocol is set, the first word of a line picks one; from then on the line goes whole to
// that protocol's parser. The loop ends when the module's quit flag is set, as a parser that
// returns false makes it, or when input runs out.
void runProtocolMode(ChessModule& module) {
    module.sendCommand(ChessModule::nameProgram + " " + VERSION + " by " + ChessModule::nameAuthor);
    std::string line;
    while (!module.quit) {
        // End of input ends protocol mode as "quit" would.
        if (!std::getline(std::cin, line)) break;
        // Input with CRLF line ends leaves the carriage return on the line, and "uci\r" would
        // match none of the words below and end the program.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Logger::LogStream(Logger::gLog, module.logLevelGUI) << "<< " << line;
        if (line.empty()) continue;
        std::istringstream stream(line);
        if (module.protocol) {
            if (!module.protocol->parse(stream)) module.quit = true;
            continue;
        }
        std::string word;
        std::getline(stream, word, ' ');
        if (word == "uci") {
            module.selectProtocol(ChessModule::ProtocolKind::UCI);
        } else if (word == "xboard") {
            module.selectProtocol(ChessModule::ProtocolKind::CECP);
        } else if (word == "setvalue") {
            // accepted and ignored before a protocol is chosen
        } else if (word == "quit") {
            module.quit = true;
        } else {
            // A first word that is none of these ends the loop, yet the exit status stays 0, since
            // runCommand returns 0 after protocol mode whatever ended it.
            Logger::error() << "unknown protocol '" << word << "'";
            module.quit = true;
        }
    }
}

// The value returned becomes the exit status of the process: 0 when a tool reports success, 1 when
// it fails or when the command line gave it nothing to run.
int runCommand(ChessModule& module, const CommandLine& cl) {
    using Mode = CommandLine::Mode;
    switch (cl.mode) {
        case Mode::Help:
            std::cout << usageText() << std::flush;
            return 1;
        case Mode::BadNumber:
        case Mode::Moved:
            std::cerr << cl.error << std::endl;
            return 1;
        case Mode::Incomplete:
            return 1;
        case Mode::TestSuite:
            return runTestSuite(module, cl.hash, cl.threads, cl.byTime, cl.value, cl.file) ? 0 : 1;
        case Mode::Benchmark:
            return runBenchmark(module, cl.hash, cl.threads, cl.byTime, cl.value, cl.file) ? 0 : 1;
        case Mode::Bench: {
            // Parsing a bare -benchmark yields the parser's own default hash, threads and limit,
            // so a change of those defaults reaches this mode too; the values in cl are not used.
            const CommandLine defaults = parseCommandLine({"-benchmark"});
            return runBenchmark(module, defaults.hash, defaults.threads, defaults.byTime, defaults.value, "",
                                BenchmarkReport::Summary)
                       ? 0
                       : 1;
        }
        case Mode::Perft:
            return runPerftTool(module, PerftReport::Perft, cl.depth, cl.fen) ? 0 : 1;
        case Mode::Perftd:
            return runPerftTool(module, PerftReport::Perftd, cl.depth, cl.fen) ? 0 : 1;
        case Mode::Divide:
            return runPerftTool(module, PerftReport::Divide, cl.depth, cl.fen) ? 0 : 1;
        case Mode::ProbeTB:
            return probeTablebasesTool(module, cl.fen) ? 0 : 1;
        case Mode::ProbeBook:
            return probeBookTool(module, cl.fen) ? 0 : 1;
        case Mode::Datagen: {
            DatagenOptions options;
            std::string error;
            if (!parseDatagenOptions(cl.toolArgs, options, error)) {
                std::cerr << error << "\nusage: " << ChessModule::nameProgram << " " << datagenUsage();
                return 1;
            }
            return runDatagen(options, module.settingText("SyzygyPath"), std::cout, std::cerr) ? 0 : 1;
        }
        case Mode::Genfens: {
            GenfensRequest request;
            std::string error;
            if (!parseGenfens(cl.toolArgs, request, error)) {
                std::cout << "info string error: " << error << std::endl;
                return 1;
            }
            return runGenfens(request, std::cout) ? 0 : 1;
        }
        case Mode::Protocol:
            if (!cl.unknownArgument.empty())
                Logger::warning() << "Unknown command line parameter '" << cl.unknownArgument << "'";
            runProtocolMode(module);
            return 0;
    }
    return 0;
}

}  // namespace

// The configuration comes first because the log switches, the search modes and some tools read its
// settings. The tables are filled before runCommand, and the status is held in a variable so that
// the shutdown runs before the process returns it.
int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto module = std::make_unique<ChessModule>();

    bool configFound = module->loadConfig();
    module->logLevelGUI = Logger::gLog.addLevel("GUI");
    const int logLevel = module->setting("LogLevel");
    if (logLevel != 0) Logger::gLog.openFile(logfilename);
    if (!configFound) Logger::warning() << "Config file " << nameFileConfig << " not found, using default parameters";
    // LogLevel is a bit mask, bit n switching level n: 5 (binary 101) enables levels 0 and 2 and
    // disables level 1. The GUI level added above is the last one the loop reaches. With 0 all
    // these levels are off, and no file was opened.
    for (int level = 0; level <= module->logLevelGUI; level++)
        Logger::gLog.setLevelEnabled(level, (logLevel >> level) & 1);
    for (const std::string& problem : module->configProblems()) Logger::warning() << nameFileConfig << ": " << problem;
    logBanner();

    BitBoards::init();
    ChessSearch::initTables();

    // Any text other than "lazy" selects YBWC, and likewise any UCILimitMode other than "nodes"
    // selects Speed; another value raises no error here.
    module->engine.setSMPMode(module->settingText("SMPMode") == "lazy" ? SMPMode::Lazy : SMPMode::YBWC);
    module->engine.setStrengthMode(module->settingText("UCILimitMode") == "nodes" ? ChessStrength::Mode::Nodes
                                                                                  : ChessStrength::Mode::Speed);

    int status = runCommand(*module, parseCommandLine(args));

    // The log is closed after the shutdown and the last line, so that both can still write to it;
    // the module is destroyed only then, with the log file already closed.
    module->shutdown();
    Logger::info() << "End.";
    Logger::gLog.closeFile();
    module.reset();
    return status;
}
