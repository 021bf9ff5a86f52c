/*
 * Checks the zero-order-hold discretization of the simulator's analog sections and the cascade
 * that runs them. Each prototype pairs a section built at 10.24 kHz with the closed-form step
 * response of its continuous circuit, and a filter stepped with 1.0 must match it at every sample
 * time. The coefficients are also compared with reference values, and a cascade must settle on the
 * product of its sections' responses.
 */
#include "sim/discrete_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace kelm::sim {
namespace {

constexpr double kPi = std::numbers::pi;

// Pairs a discretized section with the continuous step response it must reproduce, the name
// labelling failures.
struct Prototype {
    std::string name;
    DiscreteSection section;
    // The continuous circuit's response to a unit step at t >= 0.
    std::function<double(double)> step;
};

// The second-order circuits' step responses, underdamped or overdamped, in closed form.
double LowPass2Step(double hz, double q, double t) {
    // zeta = 1 / (2Q) and sigma = zeta × w0 is the decay rate; Q 0.7071 gives zeta about 0.707 and
    // Q 8 about 0.06, both underdamped, while Q 0.4 gives zeta 1.25, overdamped.
    const double w0 = 2 * kPi * hz, zeta = 1 / (2 * q), sigma = zeta * w0;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-sigma * t) * (std::cos(wd * t) + sigma / wd * std::sin(wd * t));
    }
    // Two real negative poles; at t = 0 the fraction is (p2 - p1) / (p1 - p2) = -1, so the
    // response starts at 0.
    const double root = w0 * std::sqrt(zeta * zeta - 1), p1 = -sigma + root, p2 = -sigma - root;
    return 1 + (p2 * std::exp(p1 * t) - p1 * std::exp(p2 * t)) / (p1 - p2);
}
double BandPass2Step(double hz, double q, double t) {
    // (w0/Q) times the impulse response of 1 / (s^2 + (w0/Q) s + w0^2).
    const double w0 = 2 * kPi * hz, zeta = 1 / (2 * q), wd = w0 * std::sqrt(1 - zeta * zeta);
    // Only the underdamped form is written, which the one band-pass case meets with Q 5, zeta 0.1;
    // it starts at 0 and decays back to 0.
    return w0 / q * std::exp(-zeta * w0 * t) * std::sin(wd * t) / wd;
}

TEST(ZeroOrderHold, DiscreteStepResponseIsTheContinuousOneAtEverySample) {
    const double fs = 10240.0, period = 1 / fs;
    const Prototype prototypes[] = {
        {"rc 1000", ZohFirstOrderLowPass(1000, fs),
         [](double t) { return 1 - std::exp(-2 * kPi * 1000 * t); }},
        {"highpass1 300", ZohFirstOrderHighPass(300, fs),
         [](double t) { return std::exp(-2 * kPi * 300 * t); }},
        {"lowpass2 1000 Q 0.7071", ZohSecondOrderLowPass(1000, 0.7071, fs),
         [](double t) { return LowPass2Step(1000, 0.7071, t); }},
        {"lowpass2 300 Q 0.4", ZohSecondOrderLowPass(300, 0.4, fs),
         [](double t) { return LowPass2Step(300, 0.4, t); }},
        {"lowpass2 4000 Q 8", ZohSecondOrderLowPass(4000, 8, fs),
         [](double t) { return LowPass2Step(4000, 8, t); }},
        {"bandpass2 1500 Q 5", ZohSecondOrderBandPass(1500, 5, fs),
         [](double t) { return BandPass2Step(1500, 5, t); }},
    };
    for (const Prototype& p : prototypes) {
        DiscreteFilter filter({p.section});
        for (int n = 0; n < 400; ++n) {
            // A held step is the step itself, so the hold-equivalent filter samples the continuous
            // response exactly and 1e-12 allows only rounding; sample 0 is 0 for the low passes
            // and 1 for the high pass.
            ASSERT_NEAR(filter.Step(1.0), p.step(n * period), 1e-12) << p.name << " sample " << n;
        }
    }
}

TEST(ZeroOrderHold, CoefficientsAgreeWithScipyCont2Discrete) {
    // scipy.signal.cont2discrete((num, den), 1 / 10240, method="zoh"), b and a.
    struct Case {
        std::string name;
        DiscreteSection section;
        double b0, b1, b2, a1, a2;
    };
    const double fs = 10240.0;
    // b holds three numerator taps and a the two denominator taps after the leading 1, so a[0] is
    // a1; first-order sections leave b[2] and a[1] at 0. For rc, a1 = -exp(-2π × 1000 / 10240) ≈
    // -0.5414 and b1 = 1 + a1 ≈ 0.4586.
    const Case cases[] = {
        {"rc 1000", ZohFirstOrderLowPass(1000, fs), 0, 0.45859751678325145, 0, -0.54140248321674866,
         0},
        {"highpass1 300", ZohFirstOrderHighPass(300, fs), 1, -0.99999999999999989, 0,
         -0.83187116946276307, 0},
        {"lowpass2 1000 0.7071", ZohSecondOrderLowPass(1000, 0.7071, fs), 0, 0.13963750422272936,
         0.10435213423146195, -1.1759018777977475, 0.41989151625193877},
        {"lowpass2 300 0.4", ZohSecondOrderLowPass(300, 0.4, fs), 0, 0.01457692428052848,
         0.012504754874277935, -1.6040793600187848, 0.63116103917359134},
        {"bandpass2 1500 5", ZohSecondOrderBandPass(1500, 5, fs), 0, 0.14538940000531464,
         -0.14538940000531442, -1.1112222964350633, 0.83187116946276296},
    };
    for (const Case& c : cases) {
        const DiscreteSection& s = c.section;
        EXPECT_NEAR(s.b[0], c.b0, 1e-13) << c.name;
        EXPECT_NEAR(s.b[1], c.b1, 1e-13) << c.name;
        EXPECT_NEAR(s.b[2], c.b2, 1e-13) << c.name;
        EXPECT_NEAR(s.a[0], c.a1, 1e-13) << c.name;
        EXPECT_NEAR(s.a[1], c.a2, 1e-13) << c.name;
    }
}

TEST(DiscreteFilter, CascadeSettlesOnTheProductOfItsSectionsResponses) {
    const double fs = 10240.0;
    const DiscreteFilter reference(
        {ZohSecondOrderLowPass(1000, 0.7071, fs), ZohFirstOrderLowPass(2200, fs)});
    for (const double f : {50.0, 900.0, 3500.0}) {
        const std::complex<double> h = ZohSecondOrderLowPass(1000, 0.7071, fs).Response(f, fs) *
                                       ZohFirstOrderLowPass(2200, fs).Response(f, fs);
        EXPECT_NEAR(std::abs(reference.Response(f, fs) - h), 0.0, 1e-14) << f;
        // Each frequency runs a fresh copy from rest, and the first 5000 of 6000 samples are
        // skipped so the transients have died before the output is compared with the sine scaled
        // by |h| and shifted by arg h.
        DiscreteFilter filter = reference;
        const double w = 2 * kPi * f / fs;
        for (int n = 0; n < 6000; ++n) {
            const double y = filter.Step(std::sin(w * n));
            if (n < 5000) continue;
            ASSERT_NEAR(y, std::abs(h) * std::sin(w * n + std::arg(h)), 1e-9) << f << " " << n;
        }
    }
    // No sections: the signal passes unchanged.
    DiscreteFilter thru;
    EXPECT_EQ(thru.Step(123.25), 123.25);
    EXPECT_EQ(thru.Response(1000, fs), std::complex<double>(1.0));
}

}  // namespace
}  // namespace kelm::sim
