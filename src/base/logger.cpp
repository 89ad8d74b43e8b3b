/*
 * Writes time-stamped lines to a log file that several threads can share. The text gathers in a
 * LogStream, whose destructor passes it to writeLine; that checks the switches, takes the lock,
 * adds the stamp and flushes. Nothing is written until openFile has succeeded, nor after
 * closeFile.
 */
#include "base/logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace Logger {

LogFile gLog;

LogFile::LogFile() {
    // The order must follow the Level values, which serve as indices into this list.
    for (const char* name : {"INFO", "WARNING", "ERROR", "DEBUG"}) levels.push_back({name, true});
}

bool LogFile::openFile(const std::string& fileName) {
    std::lock_guard<std::mutex> lock(mutex);
    if (is_open()) close();
    clear();
    open(fileName, std::ios::out | std::ios::trunc);
    enabled = is_open();
    return enabled;
}

void LogFile::closeFile() {
    std::lock_guard<std::mutex> lock(mutex);
    enabled = false;
    if (is_open()) close();
}

int LogFile::addLevel(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    levels.push_back({name, true});
    return int(levels.size()) - 1;
}

void LogFile::setLevelEnabled(int level, bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    if (level >= 0 && level < int(levels.size())) levels[level].enabled = on;
}

bool LogFile::isEnabled(int level) const {
    return enabled && level >= 0 && level < int(levels.size()) && levels[level].enabled;
}

void LogFile::writeLine(int level, const std::string& text) {
    if (!isEnabled(level)) return;
    std::lock_guard<std::mutex> lock(mutex);
    // Tested again under the lock, since another thread may have closed the file after the first
    // check.
    if (!enabled || !is_open()) return;
    // The clock is read inside the lock so that lines appear in time order.
    auto now = std::chrono::system_clock::now();
    auto sinceEpoch = now.time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    // What remains below the whole second: 42,700,000 ns gives 42, printed as .042.
    long ms = long(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - secs).count() / 1000000);
    std::time_t t = std::time_t(secs.count());
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[48];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    char millis[24];
    std::snprintf(millis, sizeof millis, ".%03ld", ms);
    *this << stamp << millis << ' ' << levels[level].name << ' ' << text << '\n';
    flush();
}

LogStream::~LogStream() {
    file.writeLine(level, str());
}

}  // namespace Logger
