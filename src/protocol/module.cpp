/*
 * Ties the engine, its options and the chosen protocol together. The options are declared once,
 * each with its name for the front end, its key in the settings file and often a callback that
 * passes a new value to the engine. At start-up loadConfig only stores values and prepareEngine
 * then hands settings to the engine; later changes go through changeOption, which runs the
 * callback. During play the module listens to the engine and forwards its reports to the protocol,
 * whose answers come back through sendCommand as whole lines. The book is left until prepareBook
 * is called, as two options decide on it.
 */
#include "protocol/module.h"

#include <algorithm>
#include <iostream>

#include "base/config_file.h"
#include "base/logger.h"
#include "protocol/cecp.h"
#include "protocol/uci.h"
#include "search/search_params.h"
#include "tablebases/tablebases.h"

const std::string ChessModule::nameAuthor = "the Velmor developers";
const std::string ChessModule::nameProgram = "Velmor";
const std::string ChessModule::nameArchi = "64 bits";
const std::string nameFileConfig = "velmor.ini";
const std::string defaultOpeningBook = "";  // no book is shipped
const std::string logfilename = "logfile.txt";

// Splits at single spaces, so two spaces in a row give an empty word with a result of true; false
// means only that nothing is left. The word is cleared first and so never keeps an older value.
bool nextWord(std::istringstream& line, std::string& word) {
    word.clear();
    if (line.peek() == std::char_traits<char>::eof()) return false;
    std::getline(line, word, ' ');
    return true;
}

// Tests the shape only, not whether the move is legal: "e2e4" and "e7e8q" pass, and so does
// "a1a1". The fifth character is not looked at, so the promotion piece is still to be checked.
bool isMoveWord(const std::string& w) {
    return (w.size() == 4 || w.size() == 5) && w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' &&
           w[2] >= 'a' && w[2] <= 'h' && w[3] >= '1' && w[3] <= '8';
}

ChessModule::ChessModule() {
    declareOptions();
    // Read without a file, so that the options have values even when loadConfig is never called;
    // they must be declared before this.
    options.readSettings(nullptr);
}

ChessModule::~ChessModule() {
    // The protocol refers to the engine, so it goes first.
    protocol.reset();
}

namespace {

using Type = ChessOption::Type;
using Setting = ChessOption::Setting;

// The default is kept as text, as for the other types, so 32 is stored as "32". An empty key means
// that the settings file has no entry for the option.
ChessOption spin(const std::string& name, const std::string& key, int builtIn, int min, int max) {
    ChessOption o;
    o.name = name;
    o.type = Type::Spin;
    o.key = key;
    o.setting = key.empty() ? Setting::None : Setting::Number;
    o.builtIn = std::to_string(builtIn);
    o.min = min;
    o.max = max;
    return o;
}

// On and off are numbers in the settings file: the default is stored as "1" or "0".
ChessOption check(const std::string& name, const std::string& key, bool on) {
    ChessOption o;
    o.name = name;
    o.type = Type::Check;
    o.key = key;
    o.setting = key.empty() ? Setting::None : Setting::Number;
    o.builtIn = std::to_string(int(on));
    return o;
}

// The first entry of vars is the default, so the list must not be empty and its order matters. The
// caller chooses how the file holds the value: SMPMode uses Text, LimitStrengthMode uses Choice.
ChessOption combo(const std::string& name, const std::string& key, Setting setting,
                  const std::vector<std::string>& vars) {
    ChessOption o;
    o.name = name;
    o.type = Type::Combo;
    o.key = key;
    o.setting = setting;
    o.vars = vars;
    o.builtIn = vars[0];
    return o;
}

ChessOption string(const std::string& name, const std::string& key, const std::string& builtIn) {
    ChessOption o;
    o.name = name;
    o.type = Type::String;
    o.key = key;
    o.setting = key.empty() ? Setting::None : Setting::Text;
    o.builtIn = builtIn;
    return o;
}

// A button has no key and no value; changeOption skips the parsing and goes straight to the
// callback.
ChessOption button(const std::string& name) {
    ChessOption o;
    o.name = name;
    o.type = Type::Button;
    return o;
}

// A setting of the file only, not offered to the front end.
ChessOption fileSetting(const std::string& key, int builtIn, int min, int max) {
    return spin("", key, builtIn, min, max);
}

}  // namespace

