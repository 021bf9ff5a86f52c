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
#include <string>
#include <string_view>
#include <vector>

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

// One point of a curve, as drawn and exported.
struct ResponsePoint {
    double frequency_hz = 0.0;
    double gain_db = 0.0;
    double phase_deg = 0.0;            // wrapped to (-180, 180]
    double phase_unwrapped_deg = 0.0;  // continuous from the lowest point
    double group_delay_s = 0.0;        // -d(phase)/d(omega); NaN for a curve of one point
    double snr_db = 0.0;
    bool flagged = false;  // snr_db below kFlagBelowSnrDb, or not known
    std::complex<double> response;
};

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

// The export: header `frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,
// flagged`, one row per point, flagged as 0 or 1, `.` as the decimal point whatever the
// locale, each line ended by line_end.
inline constexpr std::string_view kResponseCsvHeader =
    "frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged";
std::string FormatResponseCsv(std::span<const ResponsePoint> points,
                              std::string_view line_end = "\r\n");

// Reads an export back (a reference curve). Accepts LF or CR LF and a last line without an end.
// A frequency, gain or phase of inf or nan is refused; the group delay and SNR may be nan.
struct ResponseCsv {
    std::vector<ResponsePoint> points;
    std::string problem;  // empty when read; otherwise what is wrong and on which line
};
ResponseCsv ParseResponseCsv(std::string_view text);

}  // namespace kelm::analysis
