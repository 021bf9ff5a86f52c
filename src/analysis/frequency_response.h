#pragma once

// The frequency response of the circuit between the card's output and channel B, from one
// recorded pass of channel A (the output's loopback) and channel B: H(k) = B(k) / A(k) at the
// excited bins. Dividing by the recorded A, not by the stimulus, cancels the card's own
// scaling and converters. The pass must be periodic in 8192 samples (a coherent stimulus, the
// card in steady state), so no window is applied.

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/response_point.h"

namespace kelm::analysis {

// Points whose signal-to-noise ratio is below this are flagged (kept, drawn hollow).
inline constexpr double kFlagBelowSnrDb = 20.0;

// One excited bin as measured.
struct BinEstimate {
    int bin = 0;
    double frequency_hz = 0.0;
    std::complex<double> response;  // B(k) / A(k)
    // Power at the bin over the mean power of the nearest unexcited bins around it, the worse of
    // channels A and B, in dB. NaN when no bin around it is unexcited.
    double snr_db = 0.0;
};

// One point of a curve, as drawn and exported (files/response_csv.h); flagged below
// kFlagBelowSnrDb.
using ResponsePoint = kelm::ResponsePoint;

// A first-order low-pass fitted to the complex points: the response of an RC behind the output
// converter's hold, sampled at fs, H(e^jw) = K (1 - a) e^-jw / (1 - a e^-jw), a =
// exp(-2 pi fc / fs). This is what a real converter-RC-converter chain measures, so fc is the
// RC's corner; its -3 dB point lies a little higher (1030.4 Hz for 1 kHz at 10.24 kHz).
struct LowPassFit {
    double dc_gain = 0.0;  // K
    double corner_hz = 0.0;
    // Root mean square of |H - model| over root mean square of |H|, over the fitted points.
    double residual = 0.0;
};

struct FrequencyResponse {
    std::vector<ResponsePoint> points;  // ascending frequency
    std::optional<LowPassFit> fit;      // empty when the points fit no low-pass (0 < a < 1)
    // Where the gain first falls 3 dB below the lowest point's, interpolated on log frequency.
    std::optional<double> minus_3db_hz;
};

// H and the signal-to-noise ratio at each of the bins (ascending, 1 to n/2 - 1), from the
// first 8192 samples of each channel. Noise is measured on up to 8 bins on each side of a bin
// that are neither excited nor DC.
std::vector<BinEstimate> EstimateBins(std::span<const int16_t> channel_a,
                                      std::span<const int16_t> channel_b, std::span<const int> bins,
                                      double sample_rate_hz);
// The same from channels of any scale, such as the mean of several recordings.
std::vector<BinEstimate> EstimateBins(std::span<const double> channel_a,
                                      std::span<const double> channel_b, std::span<const int> bins,
                                      double sample_rate_hz);

// The bins of a recording where A carries energy: every bin from 1 to 4095 whose power is no
// more than 40 dB below A's strongest bin. Empty for a silent A.
std::vector<int> BinsWithEnergy(std::span<const int16_t> channel_a);

// Points, fit and -3 dB point from estimates (any order; sorted here).
FrequencyResponse BuildResponse(std::vector<BinEstimate> estimates);

// A whole analysis of one recorded pass, for a results file: BinsWithEnergy, EstimateBins,
// BuildResponse.
FrequencyResponse AnalyzeRecording(std::span<const int16_t> channel_a,
                                   std::span<const int16_t> channel_b, double sample_rate_hz);

// Phase helpers, in degrees.
double WrapPhaseDeg(double deg);  // into (-180, 180]
std::vector<double> UnwrapPhaseDeg(std::span<const double> wrapped);
// -d(phase)/d(omega) in seconds at each frequency, phase unwrapped in degrees; the derivative
// of the parabola through each point and its neighbours, exact for uneven spacing.
std::vector<double> GroupDelaySeconds(std::span<const double> frequency_hz,
                                      std::span<const double> phase_unwrapped_deg);

// Least squares of the sampled first-order low-pass above to complex points (frequency, H).
std::optional<LowPassFit> FitFirstOrderLowPass(std::span<const double> frequency_hz,
                                               std::span<const std::complex<double>> response,
                                               double sample_rate_hz);
// The model itself at one frequency.
std::complex<double> FirstOrderLowPassResponse(const LowPassFit& fit, double frequency_hz,
                                               double sample_rate_hz);

std::optional<double> Minus3DbFrequency(std::span<const double> frequency_hz,
                                        std::span<const double> gain_db);

}  // namespace kelm::analysis
