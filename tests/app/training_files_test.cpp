// Training files of both formats: the reader's numbering of bad lines and
// records, the format told by the file, the heads refused, the writer's
// refusals, and the conversion both ways.
#include "app/training_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/packed_record.h"
#include "support/board_helpers.h"
#include "support/process.h"

using TestSupport::TempDir;

namespace {

// Parts read on several threads give one report: the lowest line numbers
// first, at most SHOWN of them, and the count of all.
TEST(BadLines, ReportsTheFirstBadLinesOfAllParts) {
    ChessBadLines first, second;
    for (uint64_t n = 30; n > 20; n--) second.add(n, "late");
    for (uint64_t n = 1; n <= 6; n++) first.add(n * 2, "early");
    first.merge(second);
    EXPECT_EQ(first.count(), 16u);
    std::ostringstream out;
    first.report(out, "tune", "d.txt");
    EXPECT_EQ(out.str(),
              "tune: d.txt line 2: early\ntune: d.txt line 4: early\ntune: d.txt line 6: early\n"
              "tune: d.txt line 8: early\ntune: d.txt line 10: early\ntune: d.txt line 12: early\n"
              "tune: d.txt line 21: late\ntune: d.txt line 22: late\ntune: d.txt line 23: late\n"
              "tune: d.txt line 24: late\ntune: d.txt: 6 more bad lines skipped\n");
    std::ostringstream none;
    ChessBadLines().report(none, "tune", "d.txt");
    EXPECT_EQ(none.str(), "");
    // A binary file's are records.
    ChessBadLines records("record");
    for (uint64_t n = 1; n <= 11; n++) records.add(n, "x");
    std::ostringstream binary;
    records.report(binary, "convert", "d.bin");
    EXPECT_NE(binary.str().find("convert: d.bin record 1: x\n"), std::string::npos) << binary.str();
    EXPECT_NE(binary.str().find("convert: d.bin: 1 more bad records skipped\n"), std::string::npos) << binary.str();
}

TEST(DataFormat, NamesAndExtensions) {
    EXPECT_EQ(dataFormatForName("a.bin"), ChessDataFormat::Binary);
    EXPECT_EQ(dataFormatForName("dir.bin/a.txt"), ChessDataFormat::Text);
    EXPECT_EQ(dataFormatForName("a.txt"), ChessDataFormat::Text);
    EXPECT_EQ(dataFormatForName("bin"), ChessDataFormat::Text);
    EXPECT_EQ(dataFormatForName(".bin"), ChessDataFormat::Binary);
    ChessDataFormat format = ChessDataFormat::Text;
    EXPECT_TRUE(readDataFormat("binary", format));
    EXPECT_EQ(format, ChessDataFormat::Binary);
    EXPECT_TRUE(readDataFormat("text", format));
    EXPECT_EQ(format, ChessDataFormat::Text);
    EXPECT_FALSE(readDataFormat("bin", format));
    EXPECT_FALSE(readDataFormat("", format));
    EXPECT_EQ(format, ChessDataFormat::Text);
}

const std::string A = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
const std::string B = "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 3 17";
const std::string C = "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3";

// Reads every record of a file: their lines as the engine writes them, and
// the reader's report of bad ones.
struct ReadBack {
    bool opened = false;
    std::string error;
    std::vector<std::string> lines;
    std::string bad;
    uint64_t entries = 0;
    ChessDataFormat format = ChessDataFormat::Text;
};
ReadBack readAll(const std::string& path) {
    ReadBack r;
    ChessTrainingReader reader;
    r.opened = reader.open(path, r.error);
    if (!r.opened) return r;
    ChessTrainingRecord record;
    while (reader.next(record)) r.lines.push_back(trainingLine(record));
    std::ostringstream bad;
    reader.bad().report(bad, "t", "f");
    r.bad = bad.str();
    r.entries = reader.entries();
    r.format = reader.format();
    EXPECT_EQ(reader.error(), "");
    return r;
}

// Empty lines and comments are no records; bad lines are skipped with the
// number they have in the file.
TEST(TrainingReader, SkipsBadLinesByTheirNumbers) {
    TestSupport::ensureTables();
    TempDir dir;
    dir.write("d.txt", "# generated\n" + A + " | 10 | 1.0\n\n" + B + " | nan | 0.5\r\n" + B + " | -4 | 0.0\r\n\r\n" +
                           "no position | 1 | 1\n" + C + " | 0 | 0.5");  // the last line without its end
    const ReadBack r = readAll(dir.file("d.txt"));
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, ChessDataFormat::Text);
    EXPECT_EQ(r.lines, (std::vector<std::string>{A + " | 10 | 1.0", B + " | -4 | 0.0", C + " | 0 | 0.5"}));
    EXPECT_EQ(r.bad,
              "t: f line 4: the score 'nan' is not a number\nt: f line 7: the FEN 'no position' is not a position\n");
    EXPECT_EQ(r.entries, 5u);
}

