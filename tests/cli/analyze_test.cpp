// kelm analyze: the figures of a results file, run as a script runs it.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "files/measurement_files.h"
#include "files/temp_folder.h"
#include "kelm_process.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

// 800 whole cycles at 10.24 kHz (1 kHz): the output with its second harmonic 40 dB down, A its
// loopback divided by 4, B half of A's fundamental 30 degrees later, or silent.
void WriteResults(const std::string& path, bool silent_b) {
    MeasuredWave wave{};
    for (int i = 0; i < kTransferSamples; ++i) {
        // With kTransferSamples at 8192, t advances 800 full turns over the record, so at 10240 Hz
        // the sine is 800 × 10240 / 8192 = 1000 Hz and ends exactly where it began, which lets a
        // rectangular window see no leakage.
        const double t = 2.0 * std::numbers::pi * 800.0 * i / kTransferSamples;
        // The harmonic is 160 / 16000 = 0.01 of the fundamental, which is the -40 dB and 1 % that
        // the first test expects for the output's THD.
        const double output = 16000.0 * std::sin(t) + 160.0 * std::sin(2.0 * t);
        wave.rows[kOutputRow][i] = static_cast<int16_t>(std::lround(output));
        wave.rows[kChannelARow][i] = static_cast<int16_t>(std::lround(output / 4.0));
        // B's 2000 is half of A's 16000 / 4 = 4000, and the π/6 lag makes it trail A by 30
        // degrees, giving the expected gain of 20 log10 0.5 ≈ -6.02 dB and phase of -30 degrees;
        // silent_b leaves every B sample at zero instead.
        wave.rows[kChannelBRow][i] = static_cast<int16_t>(
            silent_b ? 0 : std::lround(2000.0 * std::sin(t - std::numbers::pi / 6.0)));
    }
    // A clock that always returns the same creation time, so the file written does not depend on
    // when the test runs.
    const Clock clock = [] { return CreationTime{2025, 1, 2, 3, 4, 5}; };
    ASSERT_TRUE(WriteResultsFile(path, {0x31, 2, 0, 8, 1, 1}, wave, clock).ok());
}

