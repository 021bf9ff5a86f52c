#pragma once

// Thru calibration: a reference response measured with channel B wired straight to the output
// (B / A of the card's own input paths), by which every later curve at the same rate is divided,
// so that a mismatch of the two inputs in gain, delay or bandwidth drops out of H = B / A.

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"

namespace kelm::analysis {

// The thru measurement at a rate: one multisine over the usable band, the lowest bin (fs / 8192)
// to 0.45 fs, 256 points spread on a logarithmic scale. The first 30 or so bins are all taken
// and the spacing above stays below 3.3 %, so that interpolating the response of the card's
// inputs adds far less than 0.02 dB and 0.1 degrees.
StimulusRequest ThruCalibrationStimulus(double sample_rate_hz);
inline constexpr int kThruCalibrationPoints = 256;
inline constexpr double kThruCalibrationTopFraction = 0.45;

// The reference at f: between two of its points, the complex ratio of the points raised to the
// fraction of the way in log frequency (gain in dB and unwrapped phase both linear in log f);
// exactly a point's value at its own frequency. Empty outside the reference's frequencies.
std::optional<std::complex<double>> InterpolateReference(std::span<const double> frequency_hz,
                                                         std::span<const std::complex<double>> h,
                                                         double at_hz);

// The curve divided by the reference, point by point, with phases, group delay, fit and -3 dB
// point worked out again. Empty (nothing divided) when any point lies outside the reference's
// frequencies or the reference is empty.
std::optional<FrequencyResponse> DivideByReference(const FrequencyResponse& response,
                                                   std::span<const double> frequency_hz,
                                                   std::span<const std::complex<double>> h,
                                                   double sample_rate_hz);

// Input calibration: y ~ gain x + offset by least squares, for an input channel y recorded
// against the output x. Empty when x does not vary (or the spans differ in length or are empty).
struct LineFit {
    double gain = 0.0;
    double offset = 0.0;
};
std::optional<LineFit> FitLine(std::span<const int16_t> x, std::span<const int16_t> y);

}  // namespace kelm::analysis
