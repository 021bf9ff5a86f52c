/*
 * Computes one channel's plain measures (mean, root mean square, peak to peak) and its main
 * frequency, and the gain and phase of one record against another at a given frequency.
 * FourierSum, a windowed single-frequency Fourier sum built by rotating a phasor, serves both
 * MainFrequency and GainPhaseAt. MainFrequency takes the coarse peak from MagnitudeSpectrum and
 * PeakBin, then refines it by golden-section search on FourierSum's magnitude. Measure gathers the
 * four channel figures.
 */
#include "analysis/signal_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace kelm::analysis {

namespace {

// sum over i of w[i] (x[i] - offset) e^{-j 2 pi f i / rate}, the phasor kept by rotation. Over the
// card's 8192 samples the rotation's rounding stays far below a count.
std::complex<double> FourierSum(std::span<const double> x, std::span<const double> w, double offset,
                                double frequency_hz, double rate_hz) {
    const double step = -2.0 * std::numbers::pi * frequency_hz / rate_hz;
    const std::complex<double> rotation(std::cos(step), std::sin(step));
    std::complex<double> phasor(1.0, 0.0);
    std::complex<double> sum(0.0, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // w must be at least as long as x; every caller passes WindowWeights built for the same
        // length.
        sum += w[i] * (x[i] - offset) * phasor;
        phasor *= rotation;
        // Renormalise now and then so the phasor's length does not drift.
        if ((i & 1023) == 1023) phasor /= std::abs(phasor);
    }
    return sum;
}

}  // namespace

double Mean(std::span<const double> samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (double v : samples) sum += v;
    return sum / static_cast<double>(samples.size());
}

double Rms(std::span<const double> samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (double v : samples) sum += v * v;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double PeakToPeak(std::span<const double> samples) {
    if (samples.empty()) return 0.0;
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    return *high - *low;
}

std::vector<double> WindowWeights(std::size_t n, SpectrumWindow window) {
    std::vector<double> weights(n, 1.0);
    if (window == SpectrumWindow::Hann) {
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing by n rather than n - 1 gives the periodic form; for n = 4 the weights are
            // 0, 0.5, 1, 0.5.
            weights[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(n));
        }
    }
    return weights;
}

double MainFrequency(std::span<const double> samples, double rate_hz) {
    // A zero peak to peak catches a constant record, which has no tone to find.
    if (samples.size() < 2 || !(rate_hz > 0.0) || PeakToPeak(samples) == 0.0) return 0.0;
    const double mean = Mean(samples);
    std::vector<double> ac(samples.begin(), samples.end());
    for (double& v : ac) v -= mean;
    const Spectrum spectrum = MagnitudeSpectrum(ac, rate_hz, SpectrumWindow::Hann);
    const std::size_t peak = PeakBin(spectrum);
    // With at least two samples the spectrum has at least two bins, so 0 arrives only from an
    // empty spectrum, such as one from a rate that is not finite.
    if (peak == 0) return 0.0;

    // Golden-section search for the largest |sum| within one bin of the peak bin: the Hann main
    // lobe is two bins wide either side, so the magnitude has one maximum in there.
    const std::vector<double> weights = WindowWeights(ac.size(), SpectrumWindow::Hann);
    auto magnitude = [&](double f) { return std::abs(FourierSum(ac, weights, 0.0, f, rate_hz)); };
    const double width = spectrum.bin_width_hz;
    // The bracket is clamped to 0 .. rate / 2; with a peak at bin 1 and 10 Hz bins it runs from 0
    // to 20 Hz.
    double low = std::max(spectrum.frequency_hz[peak] - width, 0.0);
    double high = std::min(spectrum.frequency_hz[peak] + width, rate_hz / 2.0);
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // The two probes sit at 0.382 and 0.618 of the bracket, so each step reuses one of them; for 0
    // to 20 Hz they start at 7.64 and 12.36 Hz.
    double left = high - ratio * (high - low);
    double right = low + ratio * (high - low);
    double left_value = magnitude(left);
    double right_value = magnitude(right);
    // 40 steps shrink two bins to about 1e-8 of a bin.
    for (int step = 0; step < 40; ++step) {
        // The larger value at right means the maximum lies beyond left, so low .. left is dropped.
        if (left_value < right_value) {
            low = left;
            left = right;
            left_value = right_value;
            right = low + ratio * (high - low);
            right_value = magnitude(right);
        } else {
            high = right;
            right = left;
            right_value = left_value;
            left = high - ratio * (high - low);
            left_value = magnitude(left);
        }
    }
    return (low + high) / 2.0;
}

ChannelMeasures Measure(std::span<const double> samples, double rate_hz) {
    return {Mean(samples), Rms(samples), PeakToPeak(samples), MainFrequency(samples, rate_hz)};
}

std::optional<GainPhase> GainPhaseAt(std::span<const double> a, std::span<const double> b,
                                     double frequency_hz, double rate_hz) {
    if (a.size() != b.size() || a.size() < 2 || !(rate_hz > 0.0) || !std::isfinite(frequency_hz)) {
        return std::nullopt;
    }
    const std::vector<double> weights = WindowWeights(a.size(), SpectrumWindow::Hann);
    // Each record has its own mean taken off, so an offset cannot leak into the sum at the tone.
    const std::complex<double> xa = FourierSum(a, weights, Mean(a), frequency_hz, rate_hz);
    const std::complex<double> xb = FourierSum(b, weights, Mean(b), frequency_hz, rate_hz);
    if (std::abs(xa) == 0.0) return std::nullopt;
    const std::complex<double> h = xb / xa;
    // A B with no component there reads the floor gain and zero phase instead of minus infinity.
    if (std::abs(h) == 0.0) return GainPhase{kFloorDb, 0.0};
    double phase = std::arg(h) * 180.0 / std::numbers::pi;
    // std::arg can return -pi, for example when B = -A with a negative-zero imaginary part; it is
    // moved to +180 to keep the range (-180, 180].
    if (phase <= -180.0) phase += 360.0;
    return GainPhase{20.0 * std::log10(std::abs(h)), phase};
}

}  // namespace kelm::analysis
