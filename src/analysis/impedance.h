#pragma once

// The impedance of a part in series with a known resistor, from the response measured across
// the part: A is the voltage across both, B the voltage across the part, so H = B / A =
// Z / (R + Z) and Z = R H / (1 - H).

#include <complex>

namespace kelm::analysis {

struct Impedance {
    std::complex<double> z;  // ohms; not finite where H is 1 (the part is an open circuit)
    double magnitude_ohm = 0.0;
    double phase_deg = 0.0;
    // The series capacitance (X < 0) or inductance (X > 0) that gives X at the frequency; NaN for
    // the other, and for both where X is 0.
    double series_c_farad = 0.0;
    double series_l_henry = 0.0;
};

Impedance ImpedanceFromResponse(std::complex<double> h, double r_ref_ohm, double frequency_hz);

}  // namespace kelm::analysis
