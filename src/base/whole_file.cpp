/*
 * Collects written bytes in a fixed buffer and brings them to a path in stages: open() picks the
 * descriptor, finish() flushes, syncs and closes it, and commit() renames the temporary over the
 * target. The buffer empties when it is full or flushed, and its first error stays set until the
 * next attach(). A failed flush, sync, close or rename goes through fail(), which builds the
 * message and then discards the file.
 */
#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

ChessWholeFile::Buffer::Buffer() {
    setp(bytes, bytes + SIZE);
}

bool ChessWholeFile::Buffer::attach(int descriptor) {
    fd = descriptor;
    errorNumber = 0;
    setp(bytes, bytes + SIZE);
    return fd >= 0;
}

bool ChessWholeFile::Buffer::flushAll() {
    const char* next = pbase();
    // write() may take only part of the bytes, so the loop goes on from where it stopped. Once
    // errorNumber is set the loop is not entered again, and the setp() below drops later bytes.
    while (errorNumber == 0 && next < pptr()) {
        const ssize_t written = ::write(fd, next, size_t(pptr() - next));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno; EIO stands for it, and the loop cannot spin.
            errorNumber = written < 0 ? errno : EIO;
            break;
        }
        next += written;
    }
    setp(bytes, bytes + SIZE);
    return errorNumber == 0;
}

ChessWholeFile::Buffer::int_type ChessWholeFile::Buffer::overflow(int_type c) {
    if (!flushAll()) return traits_type::eof();
    // The flush has emptied the buffer, so the character that found no room fits now.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int ChessWholeFile::Buffer::sync() {
    return flushAll() ? 0 : -1;
}

ChessWholeFile::ChessWholeFile() : out(&buffer) {}

ChessWholeFile::~ChessWholeFile() {
    discard();
}

bool ChessWholeFile::open(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    discard();
    target = place = path;
    finished = false;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    direct = fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    if (!direct && fs::exists(status) && fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path linked = fs::canonical(path, ec);
        if (!ec) place = linked.string();
    }
    const int fd = direct ? ::open(place.c_str(), O_WRONLY | O_CLOEXEC)
                          : ::open(temporaryName(place).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (!buffer.attach(fd)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // A file replaced keeps its permissions.
    struct stat existing;
    if (!direct && ::stat(place.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    opened = true;
    // The object can be opened again, and a failure of the file before would still be set in the
    // stream.
    out.clear();
    return true;
}

bool ChessWholeFile::good() const {
    return opened && out.good() && buffer.failure() == 0;
}

bool ChessWholeFile::fail(std::string& error, int errorNumber) {
    error = "cannot write " + target + (errorNumber ? std::string(": ") + std::strerror(errorNumber) : "");
    discard();
    return false;
}

bool ChessWholeFile::finish(std::string& error) {
    if (!opened) {
        error = "cannot write " + target + ": the file was not made";
        return false;
    }
    if (finished) return true;
    out.flush();
    if (!good()) return fail(error, buffer.failure() ? buffer.failure() : EIO);
    // The bytes on the disk before the name points at them: a crash after
    // the rename finds the file whole.
    const int fd = buffer.descriptor();
    if (!direct && ::fsync(fd) != 0) return fail(error, errno);
    // The descriptor is given up before close(): if that fails, discard() must not close the same
    // number a second time.
    buffer.detach();
    if (::close(fd) != 0) return fail(error, errno);
    finished = true;
    return true;
}

bool ChessWholeFile::commit(std::string& error) {
    if (!finish(error)) return false;
    if (!direct && std::rename(temporaryName(place).c_str(), place.c_str()) != 0) return fail(error, errno);
    // With opened false the destructor's discard() does nothing, and the file now in place is left
    // alone.
    opened = finished = false;
    return true;
}

void ChessWholeFile::discard() {
    if (!opened) return;
    if (buffer.descriptor() >= 0) ::close(buffer.descriptor());
    buffer.detach();
    buffer.attach(-1);
    if (!direct) std::remove(temporaryName(place).c_str());
    opened = finished = false;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    ChessWholeFile file;
    if (!file.open(path, error)) return false;
    // A failed write needs no test here: commit() finds it through good().
    file.stream().write(bytes.data(), std::streamsize(bytes.size()));
    return file.commit(error);
}
