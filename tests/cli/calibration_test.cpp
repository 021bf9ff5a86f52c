// kelm's calibration and averaging end to end, on a simulated card whose model file makes it as
// imperfect as hardware: mismatched input paths, a known circuit under test, noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "files/calibration_file.h"
#include "files/results_file.h"
#include "files/temp_folder.h"
#include "kelm_process.h"
#include "support/held_low_pass.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

constexpr double kPi = std::numbers::pi;

// Input paths that differ as a real card's may: B slower and lower than A.
const char* const kMismatchedInputs = "a_filter_hz = 3000\nb_filter_hz = 2200\nb_gain = 0.96\n";

// A HOME to calibrate in, with model files beside it.
struct CalibrationFolder {
    // Both models share kMismatchedInputs, so the thru calibration measures the same input
    // mismatch that later distorts the low-pass curve.
    CalibrationFolder() {
        testing::WriteBytes(folder.File("thru.model"),
                            std::string("dut = thru\n") + kMismatchedInputs);
        testing::WriteBytes(folder.File("lowpass2.model"),
                            std::string("dut = lowpass2\n") + kMismatchedInputs);
    }
    // HOME points at the temporary folder, so calibration files go to its .kelm/calibration
    // directory; DOVPCC_SIM_MODEL selects which model the simulated card follows.
    std::vector<std::string> Env(const std::string& model) const {
        return {"HOME=" + folder.path(), "DOVPCC_SIM_MODEL=" + folder.File(model)};
    }
    KelmRun Run(const std::vector<std::string>& args, const std::string& model) const {
        return RunKelm(args, folder.path(), Env(model));
    }
    // The rate appears exactly as typed on the command line, so "10.24" gives thru-10.24kHz.txt.
    std::string ThruFile(const std::string& rate) const {
        return folder.File(".kelm/calibration/thru-" + rate + "kHz.txt");
    }
    TempFolder folder;
};

struct CsvPoint {
    double f, gain_db, phase_deg, snr_db;
};

// Skips the header line and converts every comma-separated field with stod, which throws on text
// that is not a number. Rows with fewer than six fields are dropped, and the fields kept are
// columns 0, 1, 2 and 5.
std::vector<CsvPoint> ParseBodeCsv(const std::string& csv) {
    std::vector<CsvPoint> points;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<double> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ',');) fields.push_back(std::stod(field));
        if (fields.size() >= 6) points.push_back({fields[0], fields[1], fields[2], fields[5]});
    }
    return points;
}

// The worst gain (dB) and phase (degrees) error of a curve against the circuit's own response.
std::pair<double, double> WorstError(const std::vector<CsvPoint>& points) {
    double worst_db = 0, worst_deg = 0;
    for (const CsvPoint& p : points) {
        // The response the lowpass2 model should show; the rate is fixed at 10240 Hz, so this
        // comparison fits only curves measured at --rate 10.24.
        const std::complex<double> want = testing::HeldLowPass2(1000, 0.7071, p.f, 10240);
        worst_db = std::max(worst_db, std::abs(p.gain_db - 20 * std::log10(std::abs(want))));
        double phase = p.phase_deg - std::arg(want) * 180 / kPi;
        // remainder folds the difference into -180..180 degrees, so a measured 350 against a
        // wanted 0 counts as -10, not 350.
        phase = std::remainder(phase, 360.0);
        worst_deg = std::max(worst_deg, std::abs(phase));
    }
    return {worst_db, worst_deg};
}

