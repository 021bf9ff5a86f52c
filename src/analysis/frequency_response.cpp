/*
 * Turns one recorded pass of channels A and B into a measured frequency response. The two real
 * spectra give H = B / A at each excited bin, with a signal-to-noise figure taken from nearby
 * unexcited bins. BuildResponse then sorts these estimates, derives gain, wrapped and unwrapped
 * phase and group delay, fits a sampled first-order low-pass and finds the -3 dB point.
 * AnalyzeRecording chains BinsWithEnergy, EstimateBins and BuildResponse, and each step can also
 * be called alone.
 */
#include "analysis/frequency_response.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/fourier_transform.h"
#include "analysis/stimulus.h"

namespace kelm::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// kStimulusSamples / 2 is the Nyquist bin, which is left out, so usable bins run from 1 to this
// value (4095 for 8192 samples).
constexpr int kHighestBin = kStimulusSamples / 2 - 1;
// Noise bins taken on each side of a point, and how far the search for them goes.
constexpr int kNoiseBinsPerSide = 8;
// A side crowded with excited bins can yield fewer than eight noise bins within this span.
constexpr int kNoiseSearchSpan = 64;
// BinsWithEnergy: a bin carries energy when its power is within this of A's strongest.
constexpr double kEnergyBelowPeak = 1e-4;  // -40 dB
// Sanathanan-Koerner rounds of the low-pass fit; it settles in three or four.
constexpr int kFitRounds = 12;

// A NaN noise gives NaN, zero noise under a nonzero signal gives +infinity, and zero signal over
// nonzero noise gives -infinity.
double PowerDb(double signal, double noise) { return 10.0 * std::log10(signal / noise); }

// Mean power of the nearest unexcited bins around `bin` (excited marks the excited ones); NaN
// when there are none.
double NoisePower(const std::vector<std::complex<double>>& spectrum,
                  const std::vector<bool>& excited, int bin) {
    double sum = 0.0;
    int count = 0;
    // Each side is searched on its own, so up to eight bins come from below and up to eight from
    // above, never sixteen from the nearer side.
    for (const int direction : {-1, 1}) {
        int taken = 0;
        for (int d = 1; d <= kNoiseSearchSpan && taken < kNoiseBinsPerSide; ++d) {
            const int j = bin + direction * d;
            // Break, not continue: past bin 1 or kHighestBin there is nothing more on this side,
            // and DC is never taken as noise.
            if (j < 1 || j > kHighestBin) break;
            // Excited bins hold stimulus rather than noise, so they are stepped over without
            // counting toward the eight.
            if (excited[j]) continue;
            sum += std::norm(spectrum[j]);
            ++count;
            ++taken;
        }
    }
    // This is the mean power per bin; for example, three bins of power 1, 2 and 3 give 2.
    return count == 0 ? kNaN : sum / count;
}

}  // namespace

namespace {

template <typename Sample>
std::vector<BinEstimate> EstimateBinsOf(std::span<const Sample> channel_a,
                                        std::span<const Sample> channel_b,
                                        std::span<const int> bins, double sample_rate_hz) {
    // Shorter records give no estimates, and longer ones are cut to one period so that no window
    // is needed.
    if (channel_a.size() < kStimulusSamples || channel_b.size() < kStimulusSamples) return {};
    const auto a = RealSpectrum(channel_a.first(kStimulusSamples));
    const auto b = RealSpectrum(channel_b.first(kStimulusSamples));
    // The vector covers bins 0 to n/2, so NoisePower can index any neighbour from 1 to
    // kHighestBin.
    std::vector<bool> excited(kStimulusSamples / 2 + 1, false);
    excited[0] = true;  // DC carries offsets, never noise
    // All requested bins are marked before any SNR is taken, so one excited bin is never counted
    // as another's noise.
    for (const int k : bins) {
        if (k >= 1 && k <= kHighestBin) excited[k] = true;
    }

    std::vector<BinEstimate> out;
    out.reserve(bins.size());
    for (const int k : bins) {
        // Out-of-range bins give no estimate, so the output can be shorter than bins, but it keeps
        // their order.
        if (k < 1 || k > kHighestBin) continue;
        // The worse channel's SNR is kept, and the result is NaN if either channel has no noise
        // bins.
        const double snr_a = PowerDb(std::norm(a[k]), NoisePower(a, excited, k));
        const double snr_b = PowerDb(std::norm(b[k]), NoisePower(b, excited, k));
        out.push_back(
            {.bin = k,
             .frequency_hz = BinFrequencyHz(k, sample_rate_hz),
             .response = b[k] / a[k],
             .snr_db = std::isnan(snr_a) || std::isnan(snr_b) ? kNaN : std::min(snr_a, snr_b)});
    }
    return out;
}

}  // namespace

