#pragma once

// A second-order prototype fitted to a measured response, in the sampled form the first-order
// fit uses: the continuous prototype behind the output converter's hold (zero-order hold),
// sampled at the rate. So f0 and Q are those of the analogue circuit, not of its sampled image.
//
//   low-pass   K w0^2 / (s^2 + (w0 / Q) s + w0^2)
//   high-pass  K s^2 / (s^2 + (w0 / Q) s + w0^2)
//   band-pass  K (w0 / Q) s / (s^2 + (w0 / Q) s + w0^2)

#include <complex>
#include <optional>
#include <span>

#include "analysis/frequency_response.h"

namespace kelm::analysis {

enum class SecondOrderType { LowPass, HighPass, BandPass };

// "lowpass", "highpass", "bandpass".
const char* SecondOrderTypeName(SecondOrderType type);

struct SecondOrderFit {
    SecondOrderType type = SecondOrderType::LowPass;
    double gain = 0.0;  // K: the pass band's gain (at f0 for the band-pass), as a ratio
    double f0_hz = 0.0;
    double q = 0.0;
    // Root mean square of |H - model| over root mean square of |H|, over the fitted points.
    double residual = 0.0;
};

// Fits the three prototypes to complex points (frequency, H) and keeps the best. The poles come
// from a least-squares fit of the general second-order sampled response (Sanathanan-Koerner
// rounds, as the first-order fit), mapped back through the hold; each prototype's gain is then
// fitted to the points, and its f0 and Q refined against them. Empty for fewer than three
// points or poles that no stable continuous circuit has.
std::optional<SecondOrderFit> FitSecondOrder(std::span<const double> frequency_hz,
                                             std::span<const std::complex<double>> response,
                                             double sample_rate_hz);

// Fitted to a measured curve's points as the first-order fit takes them: the flagged ones left
// out while three others remain.
std::optional<SecondOrderFit> FitSecondOrder(const FrequencyResponse& response,
                                             double sample_rate_hz);

// The fitted prototype's sampled response at one frequency.
std::complex<double> SecondOrderResponse(const SecondOrderFit& fit, double frequency_hz,
                                         double sample_rate_hz);

}  // namespace kelm::analysis