TEST(KelmCalibration, AThruCalibrationLeavesTheCircuitsOwnResponse) {
    CalibrationFolder home;
    // Calibrating with the thru model records only the mismatch between the input paths, with no
    // circuit in the way.
    const KelmRun thru = home.Run({"calibrate", "thru", "--rate", "10.24"}, "thru.model");
    ASSERT_EQ(thru.status, 0) << thru.err;
    EXPECT_NE(thru.out.find(home.ThruFile("10.24")), std::string::npos) << thru.out;
    ASSERT_TRUE(std::filesystem::exists(home.ThruFile("10.24")));

    const std::vector<std::string> curve = {"bode", "--rate", "10.24",    "--from", "20",
                                            "--to", "4000",   "--points", "60"};
    const KelmRun calibrated = home.Run(curve, "lowpass2.model");
    ASSERT_EQ(calibrated.status, 0) << calibrated.err;
    const std::vector<CsvPoint> points = ParseBodeCsv(calibrated.out);
    ASSERT_EQ(points.size(), 60u);
    const auto [db, deg] = WorstError(points);
    // After calibration, every one of the 60 points must match the circuit within 0.1 dB and 1
    // degree.
    EXPECT_LT(db, 0.1);
    EXPECT_LT(deg, 1.0);

    std::vector<std::string> plain = curve;
    plain.push_back("--no-calibration");
    // The same sweep with --no-calibration keeps the mismatch between A and B (different filters,
    // B's gain of 0.96), so its worst error must exceed 1 dB and 5 degrees; this shows that the
    // calibration did the work.
    const KelmRun uncalibrated = home.Run(plain, "lowpass2.model");
    ASSERT_EQ(uncalibrated.status, 0) << uncalibrated.err;
    const auto [raw_db, raw_deg] = WorstError(ParseBodeCsv(uncalibrated.out));
    EXPECT_GT(raw_db, 1.0);
    EXPECT_GT(raw_deg, 5.0);

    const KelmRun json = home.Run({"bode", "--rate", "10.24", "--json"}, "lowpass2.model");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["calibrated"], true);
    const KelmRun json_plain =
        home.Run({"bode", "--rate", "10.24", "--json", "--no-calibration"}, "lowpass2.model");
    EXPECT_EQ(nlohmann::json::parse(json_plain.out)["calibrated"], false);

    // Exactly one rate is listed because only 10.24 was calibrated; output_volts is null because
    // calibrate set has not been run.
    const KelmRun show = home.Run({"calibrate", "show", "--json"}, "thru.model");
    ASSERT_EQ(show.status, 0) << show.err;
    const nlohmann::json shown = nlohmann::json::parse(show.out);
    ASSERT_EQ(shown["rates"].size(), 1u);
    EXPECT_EQ(shown["rates"][0]["rate"], "10.24");
    EXPECT_EQ(shown["rates"][0]["thru"]["points"], 256);
    EXPECT_EQ(shown["output_volts"], nullptr);
}