// The ratio B / A cancels scale, so counts and doubles give the same H.
std::vector<BinEstimate> EstimateBins(std::span<const int16_t> channel_a,
                                      std::span<const int16_t> channel_b, std::span<const int> bins,
                                      double sample_rate_hz) {
    return EstimateBinsOf(channel_a, channel_b, bins, sample_rate_hz);
}

std::vector<BinEstimate> EstimateBins(std::span<const double> channel_a,
                                      std::span<const double> channel_b, std::span<const int> bins,
                                      double sample_rate_hz) {
    return EstimateBinsOf(channel_a, channel_b, bins, sample_rate_hz);
}

std::vector<int> BinsWithEnergy(std::span<const int16_t> channel_a) {
    if (channel_a.size() < kStimulusSamples) return {};
    const auto a = RealSpectrum(channel_a.first(kStimulusSamples));
    double strongest = 0.0;
    // DC and the Nyquist bin are left out of the peak search.
    for (int k = 1; k <= kHighestBin; ++k) strongest = std::max(strongest, std::norm(a[k]));
    std::vector<int> bins;
    // For a silent A, 0 >= 0 * 1e-4 would hold at every bin, so nothing is returned instead.
    if (strongest == 0.0) return bins;
    for (int k = 1; k <= kHighestBin; ++k) {
        // For example, a strongest power of 1e6 gives a threshold of 100, and the bins at or above
        // it are kept in ascending order.
        if (std::norm(a[k]) >= strongest * kEnergyBelowPeak) bins.push_back(k);
    }
    return bins;
}

double WrapPhaseDeg(double deg) {
    if (!std::isfinite(deg)) return deg;
    // fmod keeps the sign of deg: 540 gives 180, which is kept, -190 becomes 170, and -180 becomes
    // 180.
    double wrapped = std::fmod(deg, 360.0);  // (-360, 360)
    if (wrapped > 180.0) wrapped -= 360.0;
    if (wrapped <= -180.0) wrapped += 360.0;
    return wrapped;
}

std::vector<double> UnwrapPhaseDeg(std::span<const double> wrapped) {
    std::vector<double> out(wrapped.begin(), wrapped.end());
    double offset = 0.0;
    for (size_t i = 1; i < out.size(); ++i) {
        const double step = wrapped[i] - wrapped[i - 1];
        // Each jump is rounded to whole turns and taken off: 170 followed by -170 is a step of
        // -340, which rounds to -1 turn, so the offset becomes +360 and the second point becomes
        // 190. A step touching a NaN leaves the offset unchanged.
        if (std::isfinite(step)) offset -= 360.0 * std::round(step / 360.0);
        out[i] = wrapped[i] + offset;
    }
    return out;
}

std::vector<double> GroupDelaySeconds(std::span<const double> f, std::span<const double> phase) {
    const size_t n = std::min(f.size(), phase.size());
    std::vector<double> out(n, kNaN);
    // With fewer than two points there is no slope, and every entry stays NaN.
    if (n < 2) return out;
    // d(phase)/df in degrees per hertz; -(1/360) of it is -d(phase)/d(omega) in seconds.
    auto slope = [&](size_t i) -> double {
        if (n == 2) return (phase[1] - phase[0]) / (f[1] - f[0]);
        // The parabola through three neighbours: i's own, or the end's three at either end.
        const size_t c = std::clamp<size_t>(i, 1, n - 2);
        const double h1 = f[c] - f[c - 1], h2 = f[c + 1] - f[c];
        const double y0 = phase[c - 1], y1 = phase[c], y2 = phase[c + 1];
        // This is the parabola's slope at its first point; with even spacing h it is (-3 y0 + 4 y1
        // - y2) / 2h.
        if (i < c) {
            return -(2 * h1 + h2) / (h1 * (h1 + h2)) * y0 + (h1 + h2) / (h1 * h2) * y1 -
                   h1 / (h2 * (h1 + h2)) * y2;
        }
        // This is the slope at the last point; with even spacing it is (y0 - 4 y1 + 3 y2) / 2h.
        if (i > c) {
            return h2 / (h1 * (h1 + h2)) * y0 - (h1 + h2) / (h1 * h2) * y1 +
                   (h1 + 2 * h2) / (h2 * (h1 + h2)) * y2;
        }
        // This is the centred slope; with even spacing the middle weight vanishes and it becomes
        // (y2 - y0) / 2h.
        return -h2 / (h1 * (h1 + h2)) * y0 + (h2 - h1) / (h1 * h2) * y1 +
               h1 / (h2 * (h1 + h2)) * y2;
    };
    for (size_t i = 0; i < n; ++i) {
        const double s = slope(i);
        // Degrees per hertz divided by 360 is cycles per hertz, that is seconds: a phase falling
        // 36 degrees per 100 Hz gives -0.36 and a delay of 1 ms.
        out[i] = std::isfinite(s) ? -s / 360.0 : kNaN;
    }
    return out;
}