// The format is the file's own: a binary file is read as binary whatever
// its name; a file named .bin that is not one, a head cut short, another
// version or another record size are refused when the file is opened.
TEST(TrainingReader, TellsTheFormatByTheFileAndRefusesWrongHeads) {
    TestSupport::ensureTables();
    TempDir dir;
    std::string error;
    ChessTrainingWriter writer;
    ASSERT_TRUE(writer.open(dir.file("data.txt"), ChessDataFormat::Binary, error)) << error;
    ChessTrainingRecord record;
    ASSERT_EQ(readTrainingLine(B + " | -4 | 0.0", record), "");
    ASSERT_TRUE(writer.write(record, error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;
    const ReadBack binary = readAll(dir.file("data.txt"));
    ASSERT_TRUE(binary.opened) << binary.error;
    EXPECT_EQ(binary.format, ChessDataFormat::Binary);
    EXPECT_EQ(binary.lines, std::vector<std::string>{B + " | -4 | 0.0"});

    const std::string good = dir.read("data.txt");
    ASSERT_EQ(good.size(), PackedRecord::HEAD_SIZE + PackedRecord::SIZE);
    std::string otherVersion = good, otherSize = good;
    otherVersion[8] = 2;
    otherSize[12] = 40;
    const std::pair<std::string, std::string> refused[] = {
        {A + " | 10 | 1.0\n", "not a binary training file (it does not begin with VLMRDATA)"},  // text named .bin
        {"", "not a binary training file (it does not begin with VLMRDATA)"},
        {good.substr(0, 12), "the head of the binary file is cut short"},
        {otherVersion, "format version 2; this program reads version 1"},
        {otherSize, "records of 40 bytes; this program reads 32"},
    };
    for (const auto& [content, why] : refused) {
        dir.write("x.bin", content);
        const ReadBack r = readAll(dir.file("x.bin"));
        EXPECT_FALSE(r.opened) << why;
        EXPECT_EQ(r.error, dir.file("x.bin") + ": " + why);
    }
    const ReadBack missing = readAll(dir.file("none.txt"));
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.error, "cannot open " + dir.file("none.txt"));
    std::filesystem::create_directory(dir.file("folder"));
    const ReadBack folder = readAll(dir.file("folder"));
    EXPECT_FALSE(folder.opened);
    EXPECT_EQ(folder.error, dir.file("folder") + " is a folder");
}

// A bad record of a binary file is skipped with its number (from 1 after
// the head); a last record cut short is one too.
TEST(TrainingReader, SkipsBadBinaryRecordsByTheirNumbers) {
    TestSupport::ensureTables();
    TempDir dir;
    std::string error;
    ChessTrainingWriter writer;
    ASSERT_TRUE(writer.open(dir.file("d.bin"), ChessDataFormat::Binary, error)) << error;
    for (const std::string& line : {A + " | 10 | 1.0", B + " | -4 | 0.0", C + " | 0 | 0.5"}) {
        ChessTrainingRecord record;
        ASSERT_EQ(readTrainingLine(line, record), "");
        ASSERT_TRUE(writer.write(record, error)) << error;
    }
    ASSERT_TRUE(writer.close(error)) << error;
    std::string bytes = dir.read("d.bin");
    bytes[PackedRecord::HEAD_SIZE + PackedRecord::SIZE + 30] = 3;  // the second record's result
    bytes += bytes.substr(PackedRecord::HEAD_SIZE, 20);            // a fourth record cut short
    dir.write("d.bin", bytes);
    const ReadBack r = readAll(dir.file("d.bin"));
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.lines, (std::vector<std::string>{A + " | 10 | 1.0", C + " | 0 | 0.5"}));
    EXPECT_EQ(r.bad, "t: f record 2: the result 3 is not 0, 1 or 2\nt: f record 4: cut short: 20 of 32 bytes\n");
    EXPECT_EQ(r.entries, 4u);
}

