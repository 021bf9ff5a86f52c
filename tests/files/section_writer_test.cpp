/*
 * Checks the exact bytes the section writer puts on disk and the all-or-nothing behaviour of
 * AtomicTextFile beneath it. CreationLine formats the time stamp, and a fixed clock makes it the
 * second line of every file, so whole files can be compared with expected text. WriteSectionFile
 * writes the settings as headed sections and then, when columns are given, a [Data] section of
 * comma-joined rows. The written sections are read back through ReadSections, and the bytes must
 * not change with the locale. AtomicTextFile must leave the target untouched until Commit, report
 * why an open failed, keep modes and symlinks, and leave no extra name in the folder.
 */
#include "files/section_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sample_buffers.h"
#include "decimal_comma_locale.h"
#include "file_size_limit.h"
#include "files/atomic_text_file.h"
#include "files/section_reader.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// Every file written with this clock has "Created:06-23-1999 15:26:10 " as its second line.
const Clock kFixedClock = [] { return CreationTime{1999, 6, 23, 15, 26, 10}; };

// Returns the lines without their CR LF separators: "a\r\nb\r\n" gives {"a", "b"}. Bytes after the
// last CR LF are not returned but fail the test, so "a\r\nb" gives {"a"} and a failure. An empty
// string gives no lines and passes.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each search starts two bytes past the last CR LF found, so a lone LF stays inside its line.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "bytes after the last CR LF";
    return lines;
}

TEST(CreationLineTest, MonthDayYearAndTwentyFourHourTimeWithATrailingBlank) {
    EXPECT_EQ(CreationLine({1999, 6, 23, 15, 26, 10}), "Created:06-23-1999 15:26:10 ");
    // 28 = 8 for "Created:" + 10 for the date + 1 blank + 8 for the time + 1 trailing blank.
    EXPECT_EQ(CreationLine({1999, 6, 23, 15, 26, 10}).size(), 28u);
    EXPECT_EQ(CreationLine({2024, 12, 1, 0, 0, 0}), "Created:12-01-2024 00:00:00 ");
    EXPECT_EQ(CreationLine({2000, 1, 31, 23, 59, 59}), "Created:01-31-2000 23:59:59 ");
}

// The real clock's value is unknown, so only the ranges of the fields are checked.
TEST(CreationLineTest, LocalClockGivesAPlausibleTime) {
    const CreationTime now = LocalClockNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23 && now.minute >= 0 && now.minute <= 59);
}

// The six fields map in order to SampleRate, LoopCount, the two MemoryBlock values and the two
// Channelin values. The title and Created lines are followed by each heading with its values. With
// no columns there is no [Data] section, so the file ends after the second Channelin value.
TEST(WriteSectionFileTest, SettingsFileIsTwelveExactLines) {
    testing::TempFolder folder;
    const std::string path = folder.File("KELM.ini");
    ASSERT_EQ(WriteSectionFile(path, {49, 1, 0, 7, 1, 1}, {}, kFixedClock), WriteError::None);
    EXPECT_EQ(testing::ReadBytes(path),
              "Kelm Output file \r\nCreated:06-23-1999 15:26:10 \r\n[SampleRate]\r\n 49\r\n"
              "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 7\r\n[Channelin]\r\n 1\r\n 1\r\n");
}

// Fills three rows of kTransferSamples each, with values that differ per row and per index. Row a
// rises by 8 from -32768, row b counts down from 0, and row c rises by 4. At index 8191 these give
// 32760, -8191 and 32764, all within int16_t.
struct ThreeRows {
    std::vector<int16_t> a, b, c;
    ThreeRows() : a(kTransferSamples), b(kTransferSamples), c(kTransferSamples) {
        for (int i = 0; i < kTransferSamples; ++i) {
            a[i] = static_cast<int16_t>(i * 8 - 32768);
            b[i] = static_cast<int16_t>(-i);
            c[i] = static_cast<int16_t>(i * 4);
        }
        // Index 5 mixes signs and widths. The expected line " 120,-8, 8191" shows a blank in front
        // of non-negative values only, with no padding to a common width.
        a[5] = 120, b[5] = -8, c[5] = 8191;
    }
};

TEST(WriteSectionFileTest, ResultsFileJoinsTheRowsWithCommas) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    const ThreeRows rows;
    const std::span<const int16_t> columns[] = {rows.a, rows.b, rows.c};
    ASSERT_EQ(WriteSectionFile(path, {}, columns, kFixedClock), WriteError::None);

    const std::vector<std::string> lines = SplitCrLf(testing::ReadBytes(path));
    ASSERT_EQ(lines.size(), 13u + kTransferSamples);
    EXPECT_EQ(lines[3], " 0");
    EXPECT_EQ(lines[12], "[Data]");
    // The separator is a bare comma: the blanks in "-32768, 0, 0" belong to the non-negative
    // values.
    EXPECT_EQ(lines[13], "-32768, 0, 0");
    EXPECT_EQ(lines[13 + 5], " 120,-8, 8191");
    EXPECT_EQ(lines[13 + 8191], " 32760,-8191, 32764");
}

