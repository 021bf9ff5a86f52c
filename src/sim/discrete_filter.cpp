#include "sim/discrete_filter.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kelm::sim {
namespace {

double AngularHz(double hz) { return 2.0 * std::numbers::pi * hz; }

// The hold of (n1 s + n0) / (s^2 + d1 s + d0), d0 > 0, in closed form. With the controllable
// canonical state x' = A x + B u, A = [[-d1, -d0], [1, 0]], B = [1, 0], y = [n1, n0] x, the
// discrete system is Phi = exp(A T), Gamma = A^-1 (Phi - I) B, and its transfer function is
// C adj(zI - Phi) Gamma / det(zI - Phi).
DiscreteSection ZohSecondOrder(double n1, double n0, double d1, double d0, double period) {
    // exp(A T) = e^(mT) (c I + s (A - m I)), m = tr A / 2, (A - m I)^2 = delta2 I.
    const double m = -d1 / 2.0;
    const double delta2 = m * m - d0;
    double c = 1.0, s = period;
    if (delta2 > 0.0) {
        const double delta = std::sqrt(delta2);
        c = std::cosh(delta * period);
        s = std::sinh(delta * period) / delta;
    } else if (delta2 < 0.0) {
        const double beta = std::sqrt(-delta2);
        c = std::cos(beta * period);
        s = std::sin(beta * period) / beta;
    }
    const double decay = std::exp(m * period);
    const double p11 = decay * (c + s * (-d1 - m));
    const double p12 = decay * s * -d0;
    const double p21 = decay * s;
    const double p22 = decay * (c - s * m);
    // Gamma = A^-1 (Phi - I) [1, 0], A^-1 = [[0, 1], [-1 / d0, -d1 / d0]].
    const double g1 = p21;
    const double g2 = (-(p11 - 1.0) - d1 * p21) / d0;
    // adj(zI - Phi) = z I + [[-p22, p12], [p21, -p11]].
    const double lead = n1 * g1 + n0 * g2;
    const double k1 = -p22 * g1 + p12 * g2;
    const double k2 = p21 * g1 - p11 * g2;
    const double trail = n1 * k1 + n0 * k2;
    return {.b = {0.0, lead, trail}, .a = {-(p11 + p22), std::exp(-d1 * period)}};
}

}  // namespace

std::complex<double> DiscreteSection::Response(double f_hz, double sample_rate_hz) const {
    const std::complex<double> z1 = std::polar(1.0, -AngularHz(f_hz) / sample_rate_hz);
    return (b[0] + z1 * (b[1] + z1 * b[2])) / (1.0 + z1 * (a[0] + z1 * a[1]));
}

DiscreteSection ZohFirstOrderLowPass(double corner_hz, double sample_rate_hz) {
    const double a = std::exp(-AngularHz(corner_hz) / sample_rate_hz);
    return {.b = {0.0, 1.0 - a, 0.0}, .a = {-a, 0.0}};
}

DiscreteSection ZohFirstOrderHighPass(double corner_hz, double sample_rate_hz) {
    // 1 minus the low-pass: the held step passes at once and then decays.
    const double a = std::exp(-AngularHz(corner_hz) / sample_rate_hz);
    return {.b = {1.0, -1.0, 0.0}, .a = {-a, 0.0}};
}

DiscreteSection ZohSecondOrderLowPass(double natural_hz, double q, double sample_rate_hz) {
    const double w0 = AngularHz(natural_hz);
    return ZohSecondOrder(0.0, w0 * w0, w0 / q, w0 * w0, 1.0 / sample_rate_hz);
}

DiscreteSection ZohSecondOrderBandPass(double natural_hz, double q, double sample_rate_hz) {
    const double w0 = AngularHz(natural_hz);
    return ZohSecondOrder(w0 / q, 0.0, w0 / q, w0 * w0, 1.0 / sample_rate_hz);
}

DiscreteFilter::DiscreteFilter(std::vector<DiscreteSection> sections) {
    for (DiscreteSection& section : sections) stages_.push_back({.section = section});
}

double DiscreteFilter::Step(double x) {
    for (Stage& stage : stages_) {
        const DiscreteSection& s = stage.section;
        // Terms in this order keep a first-order low-pass at exactly (1 - a) x[n-1] + a y[n-1].
        const double y = s.b[0] * x + s.b[1] * stage.x1 + s.b[2] * stage.x2 - s.a[0] * stage.y1 -
                         s.a[1] * stage.y2;
        stage.x2 = std::exchange(stage.x1, x);
        stage.y2 = std::exchange(stage.y1, y);
        x = y;
    }
    return x;
}

std::complex<double> DiscreteFilter::Response(double f_hz, double sample_rate_hz) const {
    std::complex<double> h = 1.0;
    for (const Stage& stage : stages_) h *= stage.section.Response(f_hz, sample_rate_hz);
    return h;
}

}  // namespace kelm::sim
