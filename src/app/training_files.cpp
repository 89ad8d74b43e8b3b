/*
 * Reads, writes and converts files of training records, keeping a short list of the entries that
 * were bad. The reader tells the format from the file's first bytes, then hands out one good
 * record per call and passes over bad ones, noting them under their number. The writer sends
 * records to a whole-file object, which puts the output in place only on close. The conversion
 * joins the two in a loop and commits only when neither side reported a problem. Reader and writer
 * must each be opened first, since opening sets the format their later calls branch on.
 */
#include "app/training_files.h"

#include <algorithm>
#include <filesystem>

#include "app/packed_record.h"

ChessDataFormat dataFormatForName(const std::string& path) {
    const std::string extension = ".bin";
    // The length test comes first because the subtraction is unsigned: for "a" it would wrap and
    // compare would throw. Case counts, so "x.BIN" is text.
    return path.size() >= extension.size() &&
                   path.compare(path.size() - extension.size(), extension.size(), extension) == 0
               ? ChessDataFormat::Binary
               : ChessDataFormat::Text;
}

bool readDataFormat(const std::string& word, ChessDataFormat& format) {
    // An unknown word leaves format untouched.
    if (word != "text" && word != "binary") return false;
    format = word == "text" ? ChessDataFormat::Text : ChessDataFormat::Binary;
    return true;
}

const char* dataFormatName(ChessDataFormat format) {
    return format == ChessDataFormat::Text ? "text" : "binary";
}

void ChessBadLines::add(uint64_t lineNumber, const std::string& why) {
    total++;
    // Once the list is full, only a number below the last one kept gets in, and it pushes that
    // last one out. The list thus holds the lowest numbers even when they arrive out of order.
    if (first.size() < SHOWN || lineNumber < first.back().first) {
        first.insert(std::upper_bound(first.begin(), first.end(), std::make_pair(lineNumber, why)), {lineNumber, why});
        if (first.size() > SHOWN) first.pop_back();
    }
}

void ChessBadLines::merge(const ChessBadLines& other) {
    const uint64_t before = total;
    for (const auto& [number, why] : other.first) add(number, why);
    // The calls to add counted only the entries the other list kept. With 12 here and 30 there, 10
    // of them kept, total stands at 22 and is set to 42.
    total = before + other.total;
}

void ChessBadLines::report(std::ostream& out, const std::string& tool, const std::string& file) const {
    for (const auto& [number, why] : first)
        out << tool << ": " << file << " " << unit << " " << number << ": " << why << "\n";
    if (total > first.size())
        out << tool << ": " << file << ": " << total - first.size() << " more bad " << unit << "s skipped\n";
    out.flush();
}

bool ChessTrainingReader::open(const std::string& path, std::string& error) {
    name = path;
    number = count = 0;
    failure.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + " is a folder";
        return false;
    }
    // Lets one reader be opened again. Closing a stream that is not open sets its fail bit, so the
    // clear has to follow the close.
    in.close();
    in.clear();
    in.open(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    PackedRecord::Head head{};
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const size_t got = size_t(in.gcount());
    // The count guards against a file shorter than the magic. One that has the magic but not the
    // whole head is still taken as binary, and refused as cut short.
    if (got >= sizeof PackedRecord::MAGIC && PackedRecord::hasMagic(head.data())) {
        const std::string problem =
            got < head.size() ? "the head of the binary file is cut short" : PackedRecord::checkHead(head);
        if (!problem.empty()) {
            error = path + ": " + problem;
            return false;
        }
        fileFormat = ChessDataFormat::Binary;
        badLines = ChessBadLines("record");
        return true;
    }
    // A file named as binary that is not: refused rather than read as
    // text, line after bad line.
    if (dataFormatForName(path) == ChessDataFormat::Binary) {
        error = path + ": not a binary training file (it does not begin with VLMRDATA)";
        return false;
    }
    fileFormat = ChessDataFormat::Text;
    badLines = ChessBadLines("line");
    // A text file shorter than the head has set the end and fail bits, and seekg would fail with
    // them set. The bytes read belong to the first line, hence the return to the start.
    in.clear();
    in.seekg(0);
    return true;
}

