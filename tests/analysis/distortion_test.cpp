#include "analysis/distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/temp_folder.h"

namespace kelm::analysis {
namespace {

constexpr int kRecord = 8192;
constexpr double kRate = 10240.0;

struct Harmonic {
    int order;
    double dbc;  // amplitude relative to the fundamental's
};

// A fundamental of `cycles` per record (not always whole), its harmonics at given levels with
// phases of their own, Gaussian noise and an offset, rounded to whole counts as a file holds them.
std::vector<double> Record(double amplitude, double cycles, const std::vector<Harmonic>& harmonics,
                           double noise_rms, unsigned seed, double offset = 0.0) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noise_rms);
    std::vector<double> x(kRecord);
    for (int i = 0; i < kRecord; ++i) {
        const double t = 2.0 * std::numbers::pi * cycles * i / kRecord;
        double v = offset + amplitude * std::sin(t);
        for (const Harmonic& h : harmonics)
            v += amplitude * std::pow(10.0, h.dbc / 20.0) * std::sin(h.order * t + 0.3 * h.order);
        if (noise_rms > 0.0) v += noise(random);
        x[i] = std::nearbyint(v);
    }
    return x;
}

struct Reference {
    double thd_db = 0, thd_n_db = 0, snr_db = 0, sfdr_db = 0;
};

// The figures of the same record by the sine-fit script (numpy and scipy), run as its own
// process on the record written to a file.
Reference ReferenceFigures(const std::vector<double>& x) {
    testing::TempFolder folder;
    const std::string record = folder.File("record.txt");
    {
        std::ofstream out(record);
        for (const double v : x) out << v << '\n';
    }
    const std::string command =
        std::string(KELM_PYTHON " " KELM_DISTORTION_REFERENCE " ") + record + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    Reference r;
    std::istringstream in(text);
    in >> r.thd_db >> r.thd_n_db >> r.snr_db >> r.sfdr_db;
    EXPECT_TRUE(status == 0 && in) << command << ": " << text;
    return r;
}

TEST(Distortion, FiguresMatchASineFitWithinATenthOfADb) {
    struct Case {
        const char* name;
        std::vector<double> record;
        SpectrumWindow window;
        bool compare_thd;   // false where harmonics sit in the noise: both then measure noise
        bool compare_sfdr;  // false where the largest spur is noise, seen through different windows
    };
    const Case cases[] = {
        {"whole cycles, harmonics 2, 3 and 5 above noise",
         Record(20000, 800, {{2, -60}, {3, -70}, {5, -80}}, 3.0, 1, 150.0),
         SpectrumWindow::Rectangular, true, true},
        {"whole cycles, harmonics folded from above half the rate",
         Record(12000, 1500, {{3, -55}, {4, -65}, {7, -75}}, 1.0, 2), SpectrumWindow::Rectangular,
         true, true},
        {"whole cycles, strong distortion and strong noise",
         Record(8000, 97, {{2, -25}, {3, -30}, {9, -40}}, 40.0, 3), SpectrumWindow::Rectangular,
         true, true},
        {"between bins, harmonics 2 and 3", Record(20000, 987.3, {{2, -50}, {3, -65}}, 5.0, 4),
         SpectrumWindow::Hann, true, true},
        {"between bins, low tone near DC", Record(15000, 12.6, {{2, -45}, {4, -60}}, 2.0, 5, -800),
         SpectrumWindow::Hann, true, true},
        {"between bins, folded harmonics", Record(20000, 1733.45, {{3, -58}, {5, -62}}, 2.0, 6),
         SpectrumWindow::Hann, true, true},
        {"between bins, pure full-scale sine", Record(32767, 801.37, {}, 0.0, 7),
         SpectrumWindow::Hann, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DistortionAnalysis got = AnalyzeDistortion(c.record, kRate);
        ASSERT_EQ(got.problem, DistortionProblem::None);
        EXPECT_EQ(got.window, c.window);
        const Reference want = ReferenceFigures(c.record);
        const DistortionFigures& f = got.figures;
        if (c.compare_thd) {
            EXPECT_NEAR(f.thd_db, want.thd_db, 0.1);
        }
        EXPECT_NEAR(f.thd_n_db, want.thd_n_db, 0.1);
        EXPECT_NEAR(f.snr_db, want.snr_db, 0.1);
        if (c.compare_sfdr) {
            EXPECT_NEAR(f.sfdr_db, want.sfdr_db, 0.1);
        }
        // The derived figures follow their definitions.
        EXPECT_DOUBLE_EQ(f.sinad_db, -f.thd_n_db);
        EXPECT_NEAR(f.enob_bits, (f.sinad_db - 1.76) / 6.02, 1e-12);
        EXPECT_NEAR(f.thd_percent, 100.0 * std::pow(10.0, f.thd_db / 20.0), 1e-9);
    }
}

// A full-scale sine rounded to 16 bits: its only flaw is the rounding, so SINAD is the ideal
// converter's 6.02 x 16 + 1.76 = 98.1 dB, and THD is what the rounding error puts into
// harmonics 2 to 10, as the sine fit of the same record finds it.
TEST(Distortion, PureSineSitsAtTheSixteenBitFloor) {
    const std::vector<double> x = Record(32767, 801, {}, 0.0, 0);
    const DistortionAnalysis got = AnalyzeDistortion(x, kRate);
    ASSERT_EQ(got.problem, DistortionProblem::None);
    EXPECT_EQ(got.window, SpectrumWindow::Rectangular);
    const Reference want = ReferenceFigures(x);
    EXPECT_NEAR(got.figures.thd_db, want.thd_db, 0.1);
    EXPECT_NEAR(got.figures.thd_n_db, want.thd_n_db, 0.1);
    EXPECT_NEAR(got.figures.sfdr_db, want.sfdr_db, 0.1);
    EXPECT_NEAR(got.figures.sinad_db, 98.08, 0.3);
    EXPECT_NEAR(got.figures.enob_bits, 16.0, 0.05);
    // The rounding error spreads over all 4095 bins: nine of them hold about 27 dB less.
    EXPECT_LT(got.figures.thd_db, -115.0);
    EXPECT_NEAR(got.figures.fundamental_hz, 801 * kRate / kRecord, 1e-9);
}

TEST(Distortion, RecordsWithoutASineHaveNoFigures) {
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 100.0);
    std::vector<double> hiss(kRecord);
    for (double& v : hiss) v = std::nearbyint(noise(random));
    struct Case {
        const char* name;
        std::vector<double> record;
        double rate;
        DistortionProblem problem;
    };
    const Case cases[] = {
        {"silence", std::vector<double>(kRecord, 0.0), kRate, DistortionProblem::Constant},
        {"DC", std::vector<double>(kRecord, -1234.0), kRate, DistortionProblem::Constant},
        {"noise alone", hiss, kRate, DistortionProblem::NoSine},
        {"too short", std::vector<double>{1, -1, 1, -1}, kRate, DistortionProblem::TooShort},
        {"no rate", Record(1000, 10, {}, 0.0, 0), 0.0, DistortionProblem::TooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DistortionAnalysis got = AnalyzeDistortion(c.record, c.rate);
        EXPECT_EQ(got.problem, c.problem);
        EXPECT_FALSE(DistortionProblemText(got.problem).empty());
    }
}

}  // namespace
}  // namespace kelm::analysis
