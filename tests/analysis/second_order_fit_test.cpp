/*
 * Checks FitSecondOrder against reference responses of low-, high- and band-pass prototypes,
 * produced by an external Python process. ScipyResponse builds the command line, reads the process
 * output through popen and parses it into complex values. Each case evaluates that reference at
 * the bins StimulusBins picks and scales it by a gain. It then fits the result and compares the
 * type, f0, Q, gain and residual within 1 %. It also checks that SecondOrderResponse reproduces
 * the points. A second test shows fits refused for too few points, for a NaN and for all zeros.
 */
#include "analysis/second_order_fit.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/stimulus.h"

namespace kelm::analysis {
namespace {

// The sampled response of a prototype by scipy's zero-order-hold discretisation, run as its own
// process, at the given frequencies.
std::vector<std::complex<double>> ScipyResponse(const char* type, double f0, double q, double rate,
                                                const std::vector<double>& frequencies) {
    std::ostringstream command;
    // Seventeen significant digits let every double pass through the command text without change.
    command.precision(17);
    command << KELM_PYTHON " " KELM_SECOND_ORDER_REFERENCE " " << type << ' ' << f0 << ' ' << q
            << ' ' << rate;
    for (const double f : frequencies) command << ' ' << f;
    // Stderr is merged into the pipe so that a failing script's messages show up in the assertion
    // output.
    command << " 2>&1";
    FILE* pipe = popen(command.str().c_str(), "r");
    std::string text;
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    // A failed popen is reported as -1, so both a missing process and a nonzero exit fail here
    // with the collected text.
    EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0) << text;
    std::istringstream in(text);
    std::vector<std::complex<double>> h;
    // Reads whitespace-separated real and imaginary pairs until extraction fails. Missing or extra
    // values are then caught by the size check.
    for (double re = 0, im = 0; in >> re >> im;) h.emplace_back(re, im);
    EXPECT_EQ(h.size(), frequencies.size()) << text;
    return h;
}

TEST(SecondOrderFit, FindsThePrototypeF0AndQOfAHeldAndSampledResponse) {
    struct Case {
        const char* type;
        SecondOrderType expected;
        double f0, q, rate, gain;
        double lower_hz, upper_hz;
    };
    // Q 0.4 is below 0.5, which gives real poles. The last case runs at 204.8 kHz, where f0 lies
    // far above the other cases.
    const Case cases[] = {
        {"lowpass", SecondOrderType::LowPass, 1000, 0.707, 10240, 1.0, 20, 4000},
        {"lowpass", SecondOrderType::LowPass, 800, 3.0, 10240, 0.8, 20, 4000},
        {"lowpass", SecondOrderType::LowPass, 300, 0.4, 2560, 1.0, 5, 1200},  // real poles
        {"highpass", SecondOrderType::HighPass, 500, 2.0, 10240, 1.0, 20, 4000},
        {"bandpass", SecondOrderType::BandPass, 1500, 5.0, 10240, 1.0, 20, 4000},
        {"bandpass", SecondOrderType::BandPass, 20000, 0.8, 204800, 0.5, 200, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " f0 " + std::to_string(c.f0) + " Q " +
                     std::to_string(c.q));
        StimulusRequest request;
        request.sample_rate_hz = c.rate;
        request.lower_hz = c.lower_hz;
        request.upper_hz = c.upper_hz;
        std::vector<double> f;
        // The fit sees bin-centre frequencies, the same ones the reference is evaluated at.
        for (const int bin : StimulusBins(request)) f.push_back(BinFrequencyHz(bin, c.rate));
        std::vector<std::complex<double>> h = ScipyResponse(c.type, c.f0, c.q, c.rate, f);
        for (auto& v : h) v *= c.gain;
        ASSERT_EQ(h.size(), f.size());
        const std::optional<SecondOrderFit> fit = FitSecondOrder(f, h, c.rate);
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(fit->type, c.expected) << SecondOrderTypeName(fit->type);
        EXPECT_NEAR(fit->f0_hz, c.f0, 0.01 * c.f0);
        EXPECT_NEAR(fit->q, c.q, 0.01 * c.q);
        EXPECT_NEAR(fit->gain, c.gain, 0.01 * c.gain);
        EXPECT_LT(fit->residual, 1e-3);
        // The model the fit reports gives the points back.
        for (std::size_t i = 0; i < f.size(); i += 7)
            EXPECT_LT(std::abs(SecondOrderResponse(*fit, f[i], c.rate) - h[i]), 1e-3 * c.gain);
    }
}

TEST(SecondOrderFit, TooFewPointsOrNoNumbersGiveNoFit) {
    // Two points are too few. Three points fail when one holds a NaN or all are zero.
    const std::vector<double> f{100, 200};
    const std::vector<std::complex<double>> h{{1, 0}, {0.5, -0.5}};
    EXPECT_FALSE(FitSecondOrder(f, h, 10240).has_value());
    const std::vector<double> f3{100, 200, 300};
    const std::vector<std::complex<double>> nan{{1, 0}, {NAN, 0}, {0.2, 0}};
    EXPECT_FALSE(FitSecondOrder(f3, nan, 10240).has_value());
    EXPECT_FALSE(FitSecondOrder(f3, std::vector<std::complex<double>>(3), 10240).has_value());
}

}  // namespace
}  // namespace kelm::analysis
