/*
 * Drives a child program through three pipes under deadlines, and manages temporary folders, the
 * working directory and the shared data folder. Only pump reads the pipes, adding to the out and
 * err buffers; readLine cuts lines from out, waitFor filters those lines, and finish drains both
 * streams before it reaps the child. Serving both pipes together keeps the child from stalling on
 * a full error pipe while a test waits for output. Once finish has set pid to -1, the destructor
 * neither waits nor kills again.
 */
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". The cast truncates, so
// less than one millisecond left also counts as expired.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

}  // namespace

// Throws when a pipe or the fork fails. A bad directory or executable shows up only later, as exit
// status 127 from the child.
ChildProcess::ChildProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The originals go once they are duplicated. If the child kept its copy of inPipe[1], it
        // would never see the end of its own input.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // _exit leaves the forked copy without running the parent's exit handlers or flushing its
        // buffered output a second time.
        _exit(127);
    }
    // With the parent still holding the write ends, read would never return 0 and the streams
    // would never count as closed.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    inFd = inPipe[1];
    outFd = outPipe[0];
    errFd = errPipe[0];
    fcntl(outFd, F_SETFL, O_NONBLOCK);
    fcntl(errFd, F_SETFL, O_NONBLOCK);
    // Writing to a child that has exited now fails with EPIPE instead of killing the test process.
    // The setting is process-wide and stays in force.
    signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (pid > 0) {
        int status;
        // A result of 0 means the child is still running; it is killed at once, and the second
        // waitpid reaps it so that no zombie remains.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
}

void ChildProcess::write(const std::string& text) {
    size_t done = 0;
    while (inFd >= 0 && done < text.size()) {
        // A write may take only part of the text, so done marks where the next one resumes.
        ssize_t n = ::write(inFd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the child has gone; later reads show it
        }
        done += size_t(n);
    }
}

void ChildProcess::closeInput() {
    if (inFd >= 0) close(inFd);
    // Resetting to -1 makes repeated calls harmless: the destructor calls this again after finish,
    // when the descriptor number may already belong to something else.
    inFd = -1;
}

// True means that poll reported an event, not that a full line arrived. False covers a timeout, a
// poll error and both streams being closed.
bool ChildProcess::pump(int timeoutMs) {
    pollfd fds[2];
    int count = 0;
    if (!outClosed) fds[count++] = {outFd, POLLIN, 0};
    if (!errClosed) fds[count++] = {errFd, POLLIN, 0};
    if (count == 0) return false;
    int r = poll(fds, nfds_t(count), timeoutMs);
    if (r <= 0) return false;
    char buffer[65536];
    for (int i = 0; i < count; i++) {
        // An ended pipe may report POLLHUP without POLLIN. It must still be read, since the 0 from
        // read is what marks the stream closed.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        bool isOut = fds[i].fd == outFd;
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (isOut ? out : err).append(buffer, size_t(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            (isOut ? outClosed : errClosed) = true;
        }
    }
    return true;
}

// Buffered lines are served before the deadline is looked at, so a timeout of 0 still returns a
// line already received. An unterminated last line is not returned but stays in out.
std::optional<std::string> ChildProcess::readLine(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t nl = out.find('\n');
        if (nl != std::string::npos) {
            std::string line = out.substr(0, nl);
            out.erase(0, nl + 1);
            return line;
        }
        if (outClosed) return std::nullopt;
        int left = remainingMs(deadline);
        if (left == 0) return std::nullopt;
        pump(left);
    }
}

// One deadline covers all the lines together. Lines that don't match are consumed, and are lost to
// the caller unless seen is given.
std::optional<std::string> ChildProcess::waitFor(const std::string& prefix, int timeoutMs,
                                                 std::vector<std::string>* seen) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto line = readLine(remainingMs(deadline));
        if (!line) return std::nullopt;
        if (seen) seen->push_back(*line);
        if (line->rfind(prefix, 0) == 0) return line;
    }
}

// Closing the input lets a child that reads to the end finish. Draining comes before waiting,
// because a child blocked on a full pipe would never exit.
int ChildProcess::finish(int timeoutMs) {
    closeInput();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while ((!outClosed || !errClosed) && remainingMs(deadline) > 0) pump(remainingMs(deadline));
    int status = 0;
    // Closed pipes don't prove that the child has exited, so its status is polled every 2 ms until
    // the same deadline.
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (remainingMs(deadline) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
            return -1;
        }
        usleep(2000);
    }
    pid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal is reported the way shells do it: signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& input,
                         const std::string& cwd, int timeoutMs) {
    ChildProcess child(exe, args, cwd);
    child.write(input);
    ProcessResult result;
    // The timeout starts only after the input is written. As no line was taken by readLine, out
    // then holds the whole output.
    result.status = child.finish(timeoutMs);
    result.out = child.remainingOutput();
    result.err = child.errorOutput();
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    dir = buf.data();
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream f(file(name), std::ios::binary);
    f << content;
}

// A file that can't be opened reads as "", just like an empty one; exists tells them apart.
std::string TempDir::read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

ScopedCwd::ScopedCwd(const std::string& dir) {
    // Saved before the change, which affects the whole process. Nested objects unwind in reverse
    // order.
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(previous, ec);
}

std::string sharedDir() {
    const char* env = std::getenv("VELMOR_SHARED");
    // An empty variable counts as unset. One that names no directory yields "", without falling
    // back to the default.
    std::string dir = env && *env ? env : VELMOR_SHARED_DEFAULT;
    return std::filesystem::is_directory(dir) ? dir : "";
}

}  // namespace TestSupport
