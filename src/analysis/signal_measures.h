#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/spectrum.h"

namespace kelm::analysis {

// The automatic measurements of one channel, in the units of its samples (counts) and hertz.
struct ChannelMeasures {
    double mean = 0.0;
    double rms = 0.0;  // of the whole signal, its mean included
    double peak_to_peak = 0.0;
    // The strongest tone above 0 Hz; 0 when the record is constant or shorter than 2 samples.
    double main_frequency_hz = 0.0;
};

// How channel B stands to channel A at one frequency: B / A of their Fourier components there.
struct GainPhase {
    double gain_db = 0.0;
    double phase_deg = 0.0;  // -180 (exclusive) to 180; negative when B lags A
};

// The empty record reads 0 for all three.
double Mean(std::span<const double> samples);
double Rms(std::span<const double> samples);
double PeakToPeak(std::span<const double> samples);

// The frequency of the strongest tone above 0 Hz. The peak bin of the Hann spectrum of the
// record less its mean is refined to a fraction of a bin by searching, within one bin either
// side, the frequency where the windowed Fourier sum is largest.
double MainFrequency(std::span<const double> samples, double rate_hz);

ChannelMeasures Measure(std::span<const double> samples, double rate_hz);

// B against A at frequency_hz, from Hann-windowed Fourier sums of both records less their means.
// Empty when the records differ in length or are shorter than 2 samples, the rate is not
// positive, or A has no component at that frequency.
std::optional<GainPhase> GainPhaseAt(std::span<const double> a, std::span<const double> b,
                                     double frequency_hz, double rate_hz);

// The window's weights for a record of n samples; Hann is the periodic form,
// 0.5 - 0.5 cos(2 pi i / n), whose transform falls exactly on the neighbouring bins.
std::vector<double> WindowWeights(std::size_t n, SpectrumWindow window);

}  // namespace kelm::analysis
