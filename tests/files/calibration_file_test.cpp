/*
 * Writes the three kinds of calibration file (thru, inputs, output) and reads them back. Each
 * Write function returns an empty string on success and a reason otherwise. Each Read function
 * returns a CalibrationRead that holds either the calibration, a missing flag or a reason text.
 * The tests check that doubles come back bit for bit, that the default paths are built from HOME
 * and the rate text, and that each kind of damage in a thru file is named, with its line where
 * there is one. They also check that an absent file is told apart from an unusable one and that a
 * failed write keeps the old file.
 */
#include "files/calibration_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/temp_folder.h"

namespace kelm {
namespace {

using testing::TempFolder;

// Each call builds a fresh copy, so tests compare what they read back against a second call rather
// than against a stored object.
ThruCalibration SmallThru() {
    ThruCalibration c;
    c.rate_hz = 10240;
    c.made = "2026-12-14 05:20:11";
    c.averages = 4;
    // The frequencies rise from above 0, as the reader demands; the "falling frequencies" case
    // below is refused for breaking this.
    c.frequency_hz = {1.25, 2.5, 4607.5};
    // Values that need all 17 digits to come back exactly.
    c.response = {
        {0.95995769576773005, -7.3069871586956364e-05}, {0.1 + 0.2, -1.0 / 3.0}, {-0.5, 1e-300}};
    return c;
}

TEST(CalibrationFile, ThruWrittenInTheFolderReadsBackExactly) {
    TempFolder folder;
    // The calibration folder does not exist yet: the writer makes it.
    const std::string path = folder.File("cal/thru-10.24kHz.txt");
    ASSERT_EQ(WriteThruCalibration(path, SmallThru()), "");
    const CalibrationRead<ThruCalibration> read = ReadThruCalibration(path);
    ASSERT_TRUE(read.calibration) << read.reason;
    EXPECT_EQ(read.calibration->rate_hz, 10240);
    EXPECT_EQ(read.calibration->made, "2026-12-14 05:20:11");
    EXPECT_EQ(read.calibration->averages, 4);
    EXPECT_EQ(read.calibration->frequency_hz, SmallThru().frequency_hz);
    EXPECT_EQ(read.calibration->response, SmallThru().response);
    // Lines end in a bare newline: the written file holds no carriage return at all.
    EXPECT_EQ(testing::ReadBytes(path).find('\r'), std::string::npos);
    // Only the folder the writer made is left at the top, with nothing else beside it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"cal"});
}

TEST(CalibrationFile, PathsFollowHomeAndTheRateText) {
    const char* home = std::getenv("HOME");
    // An unset HOME is later restored as an empty string rather than removed again.
    const std::string kept = home != nullptr ? home : "";
    setenv("HOME", "/home/lab", 1);
    // The rate text is put into the name as given, so "10.24" and "2048" appear with exactly those
    // characters.
    EXPECT_EQ(ThruCalibrationPath("10.24"), "/home/lab/.kelm/calibration/thru-10.24kHz.txt");
    EXPECT_EQ(InputsCalibrationPath("2048"), "/home/lab/.kelm/calibration/inputs-2048kHz.txt");
    EXPECT_EQ(OutputCalibrationPath(), "/home/lab/.kelm/calibration/output.txt");
    setenv("HOME", kept.c_str(), 1);
}

TEST(CalibrationFile, DamagedThruFilesAreRefusedWithTheirReason) {
    const std::string head =
        "format = kelm-calibration 1\nkind = thru\nrate_hz = 10240\nmade = x\naverages = 1\n";
    struct Case {
        std::string name;
        std::string text;
        std::string reason;
    };
    // In "a decimal comma", "1,0,5,0" splits into four fields instead of frequency, real and
    // imaginary, so it is refused on its shape rather than as a bad number.
    const Case cases[] = {
        {"empty", "", "no format"},
        {"cut short", head + "points = 3\n1,1,0\n2,1,0\n", "points says 3 but the file holds 2"},
        {"no points key", head + "1,1,0\n", "no points"},
        {"unknown key", head + "points = 1\ncolour = red\n1,1,0\n", "line 7: unknown key 'colour'"},
        {"key twice", head + "points = 1\npoints = 1\n1,1,0\n", "line 7: points is given twice"},
        {"key among the points", head + "1,1,0\npoints = 1\n", "line 7: a key after the points"},
        {"a bad number", head + "points = 1\n1,1,O\n", "line 7: not a row of numbers: '1,1,O'"},
        {"a decimal comma", head + "points = 1\n1,0,5,0\n",
         "line 7: a point is frequency_hz,real,imaginary"},
        {"falling frequencies", head + "points = 2\n2,1,0\n1,1,0\n",
         "line 8: frequencies must rise from above 0"},
        {"a zero response", head + "points = 1\n1,0,0\n",
         "line 7: a response of 0 cannot be divided by"},
        {"another format",
         "format = kelm-calibration 2\nkind = thru\nrate_hz = 1\nmade = x\n"
         "averages = 1\npoints = 1\n1,1,0\n",
         "format is not kelm-calibration 1"},
        {"another kind",
         "format = kelm-calibration 1\nkind = inputs\nrate_hz = 1\nmade = x\n"
         "averages = 1\npoints = 1\n1,1,0\n",
         "kind is not thru"},
        {"a rate of 0",
         "format = kelm-calibration 1\nkind = thru\nrate_hz = 0\nmade = x\n"
         "averages = 1\npoints = 1\n1,1,0\n",
         "rate_hz is not a positive number"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        // Every case overwrites the same file, so each read sees only its own case's text.
        testing::WriteBytes(folder.File("thru.txt"), c.text);
        const CalibrationRead<ThruCalibration> read = ReadThruCalibration(folder.File("thru.txt"));
        EXPECT_FALSE(read.calibration) << c.name;
        // The file exists in every case, so damage never counts as missing.
        EXPECT_FALSE(read.missing) << c.name;
        EXPECT_EQ(read.reason, c.reason) << c.name;
    }
}

TEST(CalibrationFile, MissingIsToldApartFromUnreadable) {
    TempFolder folder;
    // A path with nothing at it is the only case here that sets missing, and its reason stays
    // empty.
    const CalibrationRead<ThruCalibration> missing = ReadThruCalibration(folder.File("none.txt"));
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.reason, "");

    std::filesystem::create_directory(folder.File("folder.txt"));
    const CalibrationRead<ThruCalibration> folder_read =
        ReadThruCalibration(folder.File("folder.txt"));
    EXPECT_FALSE(folder_read.missing);
    // A folder at the path is something that cannot be used, not something missing.
    EXPECT_EQ(folder_read.reason, "not a regular file");

    // A link whose file is gone is a damaged calibration, not a missing one.
    std::filesystem::create_symlink(folder.File("gone.txt"), folder.File("dangling.txt"));
    const CalibrationRead<ThruCalibration> dangling =
        ReadThruCalibration(folder.File("dangling.txt"));
    EXPECT_FALSE(dangling.missing);
    EXPECT_NE(dangling.reason, "");
}

TEST(CalibrationFile, InputsAndOutputReadBackAndRefuseWhatTheyCannotUse) {
    TempFolder folder;
    const InputsCalibration inputs{.rate_hz = 10240,
                                   .made = "today",
                                   .a_gain = 0.00061,
                                   .a_offset = -0.0123,
                                   .b_gain = 0.00062,
                                   .b_offset = 0.0081};
    ASSERT_EQ(WriteInputsCalibration(folder.File("inputs.txt"), inputs), "");
    const CalibrationRead<InputsCalibration> read =
        ReadInputsCalibration(folder.File("inputs.txt"));
    ASSERT_TRUE(read.calibration) << read.reason;
    // Exact equality is intended: the written doubles must read back unchanged.
    EXPECT_EQ(read.calibration->a_gain, inputs.a_gain);
    EXPECT_EQ(read.calibration->b_offset, inputs.b_offset);

    ASSERT_EQ(
        WriteOutputCalibration(folder.File("output.txt"), {.output_volts = 5.0, .made = "today"}),
        "");
    const CalibrationRead<OutputCalibration> output =
        ReadOutputCalibration(folder.File("output.txt"));
    ASSERT_TRUE(output.calibration) << output.reason;
    EXPECT_EQ(output.calibration->output_volts, 5.0);

    // The key order differs from the writer's own, and the only refusal expected is the negative
    // voltage.
    testing::WriteBytes(
        folder.File("output.txt"),
        "format = kelm-calibration 1\nkind = output\nmade = x\noutput_volts = -5\n");
    EXPECT_EQ(ReadOutputCalibration(folder.File("output.txt")).reason,
              "output_volts is not a positive number");
    // A thru file where the inputs belong is refused.
    ASSERT_EQ(WriteThruCalibration(folder.File("inputs.txt"), SmallThru()), "");
    // The error for the unknown key on its line is reported, not the mismatched kind.
    EXPECT_EQ(ReadInputsCalibration(folder.File("inputs.txt")).reason,
              "line 6: unknown key 'averages'");
}

TEST(CalibrationFile, AFailedWriteLeavesTheOldFile) {
    TempFolder folder;
    const std::string path = folder.File("thru.txt");
    ASSERT_EQ(WriteThruCalibration(path, SmallThru()), "");
    const std::string before = testing::ReadBytes(path);
    // A read-only file is not written over, also for root; the old one stays.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    ThruCalibration other = SmallThru();
    other.made = "later";
    EXPECT_NE(WriteThruCalibration(path, other), "");
    // The old bytes are still there after the refused write.
    EXPECT_EQ(testing::ReadBytes(path), before);
}

}  // namespace
}  // namespace kelm
