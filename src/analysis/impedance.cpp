/*
 * Turns a divider response H into the impedance of the part in series with the reference resistor,
 * along with its magnitude, phase and series C or L.
 */
#include "analysis/impedance.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kelm::analysis {

Impedance ImpedanceFromResponse(std::complex<double> h, double r_ref_ohm, double frequency_hz) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Impedance out;
    out.z = r_ref_ohm * h / (1.0 - h);
    out.magnitude_ohm = std::abs(out.z);
    out.phase_deg = std::arg(out.z) * 180.0 / std::numbers::pi;
    const double omega = 2.0 * std::numbers::pi * frequency_hz;
    const double x = out.z.imag();
    // Follows from X = -1 / (omega C) and X = omega L.
    out.series_c_farad = x < 0.0 ? -1.0 / (omega * x) : kNaN;
    out.series_l_henry = x > 0.0 ? x / omega : kNaN;
    return out;
}

}  // namespace kelm::analysis
