#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "protocol/options.h"
#include "protocol/protocol.h"

inline constexpr const char* VERSION = "3.1.0";
extern const std::string nameFileConfig;
extern const std::string defaultOpeningBook;
extern const std::string logfilename;

// Connects the engine to the outside world: owns the engine, the options
// (read from the settings file, changed by the front end) and the active
// protocol, and sends every line meant for the front end.
class ChessModule : public ChessEngineListener {
public:
    static const std::string nameProgram;
    static const std::string nameAuthor;
    static const std::string nameArchi;

    ChessModule();
    ~ChessModule() override;

    // Built-in settings, then the settings file; true when the file exists.
    bool loadConfig();
    // Warnings about unusable values met by loadConfig (logged once the log
    // file is open).
    const std::vector<std::string>& configProblems() const { return configWarnings; }
    // The value of a setting by its settings-file key (a number; a check's
    // number as the file gave it), or its text.
    int setting(const std::string& key) const { return options.byKey(key).number; }
    const std::string& settingText(const std::string& key) const { return options.byKey(key).text; }

    // Writes one whole line to standard output and echoes it into the log.
    void sendCommand(const std::string& text);

    // The start of a protocol: the engine prepared with the settings (table,
    // personality, strength, new game, book, threads, search settings,
    // evaluation, tablebases).
    void prepareEngine();
    // The evaluation settings of the settings file (UseNNUE, EvalFile):
    // false when the network file could not be loaded (logged; the
    // built-in network is used).
    bool applyEvaluationSettings();
    // Opens the book named by "BookFile"; the engine's book flag follows the
    // result.
    bool openBook();
    void closeBook();
    // Before a search or a book listing (no search running): the book the
    // options name now is opened, or closed when OwnBook is off, if they
    // changed since the last time. A file that cannot be opened, or OwnBook
    // without a file, is said once and leaves the engine without a book;
    // OwnBook keeps its value.
    void prepareBook();
    // (Re)loads the tablebases of a path list ("<empty>" for none).
    void loadTablebases(const std::string& paths);
    // A change of an option from the front end: the value is stored and the
    // option's action runs. False (and nothing changes) when the value is
    // not one of the option's.
    bool changeOption(ChessOption& option, const std::string& value);

    // Makes a new protocol object the active one.
    enum class ProtocolKind { UCI, CECP };
    void selectProtocol(ProtocolKind kind);
    // Shutdown steps that concern the engine: stop a search, unregister,
    // stop the threads and release the table.
    void shutdown();

    // Listener: every notification goes unchanged to the protocol.
    void onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponder, int depth, int seldepth,
                     unsigned long nodes, unsigned long timeMs) override;
    void onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score, const ChessMove (&pv)[MAX_PLY],
                       int pvLength, unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(ChessEngineNotifier&, unsigned long permill) override;
    void onSendInfoDepth(ChessEngineNotifier&, int depth) override;
    void onSearchRootMove(ChessEngineNotifier&, ChessMove move, int moveNumber) override;
    void onSendInfoMessage(ChessEngineNotifier&, const std::string& text) override;

    ChessEngine engine;
    std::unique_ptr<ChessProtocol> protocol;
    ChessOptions options;
    // A personality is used: the settings file's "UsePersonality" is exactly
    // 1, or the front end switched it on.
    bool usePersonality = false;
    // "go nodes N" is a soft limit (the "SoftNodes" option; data generation).
    bool softNodes = false;
    // Score lines carry the win/draw/loss chances ("UCI_ShowWDL"); read by
    // the reports on the search thread, changed by the input thread while
    // no search runs.
    std::atomic<bool> showWdl{false};

    // Protocol dialogue state.
    ChessMove ponderMove;
    int movesLeft = 0;
    int movesPerControl = 0;
    bool quit = false;
    // Read by the search thread's answer; the "Ponder" option may change it
    // during a search.
    std::atomic<bool> ponder{false};
    // Set by the answer of a search on the search thread, read by commands.
    std::atomic<bool> ponderSearch{false};
    int logLevelGUI = 4;

private:
    // OwnBook or Book changed since prepareBook last ran.
    bool bookChanged = true;
    // Every option, once: its names, defaults, range and action.
    void declareOptions();

    std::mutex outputMutex;
    std::vector<std::string> configWarnings;
};
