#pragma once

#include <complex>

namespace kelm {

// One point of a frequency-response curve, as drawn and exported: the analysis computes it,
// files/response_csv.h writes and reads it.
struct ResponsePoint {
    double frequency_hz = 0.0;
    double gain_db = 0.0;
    double phase_deg = 0.0;            // wrapped to (-180, 180]
    double phase_unwrapped_deg = 0.0;  // continuous from the lowest point
    double group_delay_s = 0.0;        // -d(phase)/d(omega); NaN for a curve of one point
    double snr_db = 0.0;
    bool flagged = false;  // snr_db below the analysis's bound, or not known
    std::complex<double> response;
};

}  // namespace kelm