TEST(WriteSectionFileTest, WaveformFileHasOneColumn) {
    testing::TempFolder folder;
    const std::string path = folder.File("input.csv");
    const ThreeRows rows;
    const std::span<const int16_t> columns[] = {rows.b};
    ASSERT_EQ(WriteSectionFile(path, {51, 0, 0, 0, 0, 0}, columns, kFixedClock), WriteError::None);
    const std::vector<std::string> lines = SplitCrLf(testing::ReadBytes(path));
    ASSERT_EQ(lines.size(), 13u + kTransferSamples);
    EXPECT_EQ(lines[14], "-1");
    EXPECT_EQ(lines.back(), "-8191");
}

// Each case rewrites the same path, so replacing an existing file is also covered. Every
// HeadingRule names a heading and the fields filled, in order, from the lines that follow it.
TEST(WriteSectionFileTest, SixFieldsRoundTripForExtremeValues) {
    const AcquisitionSettings cases[] = {
        {-32768, -32768, -32768, -32768, -32768, -32768},
        {32767, 32767, 32767, 32767, 32767, 32767},
        {0, -1, 1, -32768, 32767, 0},
        {51, 127, 0, 127, 1, 1},
    };
    testing::TempFolder folder;
    for (const AcquisitionSettings& written : cases) {
        const std::string path = folder.File("round.ini");
        ASSERT_EQ(WriteSectionFile(path, written, {}, kFixedClock), WriteError::None);
        // These starting values differ from every field of the first three cases, so a field the
        // reader skips shows as a mismatch.
        AcquisitionSettings read{1, 2, 3, 4, 5, 6};
        const HeadingRule rules[] = {
            {"[SampleRate]", {&read.SampleRateCode}},
            {"[LoopCount]", {&read.LoopCount}},
            {"[MemoryBlock]", {&read.MemoryBlockStart, &read.MemoryBlockEnd}},
            {"[Channelin]", {&read.ChannelInA, &read.ChannelInB}},
        };
        EXPECT_EQ(ReadSections(path, rules).error, ReadError::None);
        EXPECT_EQ(read, written);
    }
}

// The first write runs in the usual locale and the second in one with a decimal comma. Equal bytes
// show that the process locale does not reach the writer's number text. The block confines the
// locale to the second write.
TEST(WriteSectionFileTest, DecimalCommaLocaleWritesTheSameBytes) {
    testing::TempFolder folder;
    const ThreeRows rows;
    const std::span<const int16_t> columns[] = {rows.a, rows.b, rows.c};
    const AcquisitionSettings settings{49, 1234, -5, 32767, 1, 0};
    ASSERT_EQ(WriteSectionFile(folder.File("c.csv"), settings, columns, kFixedClock),
              WriteError::None);
    {
        const auto locale = testing::DecimalCommaLocale::TryEnter();
        if (!locale) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
        ASSERT_EQ(WriteSectionFile(folder.File("de.csv"), settings, columns, kFixedClock),
                  WriteError::None);
    }
    EXPECT_EQ(testing::ReadBytes(folder.File("de.csv")), testing::ReadBytes(folder.File("c.csv")));
}

TEST(WriteSectionFileTest, ShortOrMissingRowsWriteNothing) {
    testing::TempFolder folder;
    const std::string path = folder.File("old.csv");
    testing::WriteBytes(path, "old contents\r\n");
    const std::vector<int16_t> short_row(kTransferSamples - 1);
    const std::span<const int16_t> columns[] = {short_row};
    EXPECT_EQ(WriteSectionFile(path, {}, columns, kFixedClock), WriteError::Write);
    EXPECT_EQ(testing::ReadBytes(path), "old contents\r\n");

    AtomicTextFile file;
    ASSERT_TRUE(file.Open(folder.File("new.csv")));
    EXPECT_EQ(WriteDataSection(file, {}), WriteError::Write);
    file.Abandon();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.csv"});
}

// Each case must fail in Open with the system's text, or with "not a regular file" for the socket.
// WriteLine and Commit must fail afterwards, and the first reason must survive them. The read-only
// file keeps its bytes, and only the two files made here remain.
TEST(AtomicTextFileTest, OpenFailsWhereNothingMayBeWrittenAndSaysWhy) {
    testing::TempFolder folder;
    const std::string read_only = folder.File("read_only.ini");
    testing::WriteBytes(read_only, "keep\r\n");
    ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
    // Binding creates a socket file in the folder. The descriptor stays open through the loop and
    // is closed after it.
    const int socket = testing::BoundSocket(folder.File("socket"));
    ASSERT_GE(socket, 0);
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing folder", folder.File("no_such_folder/KELM.ini"), "No such file or directory"},
        {"target is a folder", folder.path(), "Is a directory"},
        {"read-only target", read_only, "Permission denied"},
        {"socket target", folder.File("socket"), "not a regular file"},
        {"empty name", "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        AtomicTextFile file;
        EXPECT_FALSE(file.Open(c.path)) << c.name;
        EXPECT_NE(file.FailureReason().find(c.reason), std::string::npos)
            << c.name << ": " << file.FailureReason();
        EXPECT_FALSE(file.WriteLine("x")) << c.name;
        EXPECT_FALSE(file.Commit()) << c.name;
        EXPECT_NE(file.FailureReason().find(c.reason), std::string::npos)
            << c.name << ", after Commit: " << file.FailureReason();
    }
    close(socket);
    EXPECT_EQ(testing::ReadBytes(read_only), "keep\r\n");
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    // directory_iterator gives no fixed order, so the names are sorted before comparing.
    EXPECT_EQ(names, (std::vector<std::string>{"read_only.ini", "socket"}));
}