// The callbacks capture this and are kept in the options, so the module has to stay at its address
// for as long as they can run.
void ChessModule::declareOptions() {
    // The front ends list the options in this order. xboard sets the table
    // size, the threads, pondering, the variant and the tablebase folders
    // with commands of its own: those options are not in its list.
    auto& hash = options.add(spin("Hash", "Hash", 32, 1, 65536));
    hash.offeredToXboard = false;
    hash.onChange = [this](const ChessOption& o) { engine.setHashSize(o.number); };

    auto& ponderOption = options.add(check("Ponder", "", false));
    // The callback sets a flag of the module and leaves the engine alone, so it need not wait for
    // a search to end.
    ponderOption.appliesDuringSearch = true;
    ponderOption.offeredToXboard = false;
    ponderOption.onChange = [this](const ChessOption& o) { ponder = o.isOn(); };

    // The book follows the two options when the next search starts
    // (prepareBook), whatever the order they came in.
    options.add(check("OwnBook", "Book", false)).onChange = [this](const ChessOption&) { bookChanged = true; };
    // Names and keys cross here: the front end's "Book" is this file name, stored under
    // "BookFile", while the key "Book" belongs to the OwnBook switch. Take care which of byName
    // and byKey is used.
    auto& bookFile = options.add(string("Book", "BookFile", defaultOpeningBook));
    bookFile.isFile = true;
    bookFile.onChange = [this](const ChessOption&) { bookChanged = true; };

    options.add(button("Clear Hash")).onChange = [this](const ChessOption&) { engine.clearHash(); };

    // The switch and the file may come in either order: a file named while the switch is off is
    // only stored, and is read from the settings here when the switch goes on. With the switch
    // already on, the file's own callback loads it.
    options.add(check("UsePersonality", "UsePersonality", false)).onChange = [this](const ChessOption& o) {
        usePersonality = o.isOn();
        engine.loadPersonality(usePersonality ? settingText("PersonalityFile") : "");
    };
    auto& personalityFile = options.add(string("PersonalityFile", "PersonalityFile", ""));
    personalityFile.isFile = true;
    personalityFile.onChange = [this](const ChessOption& o) { engine.loadPersonality(usePersonality ? o.text : ""); };

    auto& chess960 = options.add(check("UCI_Chess960", "", false));
    chess960.offeredToXboard = false;
    chess960.onChange = [this](const ChessOption& o) { engine.setChess960(o.isOn()); };
    options.add(spin("MultiPV", "", 1, 1, 32)).onChange = [this](const ChessOption& o) { engine.setMultiPV(o.number); };
    options.add(check("NullMovePruning", "UseNullMovePruning", true)).onChange = [this](const ChessOption& o) {
        engine.setNullMovePruning(o.isOn());
    };
    options.add(check("LateMoveReduction", "UseLMR", true)).onChange = [this](const ChessOption& o) {
        engine.setLateMoveReduction(o.isOn());
    };

    // The threads are rebuilt only for a new count or mode.
    auto& threadsOption = options.add(spin("Threads", "MaxThreads", 1, 1, 256));
    threadsOption.actsOnNewValueOnly = true;
    threadsOption.offeredToXboard = false;
    threadsOption.onChange = [this](const ChessOption& o) {
        engine.setThreadCount(o.number);
        Logger::info() << "Using " << o.number << " threads";
    };
    auto& smpMode = options.add(combo("SMPMode", "SMPMode", Setting::Text, {"ybwc", "lazy"}));
    smpMode.actsOnNewValueOnly = true;
    smpMode.onChange = [this](const ChessOption& o) {
        // The mode is set before the threads are rebuilt, so that the new threads are made under
        // it. The count itself has not changed, which is why setThreadCount is called here and not
        // left to the Threads option.
        engine.setSMPMode(o.text == "lazy" ? SMPMode::Lazy : SMPMode::YBWC);
        engine.setThreadCount(setting("MaxThreads"));  // rebuilt for the new mode
        Logger::info() << "SMPMode = " << o.text;
    };

    options.add(check("UCI_LimitStrength", "UseStrength", false)).onChange = [this](const ChessOption& o) {
        // Switching the limit off means playing at MAX_ELO; switching it on takes up the Elo
        // stored last, even if it came while the limit was off.
        engine.setStrengthELO(o.isOn() ? setting("StrengthELO") : ChessStrength::MAX_ELO);
    };
    options.add(spin("UCI_Elo", "StrengthELO", ChessStrength::MAX_ELO, ChessStrength::MIN_ELO, ChessStrength::MAX_ELO))
        .onChange = [this](const ChessOption& o) {
        // Without the limit the Elo is only stored, and UCI_LimitStrength applies it later. So
        // both orders of the two options end at the same strength.
        if (options.byName("UCI_LimitStrength").isOn()) engine.setStrengthELO(o.number);
    };
    options.add(combo("LimitStrengthMode", "UCILimitMode", Setting::Choice, {"speed", "nodes"})).onChange =
        [this](const ChessOption& o) {
            engine.setStrengthMode(o.text == "nodes" ? ChessStrength::Mode::Nodes : ChessStrength::Mode::Speed);
            // The Elo in force is set once more so that it is applied under the new mode; its
            // value does not change.
            engine.setStrengthELO(engine.strength().elo);
        };

    // Data generation (OpenBench's DATAGEN plays its games with node limits):
    // "go nodes N" ends after the iteration that reaches N nodes, with a hard
    // cap SoftNodesHardFactor times as large.
    auto& softNodesOption = options.add(check("SoftNodes", "", false));
    softNodesOption.offeredToXboard = false;
    softNodesOption.onChange = [this](const ChessOption& o) { softNodes = o.isOn(); };

    // Score lines with the chances of a win, a draw and a loss (per mille,
    // from the model fitted to the engine's games).
    auto& showWdlOption = options.add(check("UCI_ShowWDL", "", false));
    showWdlOption.offeredToXboard = false;
    showWdlOption.onChange = [this](const ChessOption& o) { showWdl = o.isOn(); };

    options.add(spin("DrawScore", "DrawScore", 0, -100, 100)).onChange = [this](const ChessOption& o) {
        engine.setDrawScore(o.number);
    };

    auto& syzygyPath = options.add(string("SyzygyPath", "SyzygyPath", ""));
    syzygyPath.offeredToXboard = false;
    syzygyPath.onChange = [this](const ChessOption& o) {
        Logger::info() << o.text;
        loadTablebases(o.text);
    };
    options.add(spin("SyzygyProbeDepth", "SyzygyProbeDepth", 1, 1, 100)).onChange = [this](const ChessOption& o) {
        engine.setSyzygyProbeDepth(o.number);
    };
    auto& rule50 = options.add(check("Syzygy50MoveRule", "Syzygy50MoveRule", true));
    rule50.onlyOneIsOn = true;
    rule50.onChange = [this](const ChessOption& o) { engine.setSyzygy50MoveRule(o.isOn()); };
    options.add(spin("SyzygyProbeLimit", "SyzygyProbeLimit", 6, 0, 6)).onChange = [this](const ChessOption& o) {
        engine.setSyzygyProbeLimit(o.number);
    };
    // Milliseconds of the clock kept back for the front end and the pipe.
    options.add(spin("Move Overhead", "MoveOverhead", 30, 0, 5000)).onChange = [this](const ChessOption& o) {
        engine.setMoveOverhead(o.number);
    };

    // The evaluation: the network unless switched off (or a personality is
    // in force), from the built-in weights or a file. A file that cannot be
    // read is reported and the network in use stays.
    options.add(check("UseNNUE", "UseNNUE", true)).onChange = [this](const ChessOption& o) {
        engine.eval.useNetwork = o.isOn();
    };
    auto& evalFile = options.add(string("EvalFile", "EvalFile", "<built-in>"));
    evalFile.isFile = true;
    evalFile.onChange = [this](const ChessOption& o) {
        // loadNetwork reports through its text: empty for success, else the reason.
        const std::string error = engine.eval.loadNetwork(o.text);
        if (error.empty()) {
            Logger::info() << "network: " << o.text;
            return;
        }
        const std::string message = "EvalFile " + o.text + ": " + error + "; the network in use is kept";
        Logger::error() << message;
        // There is no protocol until selectProtocol has run; before that the message goes to the
        // log alone.
        if (protocol) protocol->onSendInfoMessage(message);
    };

#ifdef VELMOR_TUNE
    // A tuning build: every search parameter, after the other options.
    for (const ChessSearchParameter& p : searchParameters()) {
        auto& option = options.add(spin(p.name, "", p.defaultValue, p.min, p.max));
        option.offeredToXboard = false;
        // The name is captured by value, since p ends with its turn of the loop and the callback
        // runs long after.
        option.onChange = [name = p.name](const ChessOption& o) { setSearchParameter(name, o.number); };
    }
#endif

    // Settings of the file only.
    options.add(fileSetting("MinSplitDepth", 4, 1, MAX_DEPTH));  // plies; splitting needs at least one
    options.add(fileSetting("LogLevel", 7, 0, 31));              // bits: INFO, WARNING, ERROR, DEBUG, GUI
}