// What the binary format cannot hold is refused by the writer, and nothing
// of it is written; the text format holds every record read.
TEST(TrainingWriter, RefusesRecordsTheBinaryFormatCannotHold) {
    TestSupport::ensureTables();
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {A + " | 3.5 | 1.0", "the score 3.5 is not a whole number of centipawns"},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 65536 | 3 | 1.0", "the move number 65536 is beyond 0 to 65535"},
    };
    for (const auto& [line, why] : cases) {
        ChessTrainingRecord record;
        ASSERT_EQ(readTrainingLine(line, record), "") << line;
        std::string error;
        ChessTrainingWriter binary, text;
        ASSERT_TRUE(binary.open(dir.file("d.bin"), ChessDataFormat::Binary, error)) << error;
        EXPECT_FALSE(binary.write(record, error)) << line;
        EXPECT_EQ(error, why);
        EXPECT_TRUE(binary.good());
        ASSERT_TRUE(binary.close(error)) << error;
        EXPECT_EQ(dir.read("d.bin").size(), PackedRecord::HEAD_SIZE) << line;
        ASSERT_TRUE(text.open(dir.file("d.txt"), ChessDataFormat::Text, error)) << error;
        EXPECT_TRUE(text.write(record, error)) << error;
        ASSERT_TRUE(text.close(error)) << error;
        EXPECT_EQ(dir.read("d.txt"), trainingLine(record) + "\n");
    }
    std::string error;
    ChessTrainingWriter writer;
    EXPECT_FALSE(writer.open(dir.file("none/d.bin"), ChessDataFormat::Binary, error));
    EXPECT_EQ(error, "cannot write " + dir.file("none/d.bin") + ": No such file or directory");
}

// Lines as the generator writes them go to binary and come back the same,
// byte for byte; the binary file made again from that text is the same
// file. Bad lines are skipped and named, and a file converted onto itself
// is converted.
TEST(ConvertTrainingFile, TextToBinaryToTextGivesTheSameFile) {
    TestSupport::ensureTables();
    TempDir dir;
    const std::string text = A + " | 10 | 1.0\n" + B + " | -4 | 0.0\n" + C + " | 31999 | 0.5\n" +
                             "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 1 | -32000 | 0.0\n" +
                             "5k2/8/8/8/8/8/8/4K2R w K - 0 1 | 0 | 0.5\n";
    dir.write("a.txt", text);
    ChessBadLines bad;
    uint64_t written = 0;
    std::string error;
    ASSERT_TRUE(convertTrainingFile(dir.file("a.txt"), dir.file("a.bin"), ChessDataFormat::Binary, bad, written, error))
        << error;
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(bad.count(), 0u);
    EXPECT_EQ(dir.read("a.bin").size(), PackedRecord::HEAD_SIZE + 5 * PackedRecord::SIZE);
    ASSERT_TRUE(convertTrainingFile(dir.file("a.bin"), dir.file("b.txt"), ChessDataFormat::Text, bad, written, error))
        << error;
    EXPECT_EQ(dir.read("b.txt"), text);
    ASSERT_TRUE(convertTrainingFile(dir.file("b.txt"), dir.file("b.bin"), ChessDataFormat::Binary, bad, written, error))
        << error;
    EXPECT_EQ(dir.read("b.bin"), dir.read("a.bin"));
    EXPECT_FALSE(dir.exists("b.bin.part"));

    // Onto itself, with bad lines among the good.
    dir.write("c.txt", "x | 1 | 1\n" + text + A + " | inf | 0.5\n");
    ASSERT_TRUE(convertTrainingFile(dir.file("c.txt"), dir.file("c.txt"), ChessDataFormat::Binary, bad, written, error))
        << error;
    EXPECT_EQ(bad.count(), 2u);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(dir.read("c.txt"), dir.read("a.bin"));
}

// A record the output's format cannot hold stops the conversion, names its
// line and leaves no output behind (an older output stays as it was).
TEST(ConvertTrainingFile, FailsWholeOnARecordTheFormatCannotHold) {
    TestSupport::ensureTables();
    TempDir dir;
    dir.write("a.txt", A + " | 10 | 1.0\n\n" + B + " | 2.25 | 0.0\n");
    dir.write("a.bin", "older");
    ChessBadLines bad;
    uint64_t written = 0;
    std::string error;
    EXPECT_FALSE(
        convertTrainingFile(dir.file("a.txt"), dir.file("a.bin"), ChessDataFormat::Binary, bad, written, error));
    EXPECT_EQ(error, dir.file("a.txt") +
                         " line 3: the score 2.25 is not a whole number of centipawns (the binary "
                         "format cannot hold it)");
    EXPECT_EQ(dir.read("a.bin"), "older");
    EXPECT_FALSE(dir.exists("a.bin.part"));
    // The text format holds it.
    EXPECT_TRUE(convertTrainingFile(dir.file("a.txt"), dir.file("b.txt"), ChessDataFormat::Text, bad, written, error))
        << error;
    EXPECT_EQ(dir.read("b.txt"), A + " | 10 | 1.0\n" + B + " | 2.25 | 0.0\n");
    // An input that cannot be read makes no output.
    EXPECT_FALSE(
        convertTrainingFile(dir.file("none.txt"), dir.file("n.bin"), ChessDataFormat::Binary, bad, written, error));
    EXPECT_EQ(error, "cannot open " + dir.file("none.txt"));
    EXPECT_FALSE(dir.exists("n.bin"));
    EXPECT_FALSE(dir.exists("n.bin.part"));
}

}  // namespace
