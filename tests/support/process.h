#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

// A child process with pipes on its standard input, output and error, for
// driving the real executable line by line.
class ChildProcess {
public:
    ChildProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void write(const std::string& text);
    void writeLine(const std::string& line) { write(line + "\n"); }
    void closeInput();

    // Next line of standard output (without the newline), or nothing when the
    // output ended or the timeout passed.
    std::optional<std::string> readLine(int timeoutMs = 10000);
    // Reads lines until one starts with prefix; returns it, or nothing.
    // Every line read on the way is appended to seen when given.
    std::optional<std::string> waitFor(const std::string& prefix, int timeoutMs = 10000,
                                       std::vector<std::string>* seen = nullptr);
    // Reads the rest of standard output and error and waits for the exit.
    // Returns the exit status, or -1 if the process had to be killed.
    int finish(int timeoutMs = 30000);

    const std::string& errorOutput() const { return err; }
    const std::string& remainingOutput() const { return out; }

private:
    bool pump(int timeoutMs);

    pid_t pid = -1;
    int inFd = -1, outFd = -1, errFd = -1;
    std::string out, err;
    bool outClosed = false, errClosed = false;
};

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with the given input and collects everything it writes.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& input,
                         const std::string& cwd, int timeoutMs = 60000);

// A fresh empty directory, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string dir;
};

// Makes a directory the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();

private:
    std::string previous;
};

// Folder of the shared test data (environment VELMOR_SHARED overrides), or
// empty when it does not exist.
std::string sharedDir();

}  // namespace TestSupport
