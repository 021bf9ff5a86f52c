/*
 * Checks that a volts scale for a sample rate is found only when both the output calibration and
 * that rate's inputs calibration are stored under HOME, and that the scale turns 16-bit counts
 * into volts for each channel. Each case makes a fresh home, writes the calibration files it wants
 * through the writers, then calls FindVoltsScale and checks either the conversions or, when
 * nothing is usable, which file is named and why.
 */
#include "session/volts_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/temp_folder.h"
#include "support/home_variable.h"

namespace kelm {
namespace {

const SampleRateEntry& Rate10k() { return *SampleRateByText("10.24"); }

// A home with the calibrations that a case writes.
struct CalibratedHome {
    // Members are built in declaration order, so the folder exists before HOME is pointed at it,
    // and the path functions below resolve inside it for the helper's lifetime.
    testing::TempFolder folder;
    testing::HomeVariable home{folder.path().c_str()};

    void WriteOutput(double volts) {
        // The writer returns an empty string on success, so any other text is its message and
        // stops the case.
        ASSERT_EQ(WriteOutputCalibration(OutputCalibrationPath(), {volts, "2026-12-14 08:00:00"}),
                  "");
    }
    void WriteInputs(double rate_hz) {
        // The file name always comes from the 10.24 kHz rate text while the stored rate_hz is the
        // argument, so a case can write an inputs file that claims another rate.
        const InputsCalibration inputs{.rate_hz = rate_hz,
                                       .made = "2026-12-14 09:00:00",
                                       .a_gain = 0.002,
                                       .a_offset = -0.25,
                                       .b_gain = 0.004,
                                       .b_offset = 0.5};
        ASSERT_EQ(WriteInputsCalibration(InputsCalibrationPath(Rate10k().text), inputs), "");
    }
};

TEST(VoltsScale, FoundWhenBothCalibrationsAreThereAndConvertsEachChannel) {
    CalibratedHome home;
    home.WriteOutput(10.0);
    home.WriteInputs(10240);
    const VoltsScaleFind find = FindVoltsScale(Rate10k());
    ASSERT_TRUE(find.scale) << find.path << ": " << find.reason;
    EXPECT_EQ(find.scale->inputs_made, "2026-12-14 09:00:00");
    EXPECT_EQ(find.scale->output_made, "2026-12-14 08:00:00");
    const std::vector<int16_t> counts{-32768, -1, 0, 1000, 32767};
    // The output: 10 V at code 32767, no offset.
    const std::vector<double> output = ToVolts(counts, find.scale->output);
    EXPECT_DOUBLE_EQ(output[4], 10.0);
    EXPECT_DOUBLE_EQ(output[2], 0.0);
    EXPECT_DOUBLE_EQ(output[0], -32768 * 10.0 / 32767);
    // The inputs: gain x counts + offset, each its own.
    EXPECT_EQ(ToVolts(counts, find.scale->a),
              (std::vector<double>{0.002 * -32768 - 0.25, 0.002 * -1 - 0.25, -0.25,
                                   0.002 * 1000 - 0.25, 0.002 * 32767 - 0.25}));
    // Channel B uses its own gain and offset: 1000 counts give 0.004 × 1000 + 0.5 = 4.5 V.
    EXPECT_DOUBLE_EQ(ToVolts(counts, find.scale->b)[3], 0.004 * 1000 + 0.5);
}

TEST(VoltsScale, MissingDamagedOrForeignCalibrationsGiveNoScaleAndNameTheFile) {
    struct Case {
        const char* name;
        bool output, inputs;
        double inputs_rate_hz;
        const char* damage;  // written over the inputs file when not null
        bool missing;
        const char* file;  // the file named
        const char* reason_part;
    };
    // With no output file the output file is named first, although the inputs are also absent; a
    // missing file leaves the reason empty, and an empty reason_part is found at position 0 in any
    // string.
    const Case cases[] = {
        {"nothing at all", false, false, 10240, nullptr, true, "output.txt", ""},
        {"no inputs at the rate", true, false, 10240, nullptr, true, "inputs-10.24kHz.txt", ""},
        {"inputs made at another rate", true, true, 20480, nullptr, false, "inputs-10.24kHz.txt",
         "made at 20480 Hz, not at 10240 Hz"},
        {"damaged inputs", true, true, 10240, "format = kelm-calibration 1\n", false,
         "inputs-10.24kHz.txt", "no kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibratedHome home;
        if (c.output) home.WriteOutput(5.0);
        if (c.inputs) home.WriteInputs(c.inputs_rate_hz);
        // Replaces the inputs file written just above with a header alone, so it exists and is
        // read but has no kind.
        if (c.damage != nullptr) testing::WriteBytes(InputsCalibrationPath("10.24"), c.damage);
        const VoltsScaleFind find = FindVoltsScale(Rate10k());
        EXPECT_FALSE(find.scale);
        EXPECT_EQ(find.missing, c.missing);
        // Each failing case here is either missing or damaged, never both.
        EXPECT_EQ(find.damaged(), !c.missing);
        EXPECT_NE(find.path.find(c.file), std::string::npos) << find.path;
        EXPECT_NE(find.reason.find(c.reason_part), std::string::npos) << find.reason;
    }
}

}  // namespace
}  // namespace kelm