// Stores the settings without running any callback, so the engine sees nothing of them until
// prepareEngine. A missing file is no failure: the built-in values are used and the result is
// false.
bool ChessModule::loadConfig() {
    configWarnings.clear();
    ConfigFile config;
    const bool found = config.load(nameFileConfig);
    options.readSettings(found ? &config : nullptr);

    // The Elo counts only with a strength limit, and a personality and a
    // strength limit do not mix: the personality wins.
    if (setting("UseStrength") == 0 || setting("UsePersonality") != 0)
        options.byKey("StrengthELO").number = ChessStrength::MAX_ELO;
    usePersonality = setting("UsePersonality") == 1;
    configWarnings = config.problems();
    return found;
}

// Returns false only for a value the option does not take. A button has no value to refuse, so its
// text is ignored.
bool ChessModule::changeOption(ChessOption& option, const std::string& value) {
    if (option.type != ChessOption::Type::Button) {
        // The value is parsed into a copy, so a refused one leaves the option as it was.
        ChessOption changed = option;
        if (!changed.parseValue(value)) return false;
        const bool same = changed.number == option.number && changed.text == option.text;
        option = changed;
        // Sending Threads 4 when 4 is already set ends here with true and no rebuild. Options
        // without this mark run their callback again for the same value.
        if (same && option.actsOnNewValueOnly) return true;
    }
    // The new value is already stored at this point, so a callback can read it from the options
    // too. Settings such as MinSplitDepth have no callback and are just kept.
    if (option.onChange) option.onChange(option);
    return true;
}

