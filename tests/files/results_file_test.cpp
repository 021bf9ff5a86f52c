/*
 * Checks ReadResultsFile on the fixture's saved files and on hand-made faults. A good file gives
 * the six settings and three columns of 8192 samples. Each fault gives an error kind with the line
 * where it was found, and leaves the columns empty. ReadDetail turns such a result into the text
 * shown beneath a failure message, and Failure builds the results it is tested on.
 */
#include "files/results_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include "results_fixture.h"
#include "temp_folder.h"

namespace kelm {
namespace {

TEST(ResultsFileTest, ReadsTheHeadAndTheThreeColumnsOfASavedFile) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    testing::WriteBytes(path, testing::ResultsFileBytes(0x31));

    const ResultsRead read = ReadResultsFile(path);
    ASSERT_EQ(read.result.error, ReadError::None);
    EXPECT_EQ(read.result.line, 0);
    // Matches the six head values the fixture writes, in field order.
    EXPECT_EQ(read.results.settings, (AcquisitionSettings{0x31, 1, 0, 7, 1, 1}));
    ASSERT_EQ(read.results.output.size(), 8192u);
    ASSERT_EQ(read.results.a.size(), 8192u);
    ASSERT_EQ(read.results.b.size(), 8192u);
    for (int i = 0; i < 8192; ++i) {
        ASSERT_EQ(read.results.output[i], testing::OutputSample(i)) << i;
        ASSERT_EQ(read.results.a[i], testing::ChannelASample(i)) << i;
        ASSERT_EQ(read.results.b[i], testing::ChannelBSample(i)) << i;
    }
}

TEST(ResultsFileTest, SectionsInAnyOrderAndTextAroundThem) {
    // The reading rule of every section file: head lines and unknown lines passed over, the
    // settings after the data still read, blanks ignored inside a value.
    std::string bytes = "[Data]\r\n";
    // Four fields per line: the fourth is passed over without error, so output, a and b read 1, -2
    // and 3.
    for (int i = 0; i < 8192; ++i) bytes += " 1 ,-2, 3,4\r\n";
    // " 4 9" reads as 49, which is the rate code 0x31.
    bytes += "a note\r\n[SampleRate]\r\n 4 9\r\n";
    testing::TempFolder folder;
    testing::WriteBytes(folder.File("r.csv"), bytes);

    const ResultsRead read = ReadResultsFile(folder.File("r.csv"));
    ASSERT_EQ(read.result.error, ReadError::None);
    EXPECT_EQ(read.results.settings.SampleRateCode, 49);
    EXPECT_EQ(read.results.output[8191], 1);
    EXPECT_EQ(read.results.a[0], -2);
    EXPECT_EQ(read.results.b[100], 3);
}

TEST(ResultsFileTest, FailuresNameTheFaultAndItsLine) {
    const std::string good = testing::ResultsFileBytes(0x31);
    const std::string head = good.substr(0, good.find("[Data]"));
    std::string waveform = head + "[Data]\r\n";
    for (int i = 0; i < 8192; ++i) waveform += " 5\r\n";
    std::string too_large = good;
    too_large.replace(too_large.find(" 8186,"), 6, " 32768,");  // the data line of sample 5
    std::string lf_only;  // a saved file whose CR were dropped by a copy
    for (char c : good)
        if (c != '\r') lf_only += c;
    std::string long_line = good;  // sample 2's data line made 5000 bytes long
    long_line.insert(long_line.find(" 8189,"), std::string(5000, ' '));

    const struct {
        const char* name;
        std::string bytes;
        ReadError error;
        int line;
    } cases[] = {
        {"data_section_100_lines", testing::ResultsFileBytes(0x31, 100), ReadError::ShortData, 113},
        {"settings_file", head, ReadError::NoData, 12},
        {"empty_file", "", ReadError::NoData, 0},
        {"lf_line_ends", "[Data]\n 1,2,3\n", ReadError::NoData, 1},
        {"waveform_file", waveform, ReadError::TooFewColumns, 14},
        {"value_32768_at_sample_5", too_large, ReadError::OutOfRange, 19},
        {"heading_as_last_line", "[Channelin]\r\n 1\r\n", ReadError::MissingValueLine, 2},
        {"lf_line_ends_whole_file", lf_only, ReadError::LfLineEnds, 1},
        {"data_line_over_4096_bytes", long_line, ReadError::LineTooLong, 16},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File(c.name);
        testing::WriteBytes(path, c.bytes);
        const ResultsRead read = ReadResultsFile(path);
        EXPECT_EQ(read.result.error, c.error) << c.name;
        EXPECT_EQ(read.result.line, c.line) << c.name;
        // No failure leaves partly filled columns behind.
        EXPECT_TRUE(read.results.output.empty()) << c.name;
    }
}

// Builds a failed result. value and system_error stay empty and 0 for kinds that have neither.
ReadResult Failure(ReadError error, int line, std::string value = {}, int system_error = 0) {
    ReadResult read;
    read.error = error;
    read.line = line;
    read.value = std::move(value);
    read.system_error = system_error;
    return read;
}

TEST(ResultsFileTest, TheDetailNamesTheLineAndTheCause) {
    // What kelm and the windows print below the message.
    const struct {
        ReadResult read;
        const char* detail;
    } cases[] = {
        {Failure(ReadError::LfLineEnds, 1),
         "line 1: the lines end in LF alone; a section file's lines end in CR LF"},
        {Failure(ReadError::LineTooLong, 16), "line 16: the line is longer than 4096 bytes"},
        {Failure(ReadError::OutOfRange, 19, " 32768"),
         "line 19: \" 32768\": the value does not fit in -32768 to 32767"},
        {Failure(ReadError::ShortData, 113), "line 113: fewer than 8192 data lines"},
        {Failure(ReadError::Open, 0, "", ENOENT), "No such file or directory"},
        {Failure(ReadError::FileTooLarge, 0), "the file is larger than 16 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDetail(c.read), c.detail);
}

TEST(ResultsFileTest, WhatCannotBeOpened) {
    testing::TempFolder folder;
    // A missing file, a folder and an empty path all fail as Open.
    for (const std::string& path : {folder.File("missing.csv"), folder.path(), std::string()}) {
        EXPECT_EQ(ReadResultsFile(path).result.error, ReadError::Open) << path;
    }
}

}  // namespace
}  // namespace kelm
