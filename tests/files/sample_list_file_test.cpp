/*
 * Checks ReadSampleListFile, which reads a count line and then up to that many 16-bit values, one
 * per line, with CR LF, LF or lone CR line ends. The cases cover how a line reads as a number and
 * where reading stops. They also cover what the result holds on failure: the values read before
 * the fault, the line number and the raw value text.
 */
#include "files/sample_list_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/line_reader.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// Writes a count line, then one value per line, every line ending in CR LF.
std::string List(const std::vector<int>& values) {
    std::string text = std::to_string(values.size()) + "\r\n";
    for (int v : values) text += std::to_string(v) + "\r\n";
    return text;
}

TEST(SampleListFileTest, ReadsTheCountThenThatManyValues) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int16_t> samples;
        ReadError error;
        int line;
        std::string value;
    } cases[] = {
        {"four lines", "3\r\n100\r\n-5\r\n0\r\n", {100, -5, 0}, ReadError::None, 0, ""},
        {"lines read as numbers, rest unread",
         " 2 \r\n 1 2abc\r\n-3,4\r\n99\r",
         {12, -3},
         ReadError::None,
         0,
         ""},
        {"last line without a line end", "1\r\n-8", {-8}, ReadError::None, 0, ""},
        {"LF line ends", "3\n100\n-5\n0\n", {100, -5, 0}, ReadError::None, 0, ""},
        {"mixed line ends", "3\r\n1\n2\r3\n", {1, 2, 3}, ReadError::None, 0, ""},
        {"LF, a value beyond 16 bits", "2\n1\n1e6\n", {1}, ReadError::OutOfRange, 3, "1e6"},
        // Any 16-bit value is a sample; which of them a reader has room for is its own affair.
        {"the ends of 16 bits",
         "2\r\n22768\r\n-32768\r\n",
         {22768, -32768},
         ReadError::None,
         0,
         ""},
        {"section file",
         "Kelm Output file \r\nCreated:06-23-1999 15:26:10 \r\n[SampleRate]\r\n 49\r\n",
         {},
         ReadError::None,
         0,
         ""},
        {"count 0", "0\r\n5\r\n", {}, ReadError::None, 0, ""},
        {"negative count", "-3\r\n5\r\n", {}, ReadError::None, 0, ""},
        {"empty file", "", {}, ReadError::MissingValueLine, 1, ""},
        {"count 10 with 4 lines",
         "10\r\n1\r\n2\r\n3\r\n4\r\n",
         {1, 2, 3, 4},
         ReadError::MissingValueLine,
         6,
         ""},
        {"value beyond 16 bits",
         "3\r\n1\r\n 1e6 \r\n5\r\n",
         {1},
         ReadError::OutOfRange,
         3,
         " 1e6 "},
        {"count beyond 16 bits", "40000\r\n1\r\n", {}, ReadError::OutOfRange, 1, "40000"},
        {"long value line kept short",
         "1\r\n" + std::string(100, '9') + "\r\n",
         {},
         ReadError::OutOfRange,
         2,
         std::string(64, '9')},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteBytes(folder.File("list.txt"), c.bytes);
        const SampleListRead read = ReadSampleListFile(folder.File("list.txt"));
        // Values read before a failure are kept, for example {1} for the count-3 list whose second
        // value is 1e6.
        EXPECT_EQ(read.samples, c.samples);
        EXPECT_EQ(read.result.error, c.error);
        EXPECT_EQ(read.result.line, c.line);
        // The raw text of the failing line, blanks included, cut to its first 64 characters when
        // longer.
        EXPECT_EQ(read.result.value, c.value);
        // None of these cases is a system failure, so no errno is recorded.
        EXPECT_EQ(read.result.system_error, 0);
    }
}

TEST(SampleListFileTest, ReadsPastTheDisplaysPositionsUpToTheCount) {
    testing::TempFolder folder;
    // Count 8194, then one extra line after the values; that extra 4 must stay unread.
    testing::WriteBytes(folder.File("list.txt"), List(std::vector<int>(8194, 3)) + "4\r\n");
    const SampleListRead read = ReadSampleListFile(folder.File("list.txt"));
    EXPECT_TRUE(read.result.ok());
    EXPECT_EQ(read.samples, std::vector<int16_t>(8194, 3));
}

TEST(SampleListFileTest, AListWithLfLineEndsReadsAsWithCrLf) {
    // Longer than a line may be, and than the reader's buffer, were it one line.
    std::string text = "20000\n";
    // Values run from -500 to 499 in each block of 1000, so sample 0 is -500 and sample 19999 is
    // 999 - 500 = 499.
    for (int i = 0; i < 20000; ++i) text += std::to_string(i % 1000 - 500) + "\n";
    testing::TempFolder folder;
    testing::WriteBytes(folder.File("list.txt"), text);
    const SampleListRead read = ReadSampleListFile(folder.File("list.txt"));
    ASSERT_TRUE(read.result.ok()) << ReadDetail(read.result);
    ASSERT_EQ(read.samples.size(), 20000u);
    EXPECT_EQ(read.samples[0], -500);
    EXPECT_EQ(read.samples[19999], 499);
}

TEST(SampleListFileTest, SystemFailuresCarryTheirLineAndErrno) {
    testing::TempFolder folder;
    const SampleListRead missing = ReadSampleListFile(folder.File("missing.txt"));
    EXPECT_EQ(missing.result.error, ReadError::Open);
    EXPECT_EQ(missing.result.line, 0);
    EXPECT_EQ(missing.result.system_error, ENOENT);

    // A line over the line reader's bound fails the read there, in bounded memory.
    testing::WriteBytes(folder.File("long.txt"),
                        "3\r\n7\r\n" + std::string(LineReader::kMaxLineLength + 1, ' ') + "\r\n");
    const SampleListRead long_line = ReadSampleListFile(folder.File("long.txt"));
    EXPECT_EQ(long_line.result.error, ReadError::LineTooLong);
    EXPECT_EQ(long_line.result.line, 3);
    EXPECT_EQ(long_line.samples, std::vector<int16_t>{7});
}

}  // namespace
}  // namespace kelm
