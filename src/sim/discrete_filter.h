#pragma once

// The continuous circuits of the card model as the card samples them. The output converter
// holds each sample for a whole period, so every continuous prototype H(s) is turned into a
// discrete one by the zero-order hold (step invariance: the discrete step response equals the
// continuous one at t = nT), and blocks in a row are simply cascaded.

#include <array>
#include <complex>
#include <vector>

namespace kelm::sim {

// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct DiscreteSection {
    std::array<double, 3> b{1.0, 0.0, 0.0};
    std::array<double, 2> a{0.0, 0.0};

    // The response at f, with fs the rate the section was made for.
    std::complex<double> Response(double f_hz, double sample_rate_hz) const;
};

// The zero-order-hold discretisations, at sample rate fs, of
//   1 / (1 + s/wc)                  (first-order low-pass: the RC and the input filters),
//   (s/wc) / (1 + s/wc)             (first-order high-pass),
//   w0^2 / (s^2 + (w0/Q) s + w0^2)  (second-order low-pass),
//   (w0/Q) s / (s^2 + (w0/Q) s + w0^2)  (second-order band-pass),
// with wc = 2 pi corner_hz and w0 = 2 pi natural_hz. The low-pass gives exactly
// y[n] = a y[n-1] + (1 - a) x[n-1], a = exp(-wc / fs): the held x[n-1] charges the capacitor for
// a whole period before y[n] is taken.
DiscreteSection ZohFirstOrderLowPass(double corner_hz, double sample_rate_hz);
DiscreteSection ZohFirstOrderHighPass(double corner_hz, double sample_rate_hz);
DiscreteSection ZohSecondOrderLowPass(double natural_hz, double q, double sample_rate_hz);
DiscreteSection ZohSecondOrderBandPass(double natural_hz, double q, double sample_rate_hz);

// Sections in a row, each at rest (inputs and outputs 0) to begin with.
class DiscreteFilter {
public:
    DiscreteFilter() = default;
    explicit DiscreteFilter(std::vector<DiscreteSection> sections);

    // Takes x[n], gives y[n].
    double Step(double x);
    std::complex<double> Response(double f_hz, double sample_rate_hz) const;

private:
    struct Stage {
        DiscreteSection section;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    std::vector<Stage> stages_;
};

}  // namespace kelm::sim
