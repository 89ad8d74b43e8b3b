#include "protocol/module.h"

#include <iostream>

#include "base/config_file.h"
#include "base/logger.h"
#include "protocol/cecp.h"
#include "protocol/uci.h"
#include "tablebases/tablebases.h"

const std::string ChessModule::name_author = "the Velmor developers";
const std::string ChessModule::name_program = "Velmor";
const std::string ChessModule::name_archi = "64 bits";
const std::string nameFileConfig = "velmor.ini";
const std::string defaultOpeningBook = "velmorbook-30.bin";
const std::string logfilename = "logfile.txt";

bool nextWord(std::istringstream& line, std::string& word) {
    word.clear();
    if (line.peek() == std::char_traits<char>::eof()) return false;
    std::getline(line, word, ' ');
    return true;
}

ChessModule::ChessModule() = default;

ChessModule::~ChessModule() {
    // The protocol refers to the engine, so it goes first.
    protocol.reset();
}

void ChessModule::setBuiltInSettings() {
    Hash = 32;
    Book = 0;
    BookFile = defaultOpeningBook;
    UseStrength = 0;
    StrengthELO = 3200;
    UCILimitMode = 0;
    MaxThreads = 1;
    MinSplitDepth = 4;
    SyzygyPath = "";
    Syzygy50MoveRule = 1;
    SyzygyProbeDepth = 1;
    SyzygyProbeLimit = 6;
    UsePersonality = 0;
    PersonalityFile = "";
    SMPMode = "ybwc";
    LogLevel = 7;
    UseNullMovePruning = 1;
    UseLMR = 1;
    DrawScore = 0;
    usePersonality = false;
}

bool ChessModule::loadConfig() {
    setBuiltInSettings();
    configWarnings.clear();
    ConfigFile config;
    if (!config.load(nameFileConfig)) return false;

    Hash = config.getInt("Hash", 0);
    Book = config.getInt("Book", 0);
    BookFile = config.get("BookFile", defaultOpeningBook);
    UseStrength = config.getInt("UseStrength", 0);
    StrengthELO = UseStrength != 0 ? config.getInt("StrengthELO", 3200) : 3200;
    UCILimitMode = config.getInt("UCILimitMode", 0);
    MaxThreads = config.getInt("MaxThreads", 1);
    MinSplitDepth = config.getInt("MinSplitDepth", 4);
    if (MinSplitDepth <= 0) MinSplitDepth = 1;
    SyzygyPath = config.get("SyzygyPath", "<empty>");
    Syzygy50MoveRule = config.getInt("Syzygy50MoveRule", 1);
    SyzygyProbeDepth = config.getInt("SyzygyProbeDepth", 1);
    SyzygyProbeLimit = config.getInt("SyzygyProbeLimit", 6);
    UsePersonality = config.getInt("UsePersonality", 0);
    PersonalityFile = config.get("PersonalityFile", "");
    SMPMode = config.get("SMPMode", "ybwc");
    LogLevel = config.getInt("LogLevel", 0);
    UseNullMovePruning = config.getInt("UseNullMovePruning", 1);
    UseLMR = config.getInt("UseLMR", 1);
    DrawScore = config.getInt("DrawScore", 0);

    // A personality and a strength limit do not mix: the personality wins.
    if (UsePersonality != 0) StrengthELO = 3200;
    usePersonality = UsePersonality == 1;
    configWarnings = config.problems();
    return true;
}

void ChessModule::sendCommand(const std::string& text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << text << '\n' << std::flush;
    Logger::LogStream(Logger::g_log, logLevelGUI) << ">> " << text;
}

void ChessModule::selectProtocol(int kind) {
    protocolType = kind;
    if (kind == 1) {
        Logger::info() << "using protocol UCI";
        protocol = std::make_unique<ChessProtocolUCI>(engine, *this);
    } else {
        Logger::info() << "using protocol CECP";
        protocol = std::make_unique<ChessProtocolCECP>(engine, *this);
    }
    protocol->init();
    engine.registerListener(this);
}

void ChessModule::shutdown() {
    if (engine.isSearching()) engine.stopThinking();
    engine.unregisterListener(this);
    engine.pondering = false;
    if (engine.isSearching()) engine.stopThinking();
    engine.threads.destroy();
    engine.hashTable.release();
    TableBases::release();
}

bool ChessModule::openBook() {
    engine.ownBook = engine.book.open(BookFile);
    return engine.ownBook;
}

void ChessModule::closeBook() {
    engine.ownBook = false;
    engine.book.close();
}

void ChessModule::loadTablebases(const std::string& paths) {
    TableBases::init_tablebases(paths.c_str());
}

void ChessModule::applyEngineSettings() {
    engine.MinSplitDepth = 2 * MinSplitDepth;
    engine.SyzygyProbeDepth = SyzygyProbeDepth;
    engine.SyzygyProbeLimit = SyzygyProbeLimit;
    engine.Syzygy50MoveRule = Syzygy50MoveRule != 0;
    engine.eval.DrawScore = DrawScore;
}

void ChessModule::onEndSearch(ChessEngineNotifier&, ChessMove best, ChessMove ponderMv, int depth, int seldepth,
                              unsigned long nodes, unsigned long timeMs) {
    protocol->onEndSearch(best, ponderMv, depth, seldepth, nodes, timeMs);
}

void ChessModule::onSendMultiPV(ChessEngineNotifier&, int multipv, int depth, int score,
                                const ChessMove (&pv)[128], int pvLength, unsigned long nodes, unsigned long timeMs,
                                int seldepth, int bound, unsigned long tbhits) {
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

void ChessModule::onSendInfoMessage(ChessEngineNotifier&, const std::string& text) {
    protocol->onSendInfoMessage(text);
}
