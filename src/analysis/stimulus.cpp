#include "analysis/stimulus.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>

#include "analysis/fourier_transform.h"
#include "common/int16_rounding.h"
#include "common/messages.h"

namespace kelm::analysis {

namespace {

constexpr int kHighestBin = kStimulusSamples / 2 - 1;
// Clipping rounds that improve the crest factor: each is one inverse and one forward transform
// at 8192 samples (about 0.4 ms). On 40 log-spaced tones 30 rounds take the crest factor from 3.7
// to 3.3; a hundred more gain only a few hundredths at four times the cost.
constexpr int kClippingRounds = 30;
// Clipped at this share of each round's peak.
constexpr double kClipLevel = 0.6;

int LowestBin(const StimulusRequest& r) {
    return std::max(1,
                    static_cast<int>(std::ceil(r.lower_hz * kStimulusSamples / r.sample_rate_hz)));
}

int HighestBin(const StimulusRequest& r) {
    return std::min(kHighestBin,
                    static_cast<int>(std::floor(r.upper_hz * kStimulusSamples / r.sample_rate_hz)));
}

// Unit tones at the bins with the given phases into x; spectrum is scratch of n / 2 + 1 bins,
// zero everywhere but at the bins (each call sets exactly those).
void Synthesize(const std::vector<int>& bins, const std::vector<double>& phases,
                std::vector<std::complex<double>>& spectrum, std::vector<double>& x) {
    for (size_t i = 0; i < bins.size(); ++i) spectrum[bins[i]] = std::polar(1.0, phases[i]);
    RealSamples(spectrum, std::span<double>(x));
}

double Peak(const std::vector<double>& x) {
    double peak = 0.0;
    for (const double v : x) peak = std::max(peak, std::abs(v));
    return peak;
}

}  // namespace

StimulusProblem CheckStimulusRequest(const StimulusRequest& r) {
    if (!std::isfinite(r.sample_rate_hz) || r.sample_rate_hz <= 0)
        return StimulusProblem::SampleRate;
    if (!std::isfinite(r.lower_hz) || !std::isfinite(r.upper_hz) || r.lower_hz > r.upper_hz ||
        r.upper_hz <= 0) {
        return StimulusProblem::Range;
    }
    // Bins computed in double first: limits far beyond the rate must not overflow an int.
    if (r.lower_hz * kStimulusSamples / r.sample_rate_hz > kHighestBin)
        return StimulusProblem::Range;
    const int lowest = LowestBin(r);
    const int highest = HighestBin(r);
    if (highest < lowest) return StimulusProblem::Range;
    if (r.points < 1 || r.points > highest - lowest + 1) return StimulusProblem::Points;
    if (!std::isfinite(r.amplitude) || r.amplitude < 1 || r.amplitude > 32767) {
        return StimulusProblem::Amplitude;
    }
    return StimulusProblem::None;
}

MessageId MessageIdFor(StimulusProblem problem) {
    switch (problem) {
        case StimulusProblem::Points:
            return MessageId::TooManyPoints;
        case StimulusProblem::Amplitude:
            return MessageId::BadPeakAmplitude;
        case StimulusProblem::SampleRate:
        case StimulusProblem::Range:
        case StimulusProblem::None:
            break;
    }
    return MessageId::BadFrequencyRange;
}

double BinFrequencyHz(int bin, double sample_rate_hz) {
    return bin * sample_rate_hz / kStimulusSamples;
}

std::vector<int> StimulusBins(const StimulusRequest& r) {
    if (CheckStimulusRequest(r) != StimulusProblem::None) return {};
    const int lowest = LowestBin(r);
    const int highest = HighestBin(r);
    const int n = r.points;
    std::vector<int> bins(static_cast<size_t>(n));
    if (n == 1) {
        bins[0] = lowest;
        return bins;
    }
    const double ratio = static_cast<double>(highest) / lowest;
    for (int i = 0; i < n; ++i) {
        const double ideal = lowest * std::pow(ratio, static_cast<double>(i) / (n - 1));
        int bin = static_cast<int>(std::lround(ideal));
        if (i > 0) bin = std::max(bin, bins[i - 1] + 1);  // distinct, ascending
        bins[i] = bin;
    }
    // Moving points up may have pushed the last ones past the top: pull them back down, each
    // kept one below its successor. The check above leaves room for all of them.
    bins[n - 1] = std::min(bins[n - 1], highest);
    for (int i = n - 2; i >= 0; --i) bins[i] = std::min(bins[i], bins[i + 1] - 1);
    return bins;
}

std::vector<int16_t> MultisineStimulus(const std::vector<int>& bins, double amplitude) {
    const int count = static_cast<int>(bins.size());
    if (count == 0) return std::vector<int16_t>(kStimulusSamples, 0);

    // Schroeder's phases for equal amplitudes on an uneven grid: tone i is given the group delay
    // i / count of a period, so the tones peak one after another instead of together.
    std::vector<double> phases(bins.size());
    for (int i = 1; i < count; ++i) {
        phases[i] = phases[i - 1] - 2.0 * std::numbers::pi * (bins[i] - bins[i - 1]) *
                                        (static_cast<double>(i) / count);
    }
    // The arrays of every round, made once: the rounds allocate nothing.
    std::vector<std::complex<double>> tones(kStimulusSamples / 2 + 1);
    std::vector<std::complex<double>> clipped_spectrum(kStimulusSamples / 2 + 1);
    std::vector<double> x(kStimulusSamples);
    Synthesize(bins, phases, tones, x);
    std::vector<double> best = x;
    double best_peak = Peak(best);

    // Then clip the peaks hard, take the clipped signal's phases at the tones and put equal
    // amplitudes back; keep the lowest peak seen. Log-spaced tones are sparse at the top, where
    // Schroeder's rule assumes a dense grid.
    for (int round = 0; round < kClippingRounds; ++round) {
        const double level = kClipLevel * Peak(x);
        for (double& v : x) v = std::clamp(v, -level, level);
        RealSpectrum(std::span<const double>(x), std::span<std::complex<double>>(clipped_spectrum));
        for (int i = 0; i < count; ++i) phases[i] = std::arg(clipped_spectrum[bins[i]]);
        Synthesize(bins, phases, tones, x);
        const double peak = Peak(x);
        if (peak < best_peak) {
            best_peak = peak;
            std::copy(x.begin(), x.end(), best.begin());
        }
    }

    std::vector<int16_t> out(kStimulusSamples);
    const double scale = amplitude / best_peak;
    for (int n = 0; n < kStimulusSamples; ++n) out[n] = ToInt16(best[n] * scale).value_or(0);
    return out;
}

std::vector<int16_t> SineStimulus(int bin, double amplitude) {
    std::vector<int16_t> out(kStimulusSamples);
    for (int n = 0; n < kStimulusSamples; ++n) {
        // The phase reduced to whole periods first: exact for every bin and sample.
        const long turns = static_cast<long>(bin) * n % kStimulusSamples;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(turns) / kStimulusSamples;
        out[n] = ToInt16(amplitude * std::sin(phase)).value_or(0);
    }
    return out;
}

double CrestFactor(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0.0;
    double peak = 0.0, power = 0.0;
    for (const int16_t v : samples) {
        peak = std::max(peak, std::abs(static_cast<double>(v)));
        power += static_cast<double>(v) * v;
    }
    if (power == 0.0) return 0.0;
    return peak / std::sqrt(power / samples.size());
}

}  // namespace kelm::analysis