std::complex<double> FirstOrderLowPassResponse(const LowPassFit& fit, double frequency_hz,
                                               double sample_rate_hz) {
    // For example, fc = 1 kHz at 10.24 kHz gives a = exp(-0.6136), about 0.541.
    const double a = std::exp(-2.0 * std::numbers::pi * fit.corner_hz / sample_rate_hz);
    const std::complex<double> z =
        std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz / sample_rate_hz);  // e^-jw
    // The extra factor z is the one-sample delay; at f = 0, z = 1 and the result is dc_gain.
    return fit.dc_gain * (1.0 - a) * z / (1.0 - a * z);
}

std::optional<LowPassFit> FitFirstOrderLowPass(std::span<const double> frequency_hz,
                                               std::span<const std::complex<double>> response,
                                               double sample_rate_hz) {
    const size_t n = std::min(frequency_hz.size(), response.size());
    // Two points are needed to determine a and b, and a NaN or non-positive rate is refused.
    if (n < 2 || !(sample_rate_hz > 0)) return std::nullopt;
    std::vector<std::complex<double>> z(n);
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(response[i].real()) || !std::isfinite(response[i].imag())) {
            return std::nullopt;
        }
        z[i] = std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz[i] / sample_rate_hz);
    }
    // H (1 - a z) = b z is linear in a and b (b = K (1 - a)): H = a (z H) + b z. Each round
    // solves it by weighted least squares, the weights 1 / |1 - a z| of the round before, so
    // that the error minimised turns into H - b z / (1 - a z) itself (Sanathanan-Koerner).
    double a = 0.0, b = 0.0;
    // Starting from a = 0 makes every first-round weight 1, so the first round is plain least
    // squares.
    for (int round = 0; round < kFitRounds; ++round) {
        double m11 = 0, m12 = 0, m22 = 0, r1 = 0, r2 = 0;
        for (size_t i = 0; i < n; ++i) {
            // The weight is the squared magnitude, matching the squared error, so |H(1 - a z) - b
            // z|^2 w tends to |H - b z / (1 - a z)|^2 as a settles.
            const double w = 1.0 / std::norm(1.0 - a * z[i]);
            const std::complex<double> u = z[i] * response[i];
            // These are the normal equations for real a and b with regressors u and z: the m terms
            // are their Gram products, and the r terms are their projections onto H.
            m11 += w * std::norm(u);
            m12 += w * (u * std::conj(z[i])).real();
            m22 += w * std::norm(z[i]);
            r1 += w * (response[i] * std::conj(u)).real();
            r2 += w * (response[i] * std::conj(z[i])).real();
        }
        // Cramer's rule; the determinant vanishes when H is one real value at every point, since u
        // is then proportional to z.
        const double det = m11 * m22 - m12 * m12;
        if (!(std::abs(det) > 1e-300)) return std::nullopt;
        a = (r1 * m22 - r2 * m12) / det;
        b = (m11 * r2 - m12 * r1) / det;
        // The check runs every round, and a > 0 is also needed for the log in corner_hz.
        if (!(a > 0.0 && a < 1.0)) return std::nullopt;
    }
    // K comes from b = K(1 - a), and fc inverts a = exp(-2 pi fc / fs); a = 0.541 at 10.24 kHz
    // gives back about 1 kHz.
    LowPassFit fit{.dc_gain = b / (1.0 - a),
                   .corner_hz = -sample_rate_hz * std::log(a) / (2.0 * std::numbers::pi)};
    double error = 0.0, power = 0.0;
    for (size_t i = 0; i < n; ++i) {
        error += std::norm(response[i] - b * z[i] / (1.0 - a * z[i]));
        power += std::norm(response[i]);
    }
    // An all-zero response gives a residual of 0 rather than a division by zero.
    fit.residual = power > 0 ? std::sqrt(error / power) : 0.0;
    return fit;
}

