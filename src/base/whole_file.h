#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// A file that appears whole or not at all: the one way the tools write
// their outputs. The bytes go to a temporary file beside it (PATH.part, in
// the same folder, so that the rename stays on one file system), and
// commit() puts that in place of PATH once every byte is written and on
// the disk. A write that fails, an error on the way or the end of the
// object before commit() removes the temporary file: a failed run leaves
// neither a torn file nor the temporary behind, and a file already at
// PATH stays as it was. A symbolic link is followed (the file it names is
// replaced, the link kept); what is no file to replace (a device such as
// /dev/null, a pipe) is written to as it is.
class ChessWholeFile {
public:
    ChessWholeFile();
    ~ChessWholeFile();
    ChessWholeFile(const ChessWholeFile&) = delete;
    ChessWholeFile& operator=(const ChessWholeFile&) = delete;

    // The temporary file of path.
    static std::string temporaryName(const std::string& path) { return path + ".part"; }

    // Makes the temporary file of path (emptied if one is there); false
    // with error set ("cannot write PATH: why") when it cannot be made.
    bool open(const std::string& path, std::string& error);
    // Where the bytes go.
    std::ostream& stream() { return out; }
    // False once a write has failed.
    bool good() const;
    // Writes out what is buffered, brings it to the disk and closes the
    // temporary file; false with error set (the temporary removed) when a
    // write failed. Several files that belong together are all finished
    // before any is committed.
    bool finish(std::string& error);
    // Finishes the file if it is not yet and puts it in place of PATH;
    // false with error set (the temporary removed, PATH as it was) when
    // that fails.
    bool commit(std::string& error);
    // Removes the temporary file; PATH stays as it was.
    void discard();
    const std::string& path() const { return target; }

private:
    // Bytes to a file descriptor, keeping the reason of the first failure.
    class Buffer : public std::streambuf {
    public:
        Buffer();
        bool attach(int descriptor);
        bool flushAll();
        int failure() const { return errorNumber; }
        int descriptor() const { return fd; }
        void detach() { fd = -1; }

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        static constexpr size_t SIZE = 1 << 16;
        char bytes[SIZE];
        int fd = -1;
        int errorNumber = 0;
    };

    bool fail(std::string& error, int errorNumber);

    Buffer buffer;
    std::ostream out;
    std::string target;  // the path asked for, as messages name it
    std::string place;   // the file replaced: the path, or what its link names
    bool direct = false;  // a device or a pipe, written to as it is
    bool opened = false, finished = false;
};

// bytes as the whole file path, the same way; false with error set.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error);
