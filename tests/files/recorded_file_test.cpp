/*
 * Reads files written by WriteSectionFile, and hand-built section files, back through
 * ReadRecordedFile. The round trip checks that a three-column file fills output, a and b, that a
 * one-column file fills only output, and that the settings come from the head. The error cases map
 * each kind of bad file to its RecordedFileError. The last test shows sections read in any order,
 * with the last data section taking effect.
 */
#include "files/recorded_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/section_writer.h"
#include "temp_folder.h"

namespace kelm {
namespace {

const Clock kFixedClock = [] { return CreationTime{2001, 2, 3, 4, 5, 6}; };

// 8192 values that repeat every 1000, each start + step * (i % 1000); the test's widest ramp stays
// in range, as -32768 + 65 * 999 = 32167.
std::vector<int16_t> Ramp(int start, int step) {
    std::vector<int16_t> row(8192);
    for (int i = 0; i < 8192; ++i) row[i] = static_cast<int16_t>(start + step * (i % 1000));
    return row;
}

TEST(RecordedFile, ReadsResultsAndWaveformFilesAsTheWriterWritesThem) {
    testing::TempFolder folder;
    const AcquisitionSettings settings{0x31, 2, 0, 8, 1, 0};
    const std::vector<int16_t> output = Ramp(-32768, 65), a = Ramp(-8192, 16), b = Ramp(100, -3);

    const std::string results = folder.File("default.csv");
    const std::span<const int16_t> three[] = {output, a, b};
    ASSERT_EQ(WriteSectionFile(results, settings, three, kFixedClock), WriteError::None);
    const RecordedFileRead r = ReadRecordedFile(results);
    ASSERT_EQ(r.error, RecordedFileError::None);
    EXPECT_EQ(r.file.settings, settings);
    EXPECT_EQ(r.file.output, output);
    EXPECT_EQ(r.file.a, a);
    EXPECT_EQ(r.file.b, b);

    const std::string waveform = folder.File("input.csv");
    const std::span<const int16_t> one[] = {output};
    ASSERT_EQ(WriteSectionFile(waveform, settings, one, kFixedClock), WriteError::None);
    const RecordedFileRead w = ReadRecordedFile(waveform);
    ASSERT_EQ(w.error, RecordedFileError::None);
    EXPECT_EQ(w.file.settings.SampleRateCode, 0x31);
    EXPECT_EQ(w.file.output, output);
    EXPECT_TRUE(w.file.a.empty());
    EXPECT_TRUE(w.file.b.empty());
}

// A head as the writer lays it out, with the sample-rate value line given as text.
std::string Head(const std::string& rate = " 49") {
    return "Kelm Output file \r\nCreated:01-01-2001 00:00:00 \r\n[SampleRate]\r\n" + rate +
           "\r\n[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n";
}
// A data section holding copies of one line; substr(8) drops its 8-byte [Data] CR LF heading so
// the lines continue the previous section.
std::string Data(int lines, const std::string& line = " 1, 2, 3") {
    std::string text = "[Data]\r\n";
    for (int i = 0; i < lines; ++i) text += line + "\r\n";
    return text;
}

TEST(RecordedFile, BadFilesGiveTheirErrors) {
    struct Case {
        std::string name;
        std::string content;
        RecordedFileError error;
    };
    // A data section needs all 8192 lines, so 8191 lines and a [SampleRate] heading without its
    // value line both lack a value line. The 32768 case keeps 8192 lines (5 + 1 + 8186), so only
    // the range fails. Only one or three columns are read, and every line must keep the first
    // line's count. With LF ends the whole file is one line, which is no [Data] heading.
    const Case cases[] = {
        {"settings file", Head(), RecordedFileError::NoData},
        {"not a section file", "hello\r\n", RecordedFileError::NoData},
        {"empty file", "", RecordedFileError::NoData},
        {"8191 data lines", Head() + Data(8191), RecordedFileError::MissingValueLine},
        {"sample rate heading last", "[SampleRate]\r\n", RecordedFileError::MissingValueLine},
        {"value of 32768", Head() + Data(5) + " 1, 32768, 3\r\n" + Data(8186).substr(8),
         RecordedFileError::OutOfRange},
        {"two columns", Head() + Data(8192, " 1, 2"), RecordedFileError::Columns},
        {"four columns", Head() + Data(8192, " 1, 2, 3, 4"), RecordedFileError::Columns},
        {"column count changes", Head() + Data(1) + Data(8191, " 7").substr(8),
         RecordedFileError::Columns},
        {"LF line ends", "[Data]\n 1\n", RecordedFileError::NoData},
    };
    testing::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("case.csv");
        testing::WriteBytes(path, c.content);
        EXPECT_EQ(ReadRecordedFile(path).error, c.error);
    }
    // A missing path and a directory both fail to open.
    EXPECT_EQ(ReadRecordedFile(folder.File("missing.csv")).error, RecordedFileError::Open);
    EXPECT_EQ(ReadRecordedFile(folder.path()).error, RecordedFileError::Open);
}

TEST(RecordedFile, FollowsTheReadingRule) {
    // Sections after the data still count, the last data section wins, and text after a value
    // on a one-column line does not matter.
    testing::TempFolder folder;
    const std::string path = folder.File("odd.csv");
    // The first data section of 5s is replaced by the three-column one, and the head with rate 51
    // comes after both.
    testing::WriteBytes(path, Data(8192, " 5") + Data(8192, "-4, 9, 10") + Head(" 51"));
    const RecordedFileRead r = ReadRecordedFile(path);
    ASSERT_EQ(r.error, RecordedFileError::None);
    EXPECT_EQ(r.file.settings.SampleRateCode, 51);
    ASSERT_EQ(r.file.a.size(), 8192u);
    EXPECT_EQ(r.file.output[8191], -4);
    EXPECT_EQ(r.file.a[0], 9);
    EXPECT_EQ(r.file.b[4000], 10);
}

}  // namespace
}  // namespace kelm
