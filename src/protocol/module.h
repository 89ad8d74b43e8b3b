#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "protocol/protocol.h"

inline constexpr const char* VERSION = "3.1.0";
extern const std::string nameFileConfig;
extern const std::string defaultOpeningBook;
extern const std::string logfilename;

// Connects the engine to the outside world: owns the engine, the settings
// read from the settings file and the active protocol, and sends every line
// meant for the front end.
class ChessModule : public ChessEngineListener {
public:
    static const std::string name_program;
    static const std::string name_author;
    static const std::string name_archi;

    ChessModule();
    ~ChessModule() override;

    // Built-in settings, then the settings file; true when the file exists.
    bool loadConfig();
    // Warnings about unusable values met by loadConfig (logged once the log
    // file is open).
    const std::vector<std::string>& configProblems() const { return configWarnings; }

    // Writes one whole line to standard output and echoes it into the log.
    void sendCommand(const std::string& text);

    // Passes the search settings of the settings file to the engine.
    void applyEngineSettings();
    // Opens the book named by BookFile; the engine's ownBook follows the result.
    bool openBook();
    void closeBook();
    // (Re)loads the tablebases of a path list ("<empty>" for none).
    void loadTablebases(const std::string& paths);

    // Makes a new protocol object the active one (kind 1 UCI, 2 CECP).
    void selectProtocol(int kind);
    // Shutdown steps that concern the engine: stop a search, unregister,
    // stop the threads and release the table.
    void shutdown();

    // Listener: every notification goes unchanged to the protocol.
    void onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponder, int depth, int seldepth,
                     unsigned long nodes, unsigned long timeMs) override;
    void onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score, const ChessMove (&pv)[128],
                       int pvLength, unsigned long nodes, unsigned long timeMs, int seldepth, int bound,
                       unsigned long tbhits) override;
    void onSendHashFull(ChessEngineNotifier&, unsigned long permill) override;
    void onSendInfoDepth(ChessEngineNotifier&, int depth) override;
    void onSearchRootMove(ChessEngineNotifier&, ChessMove move, int moveNumber) override;
    void onSendInfoMessage(ChessEngineNotifier&, const std::string& text) override;

    ChessEngine engine;
    std::unique_ptr<ChessProtocol> protocol;

    // Settings, named after their keys in the settings file.
    int Hash = 32;
    int Book = 0;
    int UseStrength = 0;
    int StrengthELO = 3200;
    int MaxThreads = 1;
    int MinSplitDepth = 4;
    int UsePersonality = 0;
    int LogLevel = 7;
    int UseNullMovePruning = 1;
    int UseLMR = 1;
    int DrawScore = 0;
    bool usePersonality = false;
    int UCILimitMode = 0;
    int Syzygy50MoveRule = 1;
    int SyzygyProbeDepth = 1;
    int SyzygyProbeLimit = 6;
    std::string SMPMode = "ybwc";
    std::string BookFile = defaultOpeningBook;
    std::string PersonalityFile;
    std::string SyzygyPath;

    // Protocol dialogue state.
    ChessMove ponderMove;
    int protocolType = 0;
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
    void setBuiltInSettings();

    std::mutex outputMutex;
    std::vector<std::string> configWarnings;
};