// A calibration that cannot be used stops the curve with the file's name; only
// --no-calibration measures on without it, and another rate's calibration never applies.
TEST(KelmCalibration, ACalibrationThatCannotBeUsedIsNeverSkippedInSilence) {
    CalibrationFolder home;
    ASSERT_EQ(home.Run({"calibrate", "thru", "--rate", "10.24"}, "thru.model").status, 0);
    // The bytes of a valid 10.24 calibration, used below to make broken 20.48 files: half of the
    // file, and the whole file at the wrong rate.
    const std::string good = testing::ReadBytes(home.ThruFile("10.24"));

    // At 20.48 kHz there is none: the curve is plainly uncalibrated.
    const KelmRun none = home.Run({"bode", "--rate", "20.48", "--json"}, "lowpass2.model");
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out)["calibrated"], false);

    struct Case {
        const char* name;
        std::string file_20_48;  // what thru-20.48kHz.txt holds
        int status;
        std::string in_err;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() / 2), 1,
         "thru calibration " + home.ThruFile("20.48") + " cannot be used: "},
        {"made at another rate", good, 1,
         "thru calibration " + home.ThruFile("20.48") +
             " cannot be used: made at 10240 Hz, not at 20480 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the 20.48 file on each turn, so each case sees only its own content.
        testing::WriteBytes(home.ThruFile("20.48"), c.file_20_48);
        const KelmRun run = home.Run({"bode", "--rate", "20.48", "--json"}, "lowpass2.model");
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
        // The refusal names --no-calibration as the way to measure without the file, and that run
        // must then succeed.
        EXPECT_NE(run.err.find("--no-calibration"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        const KelmRun asked =
            home.Run({"bode", "--rate", "20.48", "--json", "--no-calibration"}, "lowpass2.model");
        EXPECT_EQ(asked.status, 0) << asked.err;
        // calibrate show also fails with status 1 and names the bad file, instead of leaving it
        // out of the list.
        const KelmRun shown = home.Run({"calibrate", "show"}, "thru.model");
        EXPECT_EQ(shown.status, 1);
        EXPECT_NE(shown.err.find(home.ThruFile("20.48")), std::string::npos) << shown.err;
    }

    // A curve beyond the calibrated band (0.45 fs) is refused before the card is touched.
    const KelmRun beyond =
        home.Run({"bode", "--rate", "10.24", "--to", "5000", "--points", "10"}, "lowpass2.model");
    EXPECT_EQ(beyond.status, 2);
    EXPECT_NE(beyond.err.find("covers 1.25 Hz to 4607.5 Hz only"), std::string::npos) << beyond.err;

    // Channel B left open (nothing but noise) is no calibration at all.
    testing::WriteBytes(home.folder.File("open.model"), "dut = thru\nb_gain = 0\n");
    const KelmRun open = home.Run({"calibrate", "thru", "--rate", "20.48"}, "open.model");
    EXPECT_EQ(open.status, 2);
    EXPECT_NE(open.err.find("wire channel B straight to the output"), std::string::npos)
        << open.err;
}

// nth_element partly sorts the values so that the middle one is in place; with an even count it
// takes the upper of the two middle values. An empty curve fails the EXPECT and returns 0.
double MedianSnr(const std::string& csv) {
    std::vector<double> snr;
    for (const CsvPoint& p : ParseBodeCsv(csv)) snr.push_back(p.snr_db);
    EXPECT_FALSE(snr.empty());
    std::nth_element(snr.begin(), snr.begin() + snr.size() / 2, snr.end());
    return snr.empty() ? 0 : snr[snr.size() / 2];
}

// Noise of 200 counts rms on both inputs: 16 recordings raise the signal to noise by about
// 10 log10 16 = 12 dB, single and stepped.
TEST(KelmAveraging, SixteenAveragesRaiseTheMedianSignalToNoiseByTenDecibels) {
    CalibrationFolder home;
    testing::WriteBytes(home.folder.File("noisy.model"), "noise_rms = 200\nseed = 7\n");
    // The rate text 2048 means 2048 kHz (the measure summary below reports 2048000 Hz), so the
    // sweep from 2 kHz to 400 kHz fits within the band.
    const std::vector<std::string> single = {"bode",   "--rate",   "2048", "--from", "2000", "--to",
                                             "400000", "--points", "40",   "--amp",  "8000"};
    std::vector<std::string> averaged = single;
    averaged.insert(averaged.end(), {"--average", "16"});
    const KelmRun once = home.Run(single, "noisy.model");
    const KelmRun sixteen = home.Run(averaged, "noisy.model");
    ASSERT_EQ(once.status, 0) << once.err;
    ASSERT_EQ(sixteen.status, 0) << sixteen.err;
    EXPECT_GE(MedianSnr(sixteen.out) - MedianSnr(once.out), 10.0);

    std::vector<std::string> stepped = {"bode",   "--rate", "2048", "--mode", "stepped",
                                        "--from", "2000",   "--to", "400000", "--points",
                                        "5",      "--amp",  "2000"};
    const KelmRun stepped_once = home.Run(stepped, "noisy.model");
    stepped.insert(stepped.end(), {"--average", "16"});
    const KelmRun stepped_sixteen = home.Run(stepped, "noisy.model");
    ASSERT_EQ(stepped_once.status, 0) << stepped_once.err;
    ASSERT_EQ(stepped_sixteen.status, 0) << stepped_sixteen.err;
    EXPECT_GE(MedianSnr(stepped_sixteen.out) - MedianSnr(stepped_once.out), 10.0);

    // Both 0 and 257 are refused with status 2, with a message that names --average.
    for (const char* k : {"0", "257"}) {
        const KelmRun refused =
            home.Run({"bode", "--rate", "2048", "--from", "2000", "--to", "400000", "--average", k},
                     "noisy.model");
        EXPECT_EQ(refused.status, 2) << k;
        EXPECT_NE(refused.err.find("--average"), std::string::npos) << refused.err;
    }
}

// kelm measure --average: the results file holds the rounded mean of the recordings, so its
// channels sit four times closer to the output (noise of 200 raw counts, 50 after the card's
// division by 4, falls to 12.5 for 16 recordings).
TEST(KelmAveraging, MeasureSavesTheMeanOfItsRecordings) {
    CalibrationFolder home;
    std::filesystem::create_directory(home.folder.File(".kelm"));
    // A settings file with CRLF line ends, placed in HOME's .kelm folder before any run.
    testing::WriteBytes(
        home.folder.File(".kelm/KELM.ini"),
        "Kelm Output file \r\nCreated:01-02-2024 03:04:05 \r\n[SampleRate]\r\n 16\r\n"
        "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n");
    testing::WriteBytes(home.folder.File("noisy.model"), "dut = thru\nnoise_rms = 200\n");
    ASSERT_EQ(home.Run({"gen", "sine", "--rate", "2048", "--freq", "25000", "-o", "wave.csv"},
                       "noisy.model")
                  .status,
              0);
    // The RMS distance of A and of B from output / 4, the loopback each channel should carry. n is
    // never below 1, so an empty file gives 0 rather than a division by zero.
    const auto residual = [&](const std::string& name) {
        const ResultsRead read = ReadResultsFile(home.folder.File(name));
        EXPECT_EQ(read.result.error, ReadError::None) << name;
        double a = 0, b = 0;
        for (std::size_t i = 0; i < read.results.output.size(); ++i) {
            const double want = read.results.output[i] / 4.0;
            a += std::pow(read.results.a[i] - want, 2);
            b += std::pow(read.results.b[i] - want, 2);
        }
        const double n = std::max<double>(read.results.output.size(), 1);
        return std::make_pair(std::sqrt(a / n), std::sqrt(b / n));
    };
    ASSERT_EQ(home.Run({"measure", "--wave", "wave.csv", "-o", "once.csv"}, "noisy.model").status,
              0);
    const KelmRun averaged = home.Run(
        {"measure", "--wave", "wave.csv", "--average", "16", "-o", "sixteen.csv", "--json"},
        "noisy.model");
    ASSERT_EQ(averaged.status, 0) << averaged.err;
    const nlohmann::json summary = nlohmann::json::parse(averaged.out);
    EXPECT_EQ(summary["averages"], 16);
    // The rate defaults to the one given to gen: 2048 kHz is 2048000 Hz. Units stay counts because
    // this HOME has no inputs calibration.
    EXPECT_EQ(summary["rate_hz"], 2048000);
    EXPECT_EQ(summary["units"], "counts");  // no calibration in this HOME
    const auto [once_a, once_b] = residual("once.csv");
    const auto [mean_a, mean_b] = residual("sixteen.csv");
    // Noise of 200 counts divided by 4 is 50 for a single recording; averaging 16 divides it by
    // √16 = 4, giving 12.5.
    EXPECT_NEAR(once_a, 50, 5);
    EXPECT_NEAR(once_b, 50, 5);
    EXPECT_NEAR(mean_a, 12.5, 2);
    EXPECT_NEAR(mean_b, 12.5, 2);

    const KelmRun refused =
        home.Run({"measure", "--wave", "wave.csv", "--average", "300"}, "noisy.model");
    EXPECT_EQ(refused.status, 2);
    // The summary and the results file cannot share standard output.
    const KelmRun both =
        home.Run({"measure", "--wave", "wave.csv", "--json", "-o", "-"}, "noisy.model");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.out, "");
    EXPECT_FALSE(std::filesystem::exists(home.folder.File("default.csv")));
}

