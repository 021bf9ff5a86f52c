#include "analysis/stability_margins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace kelm::analysis {
namespace {

using Loop = std::function<std::complex<double>(double omega)>;

// The loop's response at 200 points from 1 Hz to 100 kHz, through the same road as a
// measurement (wrapped and unwrapped phase).
FrequencyResponse Sampled(const Loop& loop) {
    std::vector<BinEstimate> estimates;
    for (int i = 0; i < 200; ++i) {
        const double f = std::pow(10.0, 5.0 * i / 199.0);
        estimates.push_back({.bin = i + 1,
                             .frequency_hz = f,
                             .response = loop(2.0 * std::numbers::pi * f),
                             .snr_db = 60.0});
    }
    return BuildResponse(estimates);
}

// Where |loop| is 1, by bisection on log frequency between two frequencies that bracket it.
double UnitGainOmega(const Loop& loop, double low, double high) {
    for (int i = 0; i < 200; ++i) {
        const double mid = std::sqrt(low * high);
        (std::abs(loop(mid)) > 1.0 ? low : high) = mid;
    }
    return std::sqrt(low * high);
}

TEST(StabilityMargins, MarginsOfLoopsFromTheirFormulas) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const std::complex<double> j(0.0, 1.0);
    // An integrator at 100 Hz with a double pole at 1 kHz: the phase reaches -180 degrees at
    // 1 kHz exactly, where the gain is 1 / (10 * 2).
    const Loop stable = [&](double w) {
        const std::complex<double> pole = 1.0 + j * w / (kTwoPi * 1000.0);
        return 1.0 / (j * w / (kTwoPi * 100.0) * pole * pole);
    };
    // Gain 10 over a triple pole at 100 Hz: -180 degrees at sqrt(3) times the pole, where the
    // gain is 10 / 8, so both margins are negative.
    const Loop unstable = [&](double w) {
        const std::complex<double> pole = 1.0 + j * w / (kTwoPi * 100.0);
        return 10.0 / (pole * pole * pole);
    };
    struct Case {
        const char* name;
        Loop loop;
        double gain_margin_db, phase_crossover_hz;
    };
    const Case cases[] = {
        {"stable", stable, -20.0 * std::log10(1.0 / 20.0), 1000.0},
        {"unstable", unstable, -20.0 * std::log10(10.0 / 8.0), 100.0 * std::sqrt(3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StabilityMargins m = FindStabilityMargins(Sampled(c.loop).points);
        const double crossover = UnitGainOmega(c.loop, kTwoPi, kTwoPi * 1e5);
        const double phase_margin =
            std::remainder(180.0 + std::arg(c.loop(crossover)) * 180.0 / std::numbers::pi, 360.0);
        ASSERT_TRUE(m.phase_margin_deg && m.gain_margin_db);
        // Interpolating between points 6 % apart in frequency.
        EXPECT_NEAR(*m.phase_margin_deg, phase_margin, 0.2);
        EXPECT_NEAR(*m.gain_crossover_hz, crossover / kTwoPi, 0.01 * crossover / kTwoPi);
        EXPECT_NEAR(*m.gain_margin_db, c.gain_margin_db, 0.05);
        EXPECT_NEAR(*m.phase_crossover_hz, c.phase_crossover_hz, 0.01 * c.phase_crossover_hz);
    }
}

TEST(StabilityMargins, NoCrossingGivesNoMargin) {
    const std::complex<double> j(0.0, 1.0);
    // Half gain through one pole: never 0 dB, never -180 degrees.
    const FrequencyResponse low_pass =
        Sampled([&](double w) { return 0.5 / (1.0 + j * w / (2.0 * std::numbers::pi * 1000.0)); });
    const StabilityMargins m = FindStabilityMargins(low_pass.points);
    EXPECT_FALSE(m.phase_margin_deg.has_value());
    EXPECT_FALSE(m.gain_margin_db.has_value());
    EXPECT_FALSE(FindStabilityMargins({}).phase_margin_deg.has_value());
}

}  // namespace
}  // namespace kelm::analysis