std::optional<double> Minus3DbFrequency(std::span<const double> f, std::span<const double> gain) {
    const size_t n = std::min(f.size(), gain.size());
    // The lowest point's gain is the reference, so a non-finite first gain leaves no level to
    // measure from.
    if (n < 2 || !std::isfinite(gain[0])) return std::nullopt;
    const double level = gain[0] - 3.0;
    for (size_t i = 1; i < n; ++i) {
        // Written this way so that NaN gains are skipped rather than taken as crossings, while
        // -infinity does count as one.
        if (!(gain[i] <= level)) continue;
        if (!(f[i - 1] > 0 && f[i] > 0)) return std::nullopt;
        // A gain of -infinity cannot be interpolated, so the last point above the level is
        // returned.
        if (!std::isfinite(gain[i])) return f[i - 1];
        // Gains of -1 and -5 with a level of -3 give t = 0.5, so between 100 and 400 Hz the result
        // is sqrt(100 * 400) = 200 Hz.
        const double t = (level - gain[i - 1]) / (gain[i] - gain[i - 1]);
        return std::exp(std::log(f[i - 1]) + t * (std::log(f[i]) - std::log(f[i - 1])));
    }
    return std::nullopt;
}

FrequencyResponse BuildResponse(std::vector<BinEstimate> estimates) {
    // Unwrapping, the group-delay stencil and the -3 dB search all need ascending frequency.
    std::sort(estimates.begin(), estimates.end(),
              [](const BinEstimate& x, const BinEstimate& y) { return x.bin < y.bin; });
    FrequencyResponse out;
    const size_t n = estimates.size();
    std::vector<double> f(n), gain(n), wrapped(n);
    for (size_t i = 0; i < n; ++i) {
        const BinEstimate& e = estimates[i];
        f[i] = e.frequency_hz;
        // A zero H gives a gain of -infinity here.
        gain[i] = 20.0 * std::log10(std::abs(e.response));
        wrapped[i] = WrapPhaseDeg(std::arg(e.response) * 180.0 / std::numbers::pi);
    }
    const std::vector<double> unwrapped = UnwrapPhaseDeg(wrapped);
    const std::vector<double> delay = GroupDelaySeconds(f, unwrapped);
    out.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double snr = estimates[i].snr_db;
        out.points.push_back({.frequency_hz = f[i],
                              .gain_db = gain[i],
                              .phase_deg = wrapped[i],
                              .phase_unwrapped_deg = unwrapped[i],
                              .group_delay_s = delay[i],
                              .snr_db = snr,
                              .flagged = !(snr >= kFlagBelowSnrDb),
                              .response = estimates[i].response});
    }

    // The fit leaves out flagged points while at least two others remain.
    std::vector<double> fit_f;
    std::vector<std::complex<double>> fit_h;
    for (const ResponsePoint& p : out.points) {
        if (p.flagged) continue;
        fit_f.push_back(p.frequency_hz);
        fit_h.push_back(p.response);
    }
    // If fewer than two points are unflagged, every point is used for the fit.
    if (fit_f.size() < 2) {
        fit_f = f;
        fit_h.clear();
        for (const ResponsePoint& p : out.points) fit_h.push_back(p.response);
    }
    if (n > 0 && estimates[0].bin > 0) {
        // The rate is known again from any one bin and its frequency.
        const double rate = estimates[0].frequency_hz * kStimulusSamples / estimates[0].bin;
        out.fit = FitFirstOrderLowPass(fit_f, fit_h, rate);
    }
    // Flagged points take part in the -3 dB search.
    out.minus_3db_hz = Minus3DbFrequency(f, gain);
    return out;
}

FrequencyResponse AnalyzeRecording(std::span<const int16_t> channel_a,
                                   std::span<const int16_t> channel_b, double sample_rate_hz) {
    // Bins are chosen from A alone, so B is measured only where the stimulus put energy.
    const std::vector<int> bins = BinsWithEnergy(channel_a);
    return BuildResponse(EstimateBins(channel_a, channel_b, bins, sample_rate_hz));
}

}  // namespace kelm::analysis