// An AtomicTextFile destroyed without Commit must leave the old bytes and no second name.
// WriteLine adds CR LF, so WriteLine("") writes an empty line, and once committed the file accepts
// no more writes.
TEST(AtomicTextFileTest, TargetChangesOnlyOnCommit) {
    testing::TempFolder folder;
    const std::string path = folder.File("a.txt");
    testing::WriteBytes(path, "old\r\n");
    {
        AtomicTextFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.WriteLine("new"));
        EXPECT_EQ(testing::ReadBytes(path), "old\r\n");
        // The new contents have no name before Commit: a kill now would leave nothing behind.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});
    }
    EXPECT_EQ(testing::ReadBytes(path), "old\r\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});

    AtomicTextFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.WriteLine("new"));
    ASSERT_TRUE(file.WriteLine(""));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(testing::ReadBytes(path), "new\r\n\r\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(file.WriteLine("after commit"));
}

TEST(AtomicTextFileTest, WriteKeepsBytesExactlyAcrossFlushes) {
    testing::TempFolder folder;
    const std::string path = folder.File("archive.bin");
    // NUL, a lone LF and more than one flush worth of bytes: none of it may change on the way.
    std::string big(200 * 1024, '\0');
    // Multiplying by 7, which shares no factor with 256, runs through every byte value, NUL, CR
    // and LF among them, in each 256 bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    AtomicTextFile file;
    ASSERT_TRUE(file.Open(path));
    // The explicit length 4 keeps the embedded NUL, which a plain C-string argument would end at.
    ASSERT_TRUE(file.Write(std::string_view("a\0b\n", 4)));
    ASSERT_TRUE(file.WriteLine("line"));
    ASSERT_TRUE(file.Write(big));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(testing::ReadBytes(path), std::string("a\0b\n", 4) + "line\r\n" + big);
    EXPECT_FALSE(file.Write("after commit"));
}

// Replacing private.ini must keep its 0640. The new file gets 0666 with the umask bits cleared:
// 0666 & ~027 = 0640. Writing through the symlink must change the file it points to, and the link
// must stay a link.
TEST(AtomicTextFileTest, ModeOfTheOldFileOrOfTheUmaskAndLinksStayLinks) {
    testing::TempFolder folder;
    const std::string old_file = folder.File("private.ini");
    testing::WriteBytes(old_file, "old\r\n");
    ASSERT_EQ(chmod(old_file.c_str(), 0640), 0);
    // The umask is set before the loop so the new file is created under it, and it is restored
    // after.
    const mode_t previous_mask = umask(027);
    const std::string new_file = folder.File("new.ini");
    for (const std::string& path : {old_file, new_file}) {
        AtomicTextFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.WriteLine("x"));
        ASSERT_TRUE(file.Commit());
    }
    umask(previous_mask);
    struct stat info {};
    ASSERT_EQ(stat(old_file.c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(new_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~027u);

    const std::string link = folder.File("link.ini");
    ASSERT_EQ(symlink(old_file.c_str(), link.c_str()), 0);
    AtomicTextFile file;
    ASSERT_TRUE(file.Open(link));
    ASSERT_TRUE(file.WriteLine("through the link"));
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::ReadBytes(old_file), "through the link\r\n");
}

// The size limit makes a write fail part way through the results file. The old bytes and the
// single name must remain, and the limit ends with the block before the file is read back.
TEST(WriteSectionFileTest, WriteFailureHalfWayLeavesTheOldFileByteForByte) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    const std::string old_bytes = "Kelm Output file \r\nprevious results\r\n";
    testing::WriteBytes(path, old_bytes);
    const ThreeRows rows;
    const std::span<const int16_t> columns[] = {rows.a, rows.b, rows.c};
    WriteError error;
    {
        const testing::FileSizeLimit limit(16 * 1024);  // the results file is about 150 KB
        error = WriteSectionFile(path, {}, columns, kFixedClock);
    }
    EXPECT_EQ(error, WriteError::Write);
    EXPECT_EQ(testing::ReadBytes(path), old_bytes);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"default.csv"});
}

}  // namespace
}  // namespace kelm