// ordered_json keeps keys in the order they were parsed, so this list shows the order in which
// kelm wrote them, and comparing it checks that order as well as the names.
std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(KelmAnalyze, JsonHoldsEveryChannelsFiguresUnderTheirNames) {
    TempFolder folder;
    WriteResults(folder.File("results.csv"), false);
    // Runs with the temporary folder as working directory, so the relative name results.csv
    // resolves to the file just written.
    const KelmRun run = RunKelm({"analyze", "results.csv", "--json"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(run.out);
    EXPECT_EQ(Keys(json),
              (std::vector<std::string>{"channels", "gain_db", "phase_deg", "window", "units"}));
    EXPECT_EQ(Keys(json["channels"]), (std::vector<std::string>{"output", "a", "b"}));
    for (const char* channel : {"output", "a", "b"}) {
        SCOPED_TRACE(channel);
        const nlohmann::ordered_json& c = json["channels"][channel];
        EXPECT_EQ(Keys(c),
                  (std::vector<std::string>{"mean", "rms", "peak_to_peak", "frequency_hz", "thd_db",
                                            "thd_percent", "thd_n_db", "sinad_db", "snr_db",
                                            "sfdr_db", "enob_bits", "reason"}));
        // Each of the three channels carries the same 1000 Hz sine, so all three must report it,
        // and none may give a reason.
        EXPECT_NEAR(c["frequency_hz"].get<double>(), 1000.0, 1e-3);
        EXPECT_TRUE(c["reason"].is_null());
    }
    const nlohmann::ordered_json& output = json["channels"]["output"];
    EXPECT_NEAR(output["thd_db"].get<double>(), -40.0, 0.01);
    EXPECT_NEAR(output["thd_percent"].get<double>(), 1.0, 0.001);
    EXPECT_NEAR(output["sfdr_db"].get<double>(), 40.0, 0.01);
    // The RMS of two sines is the root of half the sum of their squared amplitudes, about 11314.2
    // counts; the 0.5 tolerance leaves room for rounding each sample to an integer.
    EXPECT_NEAR(output["rms"].get<double>(), std::sqrt((16000.0 * 16000 + 160.0 * 160) / 2), 0.5);
    EXPECT_NEAR(output["peak_to_peak"].get<double>(), 32000.0, 60.0);
    // A's harmonic is only 40 counts after the division by 4, so its rounding moves THD slightly
    // further from -40 dB than the output's; the tolerance is wider for that reason.
    EXPECT_NEAR(json["channels"]["a"]["thd_db"].get<double>(), -40.0, 0.05);
    // B holds no harmonic: what THD it shows is A's rounding, far below A's.
    EXPECT_LT(json["channels"]["b"]["thd_db"].get<double>(), -80.0);
    // Gain and phase are B relative to A: 2000 / 4000 gives 0.5, and the π/6 delay gives -30
    // degrees.
    EXPECT_NEAR(json["gain_db"].get<double>(), 20.0 * std::log10(0.5), 0.01);
    EXPECT_NEAR(json["phase_deg"].get<double>(), -30.0, 0.05);
    EXPECT_EQ(json["window"], "rectangular");
    EXPECT_EQ(json["units"], "counts");

    // The table shows the same names.
    const KelmRun text = RunKelm({"analyze", "results.csv"}, folder.path());
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* name : {"thd_n_db", "sinad_db", "enob_bits", "window: rectangular"})
        EXPECT_NE(text.out.find(name), std::string::npos) << name;
}

// With B all zeros there is no sine to find, so its spectral figures must be null, while its RMS
// is a plain 0.
TEST(KelmAnalyze, AChannelWithoutASineHasNullFiguresAndAReason) {
    TempFolder folder;
    WriteResults(folder.File("results.csv"), true);
    const KelmRun run = RunKelm({"analyze", "results.csv", "--json"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::ordered_json b = nlohmann::ordered_json::parse(run.out)["channels"]["b"];
    for (const char* figure : {"frequency_hz", "thd_db", "thd_percent", "thd_n_db", "sinad_db",
                               "snr_db", "sfdr_db", "enob_bits"})
        EXPECT_TRUE(b[figure].is_null()) << figure;
    EXPECT_EQ(b["rms"], 0.0);
    EXPECT_NE(b["reason"].get<std::string>().find("silence"), std::string::npos) << b;
}

TEST(KelmAnalyze, ExitStatusesComeFromRealCauses) {
    TempFolder folder;
    WriteResults(folder.File("results.csv"), false);
    const MeasuredWave silent{};
    const Clock clock = [] { return CreationTime{2025, 1, 2, 3, 4, 5}; };
    // This header is the good file's except for its first field, 7; the case below expects analyze
    // to refuse it with "code 7".
    ASSERT_TRUE(
        WriteResultsFile(folder.File("no_rate.csv"), {7, 2, 0, 8, 1, 1}, silent, clock).ok());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* in_err;
    };
    // Problems with a file end with status 1, and problems with the arguments end with status 2;
    // in either case nothing goes to standard output.
    const Case cases[] = {
        {"a file that is not there", {"analyze", "missing.csv"}, 1, "missing.csv: No such file"},
        {"a rate code that is no rate", {"analyze", "no_rate.csv"}, 1, "code 7"},
        {"an unknown rate text", {"analyze", "results.csv", "--rate", "7"}, 2, "7"},
        {"no file", {"analyze"}, 2, "FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KelmRun run = RunKelm(c.args, folder.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
    }
    // A rate given overrides the file's code.
    const KelmRun given = RunKelm({"analyze", "no_rate.csv", "--rate", "10.24"}, folder.path());
    EXPECT_EQ(given.status, 0) << given.err;
}

}  // namespace
}  // namespace kelm
