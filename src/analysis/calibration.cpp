/*
 * Builds the thru-calibration stimulus request, interpolates a reference response in log
 * frequency, divides a measured response by that reference, and fits a least-squares line for
 * input calibration. DivideByReference looks up the reference at each point's frequency through
 * InterpolateReference and hands the divided points to BuildResponse. Nothing is shared between
 * calls.
 */
#include "analysis/calibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelm::analysis {

StimulusRequest ThruCalibrationStimulus(double sample_rate_hz) {
    StimulusRequest request;
    request.sample_rate_hz = sample_rate_hz;
    // The band runs from bin 1's frequency up to kThruCalibrationTopFraction of the rate.
    request.lower_hz = BinFrequencyHz(1, sample_rate_hz);
    request.upper_hz = kThruCalibrationTopFraction * sample_rate_hz;
    request.points = kThruCalibrationPoints;
    request.amplitude = 20000.0;
    request.mode = StimulusMode::Single;
    return request;
}

std::optional<std::complex<double>> InterpolateReference(std::span<const double> frequency_hz,
                                                         std::span<const std::complex<double>> h,
                                                         double at_hz) {
    // upper_bound below needs frequency_hz in ascending order.
    if (frequency_hz.empty() || frequency_hz.size() != h.size()) return std::nullopt;
    // A point's own frequency, written and read back in text, may differ in the last digit.
    const double slack = 1e-9 * at_hz;
    // The tolerance scales with the frequency: at 1000 Hz, a point up to 1e-6 Hz beyond either end
    // is still accepted and takes the end value.
    if (at_hz < frequency_hz.front() - slack || at_hz > frequency_hz.back() + slack) {
        return std::nullopt;
    }
    const auto above = std::upper_bound(frequency_hz.begin(), frequency_hz.end(), at_hz);
    if (above == frequency_hz.begin()) return h.front();
    // upper_bound returns end when at_hz is at or above the last frequency, so the last point is
    // returned exactly.
    if (above == frequency_hz.end()) return h.back();
    const std::size_t i = static_cast<std::size_t>(above - frequency_hz.begin()) - 1;
    // With neighbours at 100 and 400 Hz and at_hz 200, t = log 2 / log 4 = 0.5.
    const double t =
        std::log(at_hz / frequency_hz[i]) / std::log(frequency_hz[i + 1] / frequency_hz[i]);
    // Log of the ratio: its real part the gain step in nepers, its imaginary part the phase step
    // (the short way round, as neighbouring points are close).
    return h[i] * std::exp(t * std::log(h[i + 1] / h[i]));
}

std::optional<FrequencyResponse> DivideByReference(const FrequencyResponse& response,
                                                   std::span<const double> frequency_hz,
                                                   std::span<const std::complex<double>> h,
                                                   double sample_rate_hz) {
    std::vector<BinEstimate> divided;
    for (const ResponsePoint& point : response.points) {
        const std::optional<std::complex<double>> reference =
            InterpolateReference(frequency_hz, h, point.frequency_hz);
        // A single point outside the reference discards the whole division.
        if (!reference) return std::nullopt;
        divided.push_back({.bin = static_cast<int>(
                               std::lround(point.frequency_hz * kStimulusSamples / sample_rate_hz)),
                           .frequency_hz = point.frequency_hz,
                           .response = point.response / *reference,
                           .snr_db = point.snr_db});
    }
    return BuildResponse(std::move(divided));
}

std::optional<LineFit> FitLine(std::span<const int16_t> x, std::span<const int16_t> y) {
    if (x.empty() || x.size() != y.size()) return std::nullopt;
    const double n = static_cast<double>(x.size());
    double mean_x = 0, mean_y = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mean_x += x[i];
        mean_y += y[i];
    }
    mean_x /= n;
    mean_y /= n;
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mean_x) * (x[i] - mean_x);
        sxy += (x[i] - mean_x) * (y[i] - mean_y);
    }
    // sxx is zero when every x is equal, which includes a single sample.
    if (sxx == 0.0) return std::nullopt;
    // For x = 0, 1, 2 and y = 1, 3, 5: the means are 1 and 3, sxx = 2 and sxy = 4, so gain = 2 and
    // offset = 1.
    const double gain = sxy / sxx;
    return LineFit{.gain = gain, .offset = mean_y - gain * mean_x};
}

}  // namespace kelm::analysis