// Hands the stored settings to the engine directly, not through the callbacks. Call it after
// loadConfig, or the built-in values are what the engine gets; engine.init comes before the other
// engine calls.
void ChessModule::prepareEngine() {
    engine.init(setting("Hash"));
    if (options.byKey("UsePersonality").isOn()) engine.loadPersonality(settingText("PersonalityFile"));
    // When a personality and a strength limit are both on in the file, loadConfig has already
    // raised the stored Elo to MAX_ELO, so this sets no lower strength.
    engine.setStrengthELO(options.byKey("UseStrength").isOn() ? setting("StrengthELO") : ChessStrength::MAX_ELO);
    applyEvaluationSettings();
    engine.newGame();
    // Makes the first prepareBook look at the book settings even if no option was ever sent.
    bookChanged = true;
    Logger::info() << "Using " << setting("MaxThreads") << " threads";
    engine.setThreadCount(setting("MaxThreads"));
    engine.setMinSplitDepth(setting("MinSplitDepth"));
    engine.setSyzygyProbeDepth(setting("SyzygyProbeDepth"));
    engine.setSyzygyProbeLimit(setting("SyzygyProbeLimit"));
    engine.setSyzygy50MoveRule(options.byKey("Syzygy50MoveRule").isOn());
    engine.setDrawScore(setting("DrawScore"));
    engine.setMoveOverhead(setting("MoveOverhead"));
    loadTablebases(settingText("SyzygyPath"));
}

