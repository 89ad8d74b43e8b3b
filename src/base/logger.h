#pragma once

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace Logger {

// Indices of the built-in levels; the entry point appends "GUI" as index 4.
enum class Level : int { Info = 0, Warning = 1, Error = 2, Debug = 3 };

struct LogLevelInfo {
    std::string name;
    bool enabled = true;
};

// The log file: an output file stream with a lock for whole lines, a list of
// named levels that can be switched off one by one, and a master switch.
class LogFile : public std::ofstream {
public:
    LogFile();

    // Opens (truncating) the file; the master switch follows the result.
    bool openFile(const std::string& fileName);
    // Closes the file if open and switches logging off.
    void closeFile();

    // Appends an enabled level and returns its index.
    int addLevel(const std::string& name);
    void setLevelEnabled(int level, bool enabled);
    void setLevelEnabled(Level level, bool enabled) { setLevelEnabled(int(level), enabled); }
    int levelCount() const { return int(levels.size()); }

    bool isEnabled(int level) const;
    bool isEnabled(Level level) const { return isEnabled(int(level)); }
    // Writes one time-stamped line (the caller gives the text without newline).
    void writeLine(int level, const std::string& text);

private:
    std::mutex mutex;
    std::vector<LogLevelInfo> levels;
    std::atomic<bool> enabled{false};
};

extern LogFile gLog;

// Collects one line of text and writes it to its log file when destroyed.
class LogStream : public std::ostringstream {
public:
    LogStream(LogFile& file, int level) : file(file), level(level) {}
    LogStream(LogFile& file, Level level) : LogStream(file, int(level)) {}
    LogStream(const LogStream&) = delete;
    ~LogStream() override;

private:
    LogFile& file;
    int level;
};

inline LogStream info() {
    return LogStream(gLog, Level::Info);
}
inline LogStream warning() {
    return LogStream(gLog, Level::Warning);
}
inline LogStream error() {
    return LogStream(gLog, Level::Error);
}
inline LogStream debug() {
    return LogStream(gLog, Level::Debug);
}

}  // namespace Logger
