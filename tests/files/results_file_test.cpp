#include "files/results_file.h"

#include <gtest/gtest.h>

#include <string>

#include "results_fixture.h"
#include "temp_folder.h"

namespace kelm {
namespace {

TEST(ResultsFileTest, ReadsTheHeadAndTheThreeColumnsOfASavedFile) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    testing::WriteBytes(path, testing::ResultsFileBytes(0x31));

    const ResultsRead read = ReadResultsFile(path);
    ASSERT_EQ(read.error, ResultsReadError::None);
    EXPECT_EQ(read.line, 0);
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
    for (int i = 0; i < 8192; ++i) bytes += " 1 ,-2, 3,4\r\n";
    bytes += "a note\r\n[SampleRate]\r\n 4 9\r\n";
    testing::TempFolder folder;
    testing::WriteBytes(folder.File("r.csv"), bytes);

    const ResultsRead read = ReadResultsFile(folder.File("r.csv"));
    ASSERT_EQ(read.error, ResultsReadError::None);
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

    const struct {
        const char* name;
        std::string bytes;
        ResultsReadError error;
        int line;
    } cases[] = {
        {"data_section_100_lines", testing::ResultsFileBytes(0x31, 100),
         ResultsReadError::ShortData, 113},
        {"settings_file", head, ResultsReadError::NoData, 12},
        {"empty_file", "", ResultsReadError::NoData, 0},
        {"lf_line_ends", "[Data]\n 1,2,3\n", ResultsReadError::NoData, 1},
        {"waveform_file", waveform, ResultsReadError::NotThreeColumns, 14},
        {"value_32768_at_sample_5", too_large, ResultsReadError::OutOfRange, 19},
        {"heading_as_last_line", "[Channelin]\r\n 1\r\n", ResultsReadError::MissingValueLine, 2},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File(c.name);
        testing::WriteBytes(path, c.bytes);
        const ResultsRead read = ReadResultsFile(path);
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_EQ(read.line, c.line) << c.name;
        EXPECT_TRUE(read.results.output.empty()) << c.name;
    }
}

TEST(ResultsFileTest, WhatCannotBeOpened) {
    testing::TempFolder folder;
    for (const std::string& path : {folder.File("missing.csv"), folder.path(), std::string()}) {
        EXPECT_EQ(ReadResultsFile(path).error, ResultsReadError::Open) << path;
    }
}

}  // namespace
}  // namespace kelm