// False only when a named network file could not be loaded. The switch between network and
// hand-written evaluation is set in either case.
bool ChessModule::applyEvaluationSettings() {
    engine.eval.useNetwork = options.byKey("UseNNUE").isOn();
    const std::string network = settingText("EvalFile");
    // This text is the option's default and stands for the weights already in place, so there is
    // no file to load.
    if (network == "<built-in>") return true;
    const std::string error = engine.eval.loadNetwork(network);
    if (error.empty()) return true;
    Logger::error() << "EvalFile " << network << ": " << error << "; the built-in network is used";
    return false;
}

// Opens the file whether or not the book is switched on; prepareBook tests the switch first.
bool ChessModule::openBook() {
    return engine.openBook(settingText("BookFile"));
}

void ChessModule::prepareBook() {
    if (!bookChanged) return;
    // Cleared before the work, so a book that cannot be opened is tried and reported once, not
    // before every search. Either book option sets the flag again; when both change between two
    // searches, the file is still opened only once.
    bookChanged = false;
    // The key "Book" is the OwnBook switch, not the file name.
    if (!options.byKey("Book").isOn()) {
        closeBook();
        return;
    }
    const std::string& name = settingText("BookFile");
    if (openBook()) {
        Logger::info() << "book: " << name;
        return;
    }
    // OwnBook stays on: a Book option that comes later is opened then.
    closeBook();
    const std::string message = name.empty() ? "OwnBook is on but no Book file is set; no book moves"
                                             : "book file not found: " + name + "; no book moves";
    Logger::warning() << message;
    if (protocol) protocol->onSendInfoMessage(message);
}

void ChessModule::closeBook() {
    engine.closeBook();
}

void ChessModule::loadTablebases(const std::string& paths) {
    TableBases::initTablebases(paths.c_str());
}

// The text comes without its final newline, which is added here. Commands and a running search can
// both send, so the lock keeps their lines whole; it also covers the log, which therefore shows
// the lines in the order they went out. The flush is needed because output to a pipe is buffered
// and the front end would wait for it.
void ChessModule::sendCommand(const std::string& text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << text << '\n' << std::flush;
    Logger::LogStream(Logger::gLog, logLevelGUI) << ">> " << text;
}

void ChessModule::selectProtocol(ProtocolKind kind) {
    if (kind == ProtocolKind::UCI) {
        Logger::info() << "using protocol UCI";
        protocol = std::make_unique<ChessProtocolUCI>(engine, *this);
    } else {
        Logger::info() << "using protocol CECP";
        protocol = std::make_unique<ChessProtocolCECP>(engine, *this);
    }
    protocol->init();
    // Registered last: the listener methods below use the protocol without testing it, so it must
    // exist and be initialised before the engine can report.
    engine.registerListener(this);
}

// The order matters: a search is stopped while its reports still have a listener, then the module
// stops listening, and only then are the engine and, after it, the tablebases released.
void ChessModule::shutdown() {
    if (engine.isSearching()) engine.stopThinking();
    engine.unregisterListener(this);
    engine.release();
    TableBases::release();
}

// The reports from here on drop the notifier and go on unchanged to the protocol. They run on the
// thread that reports, so a protocol has to guard what it shares with the input thread.
void ChessModule::onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponderMv, int depth, int seldepth,
                              unsigned long nodes, unsigned long timeMs) {
    protocol->onEndSearch(best, ponderMv, depth, seldepth, nodes, timeMs);
}

void ChessModule::onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY],
                                int pvLength, unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                                unsigned long tbhits) {
    protocol->onSendMultiPV(multipv, depth, score, pv, pvLength, nodes, timeMs, seldepth, bound, tbhits);
}

void ChessModule::onSendHashFull(ChessEngineNotifier&, unsigned long permill) {
    protocol->onSendHashFull(permill);
}

void ChessModule::onSendInfoDepth(ChessEngineNotifier&, int depth) {
    protocol->onSendInfoDepth(depth);
}

void ChessModule::onSearchRootMove(ChessEngineNotifier&, ChessMove move, int moveNumber) {
    protocol->onSearchRootMove(move, moveNumber);
}

// For messages that come from the engine; the module's own warnings about the book or the network
// call the protocol directly and test first that there is one.
void ChessModule::onSendInfoMessage(ChessEngineNotifier&, const std::string& text) {
    protocol->onSendInfoMessage(text);
}