// Inputs with their own gains and offsets, both wired to the output: after calibrate inputs, a
// measured sine in volts is the output in volts within 0.2 % of full scale at every sample.
TEST(KelmCalibration, InputsCalibrationPutsBothInputsOnTheOutputsVolts) {
    CalibrationFolder home;
    std::filesystem::create_directory(home.folder.File(".kelm"));
    testing::WriteBytes(
        home.folder.File(".kelm/KELM.ini"),
        "Kelm Output file \r\nCreated:01-02-2024 03:04:05 \r\n[SampleRate]\r\n 49\r\n"
        "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n");
    testing::WriteBytes(
        home.folder.File("inputs.model"),
        "dut = thru\na_gain = 1.02\na_offset = 120\nb_gain = 0.97\nb_offset = -80\n");
    // Calibrating the inputs needs the output's full-scale voltage first, so before calibrate set
    // it fails with status 2 and names that command.
    const KelmRun early = home.Run({"calibrate", "inputs", "--rate", "10.24"}, "inputs.model");
    EXPECT_EQ(early.status, 2);
    EXPECT_NE(early.err.find("no calibration: run kelm calibrate set --output-volts V"),
              std::string::npos)
        << early.err;
    // Zero, a negative value and NaN are each refused as output volts with status 2.
    for (const char* bad : {"0", "-1", "nan"}) {
        EXPECT_EQ(home.Run({"calibrate", "set", "--output-volts", bad}, "inputs.model").status, 2)
            << bad;
    }
    ASSERT_EQ(home.Run({"calibrate", "set", "--output-volts", "5"}, "inputs.model").status, 0);
    const KelmRun inputs = home.Run({"calibrate", "inputs", "--rate", "10.24"}, "inputs.model");
    ASSERT_EQ(inputs.status, 0) << inputs.err;

    ASSERT_EQ(home.Run({"gen", "sine", "--freq", "300", "--amp", "30000", "-o", "wave.csv"},
                       "inputs.model")
                  .status,
              0);
    const KelmRun measured =
        home.Run({"measure", "--wave", "wave.csv", "-o", "sine.csv", "--json"}, "inputs.model");
    ASSERT_EQ(measured.status, 0) << measured.err;
    // The summary must match exactly; units are now volts because an inputs calibration for 10.24
    // exists.
    EXPECT_EQ(nlohmann::json::parse(measured.out),
              nlohmann::json::parse(R"({"file": "sine.csv", "rate": "10.24", "rate_hz": 10240,
                                        "samples": 8192, "averages": 1, "units": "volts"})"));
    const CalibrationRead<InputsCalibration> read =
        ReadInputsCalibration(home.folder.File(".kelm/calibration/inputs-10.24kHz.txt"));
    ASSERT_TRUE(read.calibration) << read.reason;
    const InputsCalibration& c = *read.calibration;
    const ResultsRead sine = ReadResultsFile(home.folder.File("sine.csv"));
    ASSERT_EQ(sine.result.error, ReadError::None);
    double worst = 0;
    for (std::size_t i = 0; i < sine.results.output.size(); ++i) {
        // Maps 32767 output counts to the 5 V set above, so the output in volts is counts × 5 /
        // 32767.
        const double output_v = sine.results.output[i] * 5.0 / 32767;
        // The calibrated value of each input is gain × counts + offset, and it must land on the
        // output's voltage.
        worst = std::max(worst, std::abs(c.a_gain * sine.results.a[i] + c.a_offset - output_v));
        worst = std::max(worst, std::abs(c.b_gain * sine.results.b[i] + c.b_offset - output_v));
    }
    // 0.2 % of the 5 V full scale is 0.01 V.
    EXPECT_LT(worst, 0.002 * 5.0);
    // The raw counts alone are far off: the gains and offsets are what the fit took out.
    EXPECT_GT(std::abs(sine.results.a[0] * 4 * 5.0 / 32767 - sine.results.output[0] * 5.0 / 32767),
              0.01);

    // kelm export --units volts gives the same volts: A and B on the output.
    const KelmRun exported = home.Run(
        {"export", "sine.csv", "--format", "csv", "--units", "volts", "-o", "-"}, "inputs.model");
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::istringstream rows(exported.out);
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "time_s,output_v,a_v,b_v");
    std::size_t count = 0;
    double worst_exported = 0;
    for (; std::getline(rows, row); ++count) {
        double t = 0, out = 0, a = 0, b = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf,%lf", &t, &out, &a, &b), 4) << row;
        // The output column is the raw counts scaled by 5 / 32767 with nothing else applied, so it
        // must be equal, not just close.
        EXPECT_DOUBLE_EQ(out, sine.results.output[count] * 5.0 / 32767);
        worst_exported = std::max({worst_exported, std::abs(a - out), std::abs(b - out)});
    }
    // One row per sample of the 8192 that measure reported.
    EXPECT_EQ(count, 8192u);
    EXPECT_LT(worst_exported, 0.002 * 5.0);

    const KelmRun shown = home.Run({"calibrate", "show", "--json"}, "inputs.model");
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json json = nlohmann::json::parse(shown.out);
    // calibrate show reports the 5 V from set and the same a_gain that the inputs file holds.
    EXPECT_EQ(json["output_volts"], 5.0);
    EXPECT_EQ(json["rates"][0]["inputs"]["a_gain"], c.a_gain);
}

}  // namespace
}  // namespace kelm
