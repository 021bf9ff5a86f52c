// kelm bode's additions on the simulated card (a first-order RC low-pass at 1 kHz): margins, the
// second-order fit, limit masks with their exit status, and the impedance columns.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "files/temp_folder.h"
#include "kelm_process.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

// No card entry is given, so the simulated RC card measures.
TEST(KelmBodeFigures, SummaryHoldsTheMarginsAndTheSecondOrderFit) {
    TempFolder folder;
    const KelmRun run = RunKelm({"bode", "--json", "--fit", "second"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // parse throws if standard output is not pure JSON, which fails the test.
    const nlohmann::json json = nlohmann::json::parse(run.out);
    ASSERT_TRUE(json.contains("phase_margin_deg"));
    // A first-order low-pass behind the hold never reaches -180 degrees below half the rate.
    EXPECT_TRUE(json["gain_margin_db"].is_null()) << json;
    ASSERT_TRUE(json["fit_type"].is_string()) << json;
    const std::string type = json["fit_type"];
    // Any of the three shapes is accepted; only a positive f0 and q are pinned down.
    EXPECT_TRUE(type == "lowpass" || type == "highpass" || type == "bandpass") << type;
    EXPECT_GT(json["f0_hz"].get<double>(), 0.0);
    EXPECT_GT(json["q"].get<double>(), 0.0);
    // Without --fit second the summary keeps its first-order keys only.
    const KelmRun first = RunKelm({"bode", "--json"}, folder.path());
    EXPECT_FALSE(nlohmann::json::parse(first.out).contains("f0_hz"));
}

TEST(KelmBodeFigures, AMaskPassesOrFailsWithItsExitStatus) {
    TempFolder folder;
    // The RC reads 0 dB low down, -3 dB near 1 kHz and -10 dB at 4 kHz.
    testing::WriteBytes(folder.File("loose.csv"),
                        "frequency_hz,min_db,max_db\r\n20,-1,1\r\n1000,-4,\r\n4000,,-9\r\n");
    // No header and LF line ends. Min -2 at 1000 Hz lies above the RC's roughly -3 dB there, so
    // the curve falls under it.
    testing::WriteBytes(folder.File("tight.csv"), "20,-1,1\n1000,-2,\n");
    const KelmRun pass = RunKelm({"bode", "--json", "--mask", "loose.csv"}, folder.path());
    EXPECT_EQ(pass.status, 0) << pass.err;
    const nlohmann::json passed = nlohmann::json::parse(pass.out);
    EXPECT_EQ(passed["mask_pass"], true);
    EXPECT_TRUE(passed["mask_failures"].empty());

    const KelmRun fail =
        RunKelm({"bode", "--json", "--mask", "tight.csv", "-o", "bode.csv"}, folder.path());
    // Exit status 5 marks a failed mask, distinct from 2 for a refusal.
    EXPECT_EQ(fail.status, 5) << fail.err;
    EXPECT_NE(fail.err.find("fails the limit mask tight.csv"), std::string::npos) << fail.err;
    const nlohmann::json failed = nlohmann::json::parse(fail.out);
    EXPECT_EQ(failed["mask_pass"], false);
    ASSERT_FALSE(failed["mask_failures"].empty());
    // Every reported failure lies strictly between the two rows and under the min bound.
    for (const auto& failure : failed["mask_failures"]) {
        EXPECT_EQ(failure["bound"], "min");
        EXPECT_LT(failure["gain_db"].get<double>(), failure["limit_db"].get<double>());
        EXPECT_GT(failure["frequency_hz"].get<double>(), 20.0);
        EXPECT_LT(failure["frequency_hz"].get<double>(), 1000.0);
    }
    // The curve is written all the same: the status is the verdict.
    EXPECT_TRUE(std::filesystem::exists(folder.File("bode.csv")));
}

TEST(KelmBodeFigures, BadMasksAndResistorsAreRefusedBeforeMeasuring) {
    TempFolder folder;
    testing::WriteBytes(folder.File("falling.csv"), "20,-1,1\n10,-2,\n");
    testing::WriteBytes(folder.File("inverted.csv"), "frequency_hz,min_db,max_db\n20,1,-1\n");
    testing::WriteBytes(folder.File("word.csv"), "20,-1,1\n100,-2,x\n");
    testing::WriteBytes(folder.File("empty.csv"), "");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* in_err;
    };
    // Each case pairs its arguments with a fragment of standard error. /dev/zero never ends, so
    // the size limit catches it. The resistor of 0 runs with no LANG set, so its message is in
    // Japanese.
    const Case cases[] = {
        {"falling", {"--mask", "falling.csv"}, "falling.csv: line 2: the frequency does not rise"},
        {"min above max", {"--mask", "inverted.csv"}, "inverted.csv: line 2: min_db is above"},
        {"a word", {"--mask", "word.csv"}, "word.csv: line 2: a bound is neither"},
        {"no rows", {"--mask", "empty.csv"}, "empty.csv: the mask has no rows"},
        {"not there", {"--mask", "missing.csv"}, "missing.csv: No such file"},
        {"a folder", {"--mask", "."}, ".: Is a directory"},
        {"a device without end", {"--mask", "/dev/zero"}, "/dev/zero: the file is larger than"},
        {"a resistor of 0", {"--impedance", "--r-ref", "0"}, "基準抵抗を正しく入力してください。"},
        {"no resistor", {"--impedance"}, "--r-ref"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -o bode.csv is given so the test can check that no curve file appears after a refusal.
        std::vector<std::string> args{"bode", "-o", "bode.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Without a card: a refusal before measuring never gets as far as looking for one.
        const KelmRun run = RunKelm(args, folder.path(), {"DOVPCC_SIM_CARD=absent"});
        // Every refusal exits 2.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.File("bode.csv")));
    }
}

// Each row's impedance is R H / (1 - H) of the row's own gain and phase.
TEST(KelmBodeFigures, ImpedanceColumnsFollowFromTheResponse) {
    TempFolder folder;
    const KelmRun run =
        RunKelm({"bode", "--impedance", "--r-ref", "1000", "--points", "8"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    // Lines end in CRLF and getline strips only the \n, so the header keeps its \r.
    std::getline(lines, line);
    EXPECT_EQ(line,
              "frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged,"
              "z_ohm,z_phase_deg,r_ohm,x_ohm,c_farad,l_henry\r");
    int rows = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::vector<std::string> fields;
        // Drops the trailing \r before splitting on commas.
        std::istringstream row(line.substr(0, line.size() - 1));
        for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
        // getline yields no field after a final comma, so the empty l_henry cell is added back:
        // "…,1.6e-7,\r" ends in ",\r".
        if (line.size() > 1 && line[line.size() - 2] == ',') fields.push_back("");
        ASSERT_EQ(fields.size(), 13u);
        const double f = std::stod(fields[0]);
        // dB becomes magnitude as 10^(dB/20), so -3 dB gives 0.708, and degrees become radians.
        const std::complex<double> h = std::polar(std::pow(10.0, std::stod(fields[1]) / 20.0),
                                                  std::stod(fields[2]) * std::numbers::pi / 180);
        // 1000 matches --r-ref.
        const std::complex<double> z = 1000.0 * h / (1.0 - h);
        // The tolerance is relative, 1e-6 of |z|.
        EXPECT_NEAR(std::stod(fields[7]), std::abs(z), 1e-6 * std::abs(z));
        EXPECT_NEAR(std::stod(fields[9]), z.real(), 1e-6 * std::abs(z));
        EXPECT_NEAR(std::stod(fields[10]), z.imag(), 1e-6 * std::abs(z));
        // The RC's capacitor: negative reactance, a capacitance and no inductance.
        ASSERT_LT(z.imag(), 0.0);
        // C = -1/(2π f X). For example, X = -1000 Ω at 1000 Hz gives 1.59e-7 F.
        EXPECT_NEAR(std::stod(fields[11]), -1.0 / (2 * std::numbers::pi * f * z.imag()),
                    1e-5 * std::stod(fields[11]));
        EXPECT_EQ(fields[12], "");
        ++rows;
    }
    // One row per --points.
    EXPECT_EQ(rows, 8);
}

}  // namespace
}  // namespace kelm
