#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/training_record.h"
#include "base/whole_file.h"

// Files of training records in either format: text, one line a record
// (see training_record.h), or binary, packed records of 32 bytes behind a
// head (see packed_record.h). Every tool reads and writes them here, so
// that one rule says what a good record is.
enum class ChessDataFormat { Text, Binary };

// The format a file is written in when none is asked for: binary for a
// name ending in ".bin", text otherwise.
ChessDataFormat dataFormatForName(const std::string& path);
// "text" or "binary"; false for any other word.
bool readDataFormat(const std::string& word, ChessDataFormat& format);
const char* dataFormatName(ChessDataFormat format);

// The lines (or records) of a file a tool skipped: how many, and the first
// few with their numbers and what was wrong, for the tool's report.
class ChessBadLines {
public:
    static constexpr size_t SHOWN = 10;

    // unit names what is counted in the report: "line" or "record".
    explicit ChessBadLines(std::string unit = "line") : unit(std::move(unit)) {}

    void add(uint64_t lineNumber, const std::string& why);
    // Those of another part of the same file (read on another thread).
    void merge(const ChessBadLines& other);
    uint64_t count() const { return total; }
    // One line "<tool>: <file> line <n>: <why>" for each shown, then how
    // many more there were.
    void report(std::ostream& out, const std::string& tool, const std::string& file) const;

private:
    std::string unit;
    uint64_t total = 0;
    std::vector<std::pair<uint64_t, std::string>> first;  // by line number
};

// Reads the records of a file in order. The format is told by the file
// itself: a file that begins with the binary head is binary, any other is
// text; a file named .bin that does not is refused. Empty lines and lines
// that begin with '#' are no records. A bad line or record is skipped and
// kept in bad() with its number (lines from 1 counting every line, binary
// records from 1 after the head).
class ChessTrainingReader {
public:
    // False with error set when the file cannot be read or its head is not
    // one this program reads.
    bool open(const std::string& path, std::string& error);
    // The next good record; false at the end of the file, or when reading
    // failed on the way (error() then says so).
    bool next(ChessTrainingRecord& record);

    ChessDataFormat format() const { return fileFormat; }
    // Lines or records read so far, good and bad.
    uint64_t entries() const { return count; }
    // The number of the last line or record read (for a tool's message).
    uint64_t lastNumber() const { return number; }
    const ChessBadLines& bad() const { return badLines; }
    const std::string& error() const { return failure; }

private:
    std::ifstream in;
    std::string name;
    ChessDataFormat fileFormat = ChessDataFormat::Text;
    uint64_t number = 0;  // of the last line or record read
    uint64_t count = 0;
    ChessBadLines badLines;
    std::string failure;
};

// Writes records into a new file in one format. The file appears whole or
// not at all (a ChessWholeFile): it is written beside its place and put
// there by close(); a writer that fails or is dropped before close()
// leaves nothing behind, and a file already at the path as it was.
class ChessTrainingWriter {
public:
    // False with error set when the file cannot be made.
    bool open(const std::string& path, ChessDataFormat format, std::string& error);
    // Appends a record; false with error set when the format cannot hold it
    // (nothing is written then) or the write failed.
    bool write(const ChessTrainingRecord& record, std::string& error);
    // Ends the file and puts it in place; false with error set when any
    // write failed (nothing is then left).
    bool close(std::string& error);
    // Drops what was written; the path stays as it was.
    void discard() { file.discard(); }
    // False once a write has failed.
    bool good() const { return file.good(); }

private:
    ChessWholeFile file;
    ChessDataFormat fileFormat = ChessDataFormat::Text;
};

// Writes the good records of the file in into the file out in the format
// asked for, in their order; bad ones are skipped and kept in bad. The
// output appears whole or not at all (the writer's way), so in may be
// out. False with error set when a file cannot be read or written, or a
// record cannot be held by the format asked for (named by its line);
// written counts the records.
bool convertTrainingFile(const std::string& in, const std::string& out, ChessDataFormat format, ChessBadLines& bad,
                         uint64_t& written, std::string& error);
