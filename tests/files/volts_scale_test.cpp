// Counts into volts: which calibrations make a scale, and the exports that write volts.

#include "files/volts_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/export_formats.h"
#include "files/results_export.h"
#include "results_fixture.h"
#include "support/run_command.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// HOME in a fresh folder for the life of the object, so that ~/.kelm/calibration is the test's.
class CalibrationHome {
public:
    // The folder member is built before this body runs, so its path exists when HOME is pointed at
    // it. The old value is kept only when HOME was set.
    CalibrationHome() {
        if (const char* old = std::getenv("HOME")) previous_ = old;
        setenv("HOME", folder.path().c_str(), 1);
    }
    // This runs before the folder member is destroyed, so HOME is back before the folder and its
    // calibration files are removed.
    ~CalibrationHome() {
        if (previous_) {
            setenv("HOME", previous_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    testing::TempFolder folder;

private:
    std::optional<std::string> previous_;
};

// The rate whose inputs calibration WriteCalibrations stores at InputsCalibrationPath("10.24").
const SampleRateEntry& Rate1024() { return *SampleRateByText("10.24"); }

// rate_hz matches the 10240 Hz the read asks for. The copy set to 20480 Hz below makes the
// mismatch case.
const InputsCalibration kInputs{.rate_hz = 10240,
                                .made = "2026-12-14 05:20:11",
                                .a_gain = 0.0006,
                                .a_offset = -0.02,
                                .b_gain = 0.0007,
                                .b_offset = 0.03};

// An ASSERT here returns only from this helper; the calling test goes on. Each writer returns an
// empty string on success.
void WriteCalibrations(bool output, std::optional<InputsCalibration> inputs) {
    if (output) {
        ASSERT_EQ(WriteOutputCalibration(OutputCalibrationPath(), {5.0, "2026-12-14 05:20:11"}),
                  "");
    }
    if (inputs) {
        ASSERT_EQ(WriteInputsCalibration(InputsCalibrationPath("10.24"), *inputs), "");
    }
}

// Only both files together, with the inputs made at the matching rate, give a scale. A missing
// file sets missing. A rate mismatch is not counted as missing: it gives a problem naming both
// rates, with the inputs file as the path.
TEST(VoltsScaleTest, BothCalibrationsOfTheRateMakeTheScaleAndNothingElseDoes) {
    InputsCalibration other_rate = kInputs;
    other_rate.rate_hz = 20480;
    struct Case {
        const char* name;
        bool output;
        std::optional<InputsCalibration> inputs;
        bool scale, missing;
        const char* problem;
    };
    const Case cases[] = {
        {"none", false, std::nullopt, false, true, ""},
        {"output only", true, std::nullopt, false, true, ""},
        {"inputs only", false, kInputs, false, true, ""},
        {"both", true, kInputs, true, false, ""},
        {"inputs made at another rate", true, other_rate, false, false,
         "made at 20480 Hz, not at 10240 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home per case, so files written by an earlier case cannot be seen.
        CalibrationHome home;
        WriteCalibrations(c.output, c.inputs);
        const VoltsScaleRead read = ReadVoltsScale(Rate1024());
        EXPECT_EQ(read.scale.has_value(), c.scale);
        EXPECT_EQ(read.missing, c.missing);
        EXPECT_EQ(read.problem, c.problem);
        if (!read.problem.empty()) {
            EXPECT_EQ(read.path, InputsCalibrationPath("10.24"));
        }
    }

    // A damaged output file is named even though the inputs are missing.
    CalibrationHome home;
    WriteCalibrations(true, std::nullopt);
    // The output file is cut short after its format and kind lines. It must be reported as the
    // problem's path, without missing being set.
    testing::WriteBytes(OutputCalibrationPath(), "format = kelm-calibration 1\nkind = output\n");
    const VoltsScaleRead damaged = ReadVoltsScale(Rate1024());
    EXPECT_FALSE(damaged.missing);
    EXPECT_EQ(damaged.path, OutputCalibrationPath());
    EXPECT_NE(damaged.problem, "");
}

TEST(VoltsScaleTest, VoltsAreGainTimesCountsPlusOffset) {
    // Output counts scale so that 32767 gives the stored 5.0 V. A gives 0.0006 * 1000 - 0.02 =
    // 0.58, and B gives 0.0007 * -1000 + 0.03 = -0.67.
    const VoltsScale scale = MakeVoltsScale({5.0, ""}, kInputs);
    EXPECT_DOUBLE_EQ(scale.Volts(VoltsChannel::Output, 32767), 5.0);
    EXPECT_DOUBLE_EQ(scale.Volts(VoltsChannel::Output, -32767), -5.0);
    EXPECT_DOUBLE_EQ(scale.Volts(VoltsChannel::A, 1000), 0.6 - 0.02);
    EXPECT_DOUBLE_EQ(scale.Volts(VoltsChannel::B, -1000), -0.7 + 0.03);
}

// The CSV and the sigrok session in volts, read back by a plain split and by sigrok-cli; without
// a calibration volts are refused and no file is written.
TEST(VoltsScaleTest, ExportsWriteVoltsThroughTheRatesCalibration) {
    CalibrationHome home;
    const std::string results = home.folder.File("r.csv");
    testing::WriteBytes(results, testing::ResultsFileBytes(0x31));
    const std::string csv = home.folder.File("v.csv");
    const std::string sr = home.folder.File("v.sr");

    // With no calibration, volts are refused with ExportError::Calibration and an empty reason. No
    // output is created, so r.csv stays the only name.
    const ExportResult refused =
        ExportResultsFile(results, *ExportFormatByName("csv"), csv, ExportUnits::Volts);
    EXPECT_EQ(refused.error, ExportError::Calibration);
    EXPECT_EQ(refused.reason, "");
    EXPECT_EQ(home.folder.Names().size(), 1u);

    WriteCalibrations(true, kInputs);
    // The scale is read back so the expected volts come from the same calibration the export uses.
    const VoltsScale scale = *ReadVoltsScale(Rate1024()).scale;
    ASSERT_EQ(ExportResultsFile(results, *ExportFormatByName("csv"), csv, ExportUnits::Volts).error,
              ExportError::None);
    std::istringstream lines(testing::ReadBytes(csv));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "time_s,output_v,a_v,b_v");
    // An exact comparison: each printed value must parse back to the very double the scale gives.
    for (int i = 0; std::getline(lines, line); ++i) {
        double t = 0, out = 0, a = 0, b = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &out, &a, &b), 4) << line;
        ASSERT_EQ(out, scale.Volts(VoltsChannel::Output, testing::OutputSample(i))) << i;
        ASSERT_EQ(a, scale.Volts(VoltsChannel::A, testing::ChannelASample(i))) << i;
        ASSERT_EQ(b, scale.Volts(VoltsChannel::B, testing::ChannelBSample(i))) << i;
    }

    ASSERT_EQ(ExportResultsFile(results, *ExportFormatByName("sr"), sr, ExportUnits::Volts).error,
              ExportError::None);
    int status = 0;
    // The quotes keep the path one shell word. --show must list the three channels as analog.
    const std::string shown = testing::RunCommand("sigrok-cli -i '" + sr + "' --show", status);
    ASSERT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("Channels: 3\n- OUT: analog\n- A: analog\n- B: analog\n"),
              std::string::npos)
        << shown;
    const std::string values = testing::RunCommand("sigrok-cli -i '" + sr + "' -O csv", status);
    ASSERT_EQ(status, 0);
    // The rows "out,a,b" follow the unit line once all three channels have come.
    const std::size_t rows_at = values.find("V DC,V DC,V DC\n");
    ASSERT_NE(rows_at, std::string::npos) << values.substr(0, 2000);
    // 15 is the length of "V DC,V DC,V DC\n": three 4-character units, two commas and the newline.
    std::istringstream rows(values.substr(rows_at + 15));
    int i = 0;
    for (; std::getline(rows, line) && i < 8192; ++i) {
        double out = 0, a = 0, b = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &out, &a, &b), 3) << line;
        // 32-bit floats, printed by sigrok-cli to about seven digits.
        ASSERT_NEAR(out, scale.Volts(VoltsChannel::Output, testing::OutputSample(i)), 1e-5) << i;
        ASSERT_NEAR(a, scale.Volts(VoltsChannel::A, testing::ChannelASample(i)), 1e-5) << i;
        ASSERT_NEAR(b, scale.Volts(VoltsChannel::B, testing::ChannelBSample(i)), 1e-5) << i;
    }
    // All 8192 rows must have come, not just those read before the output ran out.
    EXPECT_EQ(i, 8192);
}

}  // namespace
}  // namespace kelm