bool ChessTrainingReader::next(ChessTrainingRecord& record) {
    if (fileFormat == ChessDataFormat::Binary) {
        for (;;) {
            PackedRecord::Bytes bytes;
            in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
            const size_t got = size_t(in.gcount());
            if (got == 0) break;
            number++;
            count++;
            if (got < bytes.size()) {
                badLines.add(number, "cut short: " + std::to_string(got) + " of " + std::to_string(PackedRecord::SIZE) +
                                         " bytes");
                // A partial record can only be the last, so it is counted, noted and ends the
                // reading.
                break;
            }
            const std::string why = PackedRecord::unpack(bytes, record);
            if (why.empty()) return true;
            badLines.add(number, why);
        }
    } else {
        for (std::string line; std::getline(in, line);) {
            number++;
            // Skipped lines advance number but not count: a comment, a blank line and a record
            // give number 3 and count 1.
            if (line.empty() || line == "\r" || line[0] == '#') continue;
            count++;
            const std::string why = readTrainingLine(line, record);
            if (why.empty()) return true;
            badLines.add(number, why);
        }
    }
    // Reaching the end sets only the end and fail bits; the bad bit means the reading itself broke
    // off.
    if (in.bad())
        failure = "cannot read " + name + " after " + std::to_string(number) + " " +
                  (fileFormat == ChessDataFormat::Binary ? "records" : "lines");
    return false;
}

bool ChessTrainingWriter::open(const std::string& path, ChessDataFormat format, std::string& error) {
    fileFormat = format;
    if (!file.open(path, error)) return false;
    if (format == ChessDataFormat::Binary) {
        const PackedRecord::Head head = PackedRecord::head();
        file.stream().write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    return true;
}

bool ChessTrainingWriter::write(const ChessTrainingRecord& record, std::string& error) {
    std::ostream& out = file.stream();
    if (fileFormat == ChessDataFormat::Binary) {
        PackedRecord::Bytes bytes;
        error = PackedRecord::pack(record, bytes);
        // Packing comes before any output, so a record that does not fit leaves the stream good.
        // The conversion relies on this to tell it from a failed write.
        if (!error.empty()) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    } else {
        out << trainingLine(record) << '\n';
    }
    if (!file.good()) {
        // The reason comes with the file's own message.
        file.finish(error);
        return false;
    }
    return true;
}

bool ChessTrainingWriter::close(std::string& error) {
    return file.commit(error);
}

bool convertTrainingFile(const std::string& in, const std::string& out, ChessDataFormat format, ChessBadLines& bad,
                         uint64_t& written, std::string& error) {
    written = 0;
    ChessTrainingReader reader;
    if (!reader.open(in, error)) return false;
    ChessTrainingWriter writer;
    if (!writer.open(out, format, error)) return false;
    ChessTrainingRecord record;
    std::string problem;
    while (problem.empty() && reader.next(record)) {
        if (writer.write(record, problem)) {
            written++;
        } else if (writer.good()) {
            // The format cannot hold the record: named by its place in the input.
            problem = in + (reader.format() == ChessDataFormat::Binary ? " record " : " line ") +
                      std::to_string(reader.lastNumber()) + ": " + problem + " (the " + dataFormatName(format) +
                      " format cannot hold it)";
        }
    }
    // The reader returns false both at the end and on a read failure. Without this check a partly
    // read input would be committed as complete.
    if (problem.empty()) problem = reader.error();
    // Handed over on failure too, so the caller can still report the lines skipped so far.
    bad = reader.bad();
    if (problem.empty() && !writer.close(problem)) {
        error = problem;
        return false;
    }
    // Here written keeps the number of records reached, although the output is dropped.
    if (!problem.empty()) {
        writer.discard();
        error = problem;
        return false;
    }
    return true;
}
