/*
 * Tests the thru calibration: the stimulus bins it plays, the interpolation of a thru measured at
 * those bins onto frequencies between them, and the division of a measured response by that thru.
 * HeldLowPass gives the exact response of each simulated path, so every interpolated or divided
 * value is compared with the true one. The tests share no state and may run in any order.
 */
#include "analysis/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "analysis/stimulus.h"

namespace kelm::analysis {
namespace {

constexpr double kPi = std::numbers::pi;

// The zero-order hold of 1 / (1 + s / wc) at fs: (1 - a) z^-1 / (1 - a z^-1), a = exp(-wc / fs).
std::complex<double> HeldLowPass(double corner_hz, double f, double fs) {
    // The pole of the held filter: at a corner of 1000 Hz and fs 10240, a = exp(-0.6136), about
    // 0.541.
    const double a = std::exp(-2 * kPi * corner_hz / fs);
    // z1 is e^-jw, the one-sample delay that the hold adds.
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
    // At f = 0, z1 is 1 and this gives (1 - a) / (1 - a) = 1, unity gain at DC.
    return (1 - a) * z1 / (1.0 - a * z1);
}

TEST(ThruCalibration, TheStimulusCoversTheBandWithAllTheLowestBins) {
    for (const double fs : {2560.0, 10240.0, 2048000.0}) {
        const StimulusRequest request = ThruCalibrationStimulus(fs);
        ASSERT_EQ(CheckStimulusRequest(request), StimulusProblem::None);
        const std::vector<int> bins = StimulusBins(request);
        ASSERT_EQ(bins.size(), 256u);
        EXPECT_EQ(bins.front(), 1);
        EXPECT_EQ(bins.back(), 3686);  // floor(0.45 x 8192)
        // The lowest 20 bins are 1 to 20, with none skipped.
        for (int k = 1; k <= 20; ++k) EXPECT_EQ(bins[k - 1], k);
    }
}

// Mismatched input paths of a card (a first-order low-pass in each, a gain in B), sampled at
// the calibration's bins and interpolated at every bin between: within 0.02 dB and 0.1 degrees.
TEST(ThruCalibration, InterpolatingTheThruAddsLessThanTheBudget) {
    struct Case {
        double fs, a_corner, b_corner, b_gain;
    };
    const Case cases[] = {
        {10240, 3000, 2200, 0.96},
        {10240, 400, 150, 1.1},
        {2560, 1000, 300, 1.0},
        {2048000, 500, 900, 0.9},
    };
    for (const Case& c : cases) {
        // Path B divided by path A is the thru that the interpolation must reproduce.
        const auto thru = [&](double f) {
            return c.b_gain * HeldLowPass(c.b_corner, f, c.fs) / HeldLowPass(c.a_corner, f, c.fs);
        };
        std::vector<double> f;
        std::vector<std::complex<double>> h;
        for (const int bin : StimulusBins(ThruCalibrationStimulus(c.fs))) {
            f.push_back(BinFrequencyHz(bin, c.fs));
            h.push_back(thru(f.back()));
        }
        double worst_db = 0, worst_deg = 0;
        // Every bin up to the last stimulus bin, 3686, including the bins between the stimulus
        // bins.
        for (int bin = 1; bin <= 3686; ++bin) {
            const double at = BinFrequencyHz(bin, c.fs);
            const std::optional<std::complex<double>> got = InterpolateReference(f, h, at);
            ASSERT_TRUE(got) << at;
            const std::complex<double> ratio = *got / thru(at);
            // A ratio of exactly 1 means no error; its magnitude in dB and its angle in degrees
            // are the two errors checked.
            worst_db = std::max(worst_db, std::abs(20 * std::log10(std::abs(ratio))));
            worst_deg = std::max(worst_deg, std::abs(std::arg(ratio)) * 180 / kPi);
        }
        EXPECT_LT(worst_db, 0.02) << c.fs << " " << c.a_corner << " " << c.b_corner;
        EXPECT_LT(worst_deg, 0.1) << c.fs << " " << c.a_corner << " " << c.b_corner;
    }
}

TEST(ThruCalibration, InterpolationIsExactAtPointsAndForPowerLawsAndEmptyOutside) {
    // Gain and phase linear in log f: H = f^-0.5 e^(j 0.3 ln f) is reproduced between points.
    const auto law = [](double f) {
        return std::pow(f, -0.5) * std::polar(1.0, 0.3 * std::log(f));
    };
    const std::vector<double> f = {10, 100, 1000};
    const std::vector<std::complex<double>> h = {law(10), law(100), law(1000)};
    // 10, 100 and 1000 are the given points; the others lie between them.
    for (const double at : {10.0, 17.0, 99.9, 100.0, 640.0, 1000.0}) {
        const auto got = InterpolateReference(f, h, at);
        ASSERT_TRUE(got) << at;
        EXPECT_NEAR(std::abs(*got - law(at)), 0.0, 1e-14) << at;
    }
    // At a given point the result must be equal, not just near.
    EXPECT_EQ(*InterpolateReference(f, h, 100.0), h[1]);
    EXPECT_FALSE(InterpolateReference(f, h, 9.99));
    EXPECT_FALSE(InterpolateReference(f, h, 1000.01));
    EXPECT_FALSE(InterpolateReference({}, {}, 10.0));
    // Phase steps across +-180 degrees the short way.
    const std::vector<std::complex<double>> across = {std::polar(1.0, 3.1), std::polar(1.0, -3.1)};
    // The two phases lie 0.083 rad apart across the cut. At 2 Hz, halfway between 1 and 4 on log
    // f, the short way gives pi, where the long way would give 0.
    EXPECT_NEAR(std::arg(*InterpolateReference(std::vector<double>{1, 4}, across, 2.0)), kPi,
                1e-12);
}

TEST(ThruCalibration, DividingRebuildsTheCurveAndRefusesPointsOutsideTheBand) {
    const double fs = 10240;
    std::vector<BinEstimate> estimates;
    std::vector<double> f;
    std::vector<std::complex<double>> thru;
    for (int bin = 1; bin <= 100; ++bin) {
        const double hz = BinFrequencyHz(bin, fs);
        // The path adds a gain of 0.9, so dividing the measured response by it must leave a 50 Hz
        // low-pass at unity gain.
        const std::complex<double> path = 0.9 * HeldLowPass(2000, hz, fs);
        f.push_back(hz);
        thru.push_back(path);
        // Estimates exist only at bins 10, 20, ..., 100, while the thru is known at every bin.
        if (bin % 10 == 0) {
            estimates.push_back({.bin = bin,
                                 .frequency_hz = hz,
                                 .response = HeldLowPass(50, hz, fs) * path,
                                 .snr_db = 60});
        }
    }
    const FrequencyResponse measured = BuildResponse(estimates);
    const std::optional<FrequencyResponse> divided = DivideByReference(measured, f, thru, fs);
    ASSERT_TRUE(divided);
    ASSERT_EQ(divided->points.size(), measured.points.size());
    for (const ResponsePoint& p : divided->points) {
        const std::complex<double> want = HeldLowPass(50, p.frequency_hz, fs);
        EXPECT_NEAR(std::abs(p.response - want), 0.0, 1e-12);
        EXPECT_NEAR(p.gain_db, 20 * std::log10(std::abs(want)), 1e-9);
        EXPECT_EQ(p.snr_db, 60);
    }
    ASSERT_TRUE(divided->fit);
    EXPECT_NEAR(divided->fit->corner_hz, 50, 1e-6);
    EXPECT_NEAR(divided->fit->dc_gain, 1, 1e-9);

    // The thru now ends at bin 50, below the estimates at bins 60 to 100, so the division must
    // refuse.
    thru.resize(50);
    f.resize(50);
    EXPECT_FALSE(DivideByReference(measured, f, thru, fs));
}

}  // namespace
}  // namespace kelm::analysis
