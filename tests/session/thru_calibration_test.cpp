// The thru calibration step on the simulated card with a card model (DOVPCC_SIM_MODEL, read at
// the card's first access, so one model per test) and a HOME of its own: stored whole and found
// by its rate, and refused without a file when channel B does not follow the output or the file
// cannot be written.

#include "session/thru_calibration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "card/dovpcc_library.h"

namespace kelm {
namespace {

// A HOME in a fresh folder, with the card's model beside it.
struct ModelHome {
    explicit ModelHome(const std::string& model) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "card.model") << model;
        setenv("DOVPCC_SIM_MODEL", (folder / "card.model").c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
    }
    ~ModelHome() { unsetenv("DOVPCC_SIM_MODEL"); }
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

const SampleRateEntry& Rate10k() { return *SampleRateByText("10.24"); }
const RecordingWait kNoWait = [](double) { return true; };

TEST(ThruCalibration, AThruIsStoredWholeAndFoundByItsRate) {
    ModelHome home("dut = thru\na_filter_hz = 3000\nb_filter_hz = 2200\nb_gain = 0.96\n");
    card::DovpccLibrary io;
    MeasurementSession session{io};
    EXPECT_FALSE(FindThruCalibration(Rate10k()).calibration.has_value());

    // A HOME that is a file: no folder can be made in it, and the step says why.
    const std::filesystem::path home_folder = home.folder;
    const std::string file_home = (home.folder / "card.model").string();
    setenv("HOME", file_home.c_str(), 1);
    const ThruCalibrationRun unwritten = MeasureThruCalibration(session, Rate10k(), 1, kNoWait);
    EXPECT_EQ(unwritten.error, ThruCalibrationError::Write);
    EXPECT_FALSE(unwritten.write_reason.empty());
    setenv("HOME", home_folder.c_str(), 1);

    int averages_seen = 0;
    const ThruCalibrationRun made = MeasureThruCalibration(
        session, Rate10k(), 2, kNoWait, {}, nullptr,
        [&](int average, int averages) { return averages_seen = average * 10 + averages, true; });
    ASSERT_EQ(made.error, ThruCalibrationError::None) << made.write_reason;
    EXPECT_EQ(averages_seen, 22);  // the second of two recordings was the last
    EXPECT_EQ(made.run.measurements, 2);
    EXPECT_EQ(made.path, (home_folder / ".kelm/calibration/thru-10.24kHz.txt").string());
    EXPECT_EQ(made.calibration.averages, 2);
    // The usable band, fs / 8192 to 0.45 fs.
    ASSERT_FALSE(made.calibration.frequency_hz.empty());
    EXPECT_DOUBLE_EQ(made.calibration.frequency_hz.front(), 1.25);
    EXPECT_LE(made.calibration.frequency_hz.back(), 0.45 * 10240);
    EXPECT_GT(made.calibration.frequency_hz.back(), 0.44 * 10240);

    const ThruCalibrationUse found = FindThruCalibration(Rate10k());
    ASSERT_TRUE(found.calibration.has_value()) << found.problem;
    EXPECT_EQ(found.calibration->frequency_hz, made.calibration.frequency_hz);
    EXPECT_EQ(found.calibration->response, made.calibration.response);
    EXPECT_EQ(found.calibration->made, made.calibration.made);
    // It is the 10.24 kHz one only.
    EXPECT_FALSE(FindThruCalibration(*SampleRateByText("20.48")).calibration.has_value());
}

TEST(ThruCalibration, ChannelBThatDoesNotFollowTheOutputWritesNothing) {
    // B a thousand times lower than the output: its tones sink into the noise.
    ModelHome home("dut = thru\nb_gain = 0.001\nnoise_rms = 50\n");
    card::DovpccLibrary io;
    MeasurementSession session{io};
    const ThruCalibrationRun made = MeasureThruCalibration(session, Rate10k(), 1, kNoWait);
    EXPECT_EQ(made.error, ThruCalibrationError::Unusable);
    EXPECT_GT(made.flagged, 0);
    EXPECT_FALSE(std::filesystem::exists(made.path));
    EXPECT_FALSE(FindThruCalibration(Rate10k()).calibration.has_value());
}

}  // namespace
}  // namespace kelm
