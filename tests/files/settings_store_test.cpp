/*
 * Tests where the settings file lives, what ReadSettingsFile makes of various contents, and how
 * WriteSettingsFile behaves on success and on failure. Reads start from kBefore, so any field a
 * file does not set keeps a value that no case writes. Writes use a fixed clock, and the failure
 * cases check that the old file and the folder's names are unchanged.
 */
#include "files/settings_store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/sample_buffers.h"
#include "file_size_limit.h"
#include "support/home_variable.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// Gives the Created line "Created:02-03-2001 04:05:06 ", checked below.
const Clock kFixedClock = [] { return CreationTime{2001, 2, 3, 4, 5, 6}; };

// Values no case writes, so a field that keeps its value shows.
constexpr AcquisitionSettings kBefore{-11, -12, -13, -14, -15, -16};

using testing::HomeVariable;

// A HOME value is used as it stands, blank included, with "/.kelm/KELM.ini" appended. The second
// case expects the home from the password database instead.
TEST(SettingsFilePathTest, HomeFromTheEnvironmentOrThePasswordDatabase) {
    {
        const HomeVariable home("/tmp/some home");
        EXPECT_EQ(SettingsFilePath(), "/tmp/some home/.kelm/KELM.ini");
    }
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const HomeVariable home(nullptr);
    EXPECT_EQ(SettingsFilePath(), std::string(entry->pw_dir) + "/.kelm/KELM.ini");
}

// Writes a full results file with settings {33, 2, 1, 9, 0, 1} and three constant rows, and
// returns its bytes. The folder is removed on return.
std::string ResultsFileBytes() {
    testing::TempFolder folder;
    const std::vector<int16_t> row(kTransferSamples, 5);
    const std::span<const int16_t> columns[] = {row, row, row};
    WriteSectionFile(folder.File("r.csv"), {33, 2, 1, 9, 0, 1}, columns, kFixedClock);
    return testing::ReadBytes(folder.File("r.csv"));
}

// A partial file sets only its own fields. Fields set before a failure keep their new value, as
// LoopCount 5 does when a heading is the last line. [MemoryBlock] takes the next two lines even
// when the second is "[Channelin]", which reads as 0, so the lines after it set nothing. 32768 is
// out of range and fails. Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A
// results file reads as settings, with its [Data] rows ignored.
TEST(ReadSettingsFileTest, SettingsFilesAndTheRecordTheyGive) {
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: no file at the path
        AcquisitionSettings after;
        bool fails;
    } cases[] = {
        {"full settings file",
         "Kelm Output file \r\nCreated:06-23-1999 15:26:10 \r\n[SampleRate]\r\n 49\r\n"
         "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 7\r\n[Channelin]\r\n 1\r\n 1\r\n",
         {49, 1, 0, 7, 1, 1},
         false},
        {"no file", std::nullopt, kBefore, true},
        {"only a loop count", "[LoopCount]\r\n 5\r\n", {-11, 5, -13, -14, -15, -16}, false},
        {"heading as the last line",
         "[LoopCount]\r\n 5\r\n[Channelin]",
         {-11, 5, -13, -14, -15, -16},
         true},
        {"heading consumed as the second block value",
         "[MemoryBlock]\r\n 2\r\n[Channelin]\r\n 1\r\n 0\r\n",
         {-11, -12, 2, 0, -15, -16},
         false},
        {"32768",
         "[SampleRate]\r\n 49\r\n[LoopCount]\r\n 32768\r\n",
         {49, -12, -13, -14, -15, -16},
         true},
        {"halves to even",
         "[MemoryBlock]\r\n2.5\r\n3.5\r\n[LoopCount]\r\n-2.5\r\n",
         {-11, -2, 2, 4, -15, -16},
         false},
        {"results file used as settings", ResultsFileBytes(), {33, 2, 1, 9, 0, 1}, false},
    };
    for (const auto& c : cases) {
        testing::TempFolder folder;
        const std::string path = folder.File("KELM.ini");
        // With no bytes no file is made, which is the "no file" case.
        if (c.bytes) testing::WriteBytes(path, *c.bytes);
        const SettingsRead read = ReadSettingsFile(path, kBefore);
        EXPECT_EQ(read.settings, c.after) << c.name;
        EXPECT_EQ(read.result.ok(), !c.fails) << c.name;
    }
}

// The second record replaces the first at the same path. The 49 bytes are the title line (17 + CR
// LF) and the Created line (28 + CR LF).
TEST(WriteSettingsFileTest, WriteThenReadGivesTheSameSixFields) {
    testing::TempFolder folder;
    const std::string path = folder.File("KELM.ini");
    for (const AcquisitionSettings& saved : {AcquisitionSettings{49, 1, 0, 7, 1, 1},
                                             AcquisitionSettings{-32768, 32767, -1, 0, 2, -2}}) {
        ASSERT_TRUE(WriteSettingsFile(path, saved, kFixedClock).ok());
        const SettingsRead read = ReadSettingsFile(path, kBefore);
        EXPECT_TRUE(read.result.ok());
        EXPECT_EQ(read.settings, saved);
    }
    EXPECT_EQ(testing::ReadBytes(path).substr(0, 49),
              "Kelm Output file \r\nCreated:02-03-2001 04:05:06 \r\n");
}

// A missing folder and a read-only file fail at Open. A 40-byte limit stops the write inside the
// header, which is 49 bytes, so it fails at Write. In each case the old bytes must remain.
TEST(WriteSettingsFileTest, FailuresGiveTheReasonAndKeepTheOldFile) {
    testing::TempFolder folder;
    const std::string old_bytes = "[LoopCount]\r\n 3\r\n";
    const std::string read_only = folder.File("read_only.ini");
    testing::WriteBytes(read_only, old_bytes);
    ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
    const std::string good = folder.File("KELM.ini");
    testing::WriteBytes(good, old_bytes);

    const struct {
        const char* name;
        std::string path;
        std::optional<rlim_t> size_limit;
        WriteError error;
    } cases[] = {
        {"missing folder", folder.File("no_such_folder/KELM.ini"), std::nullopt, WriteError::Open},
        {"read-only file", read_only, std::nullopt, WriteError::Open},
        {"disk full half way", good, 40, WriteError::Write},
    };
    for (const auto& c : cases) {
        WriteResult saved;
        {
            // The limit is applied only in the disk-full case, and it ends with the block before
            // the files are read back.
            std::optional<testing::FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(*c.size_limit);
            saved = WriteSettingsFile(c.path, {1, 2, 3, 4, 5, 6}, kFixedClock);
        }
        EXPECT_EQ(saved.error, c.error) << c.name;
        // A read-only file is refused by the writer itself, also for root: no errno then.
        if (c.path != read_only) {
            EXPECT_NE(saved.system_error, 0) << c.name;
        }
    }
    EXPECT_EQ(testing::ReadBytes(read_only), old_bytes);
    EXPECT_EQ(testing::ReadBytes(good), old_bytes);
    EXPECT_EQ(folder.Names().size(), 2u);  // no temporary file left behind
}

}  // namespace
}  // namespace kelm
