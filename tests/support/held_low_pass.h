#pragma once

#include <cmath>
#include <complex>
#include <numbers>

namespace kelm::testing {

// The second-order low-pass w0^2 / (s^2 + (w0/Q) s + w0^2) behind the output's hold, from its
// continuous step response s(t): the hold makes the discrete step response s(nT), so
// H(e^jw) = sum over n >= 1 of (s(nT) - s((n-1)T)) e^-jwn. An independent reference for the
// simulated card's lowpass2 model (Q above 1/2).
inline std::complex<double> HeldLowPass2(double natural_hz, double q, double f, double fs) {
    constexpr double kPi = std::numbers::pi;
    const double w0 = 2 * kPi * natural_hz, zeta = 1 / (2 * q), sigma = zeta * w0;
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const auto step = [&](double t) {
        return 1 - std::exp(-sigma * t) * (std::cos(wd * t) + sigma / wd * std::sin(wd * t));
    };
    std::complex<double> h = 0;
    for (int n = 1; n < 4000; ++n) {
        h += (step(n / fs) - step((n - 1) / fs)) * std::polar(1.0, -2 * kPi * f * n / fs);
    }
    return h;
}

}  // namespace kelm::testing
