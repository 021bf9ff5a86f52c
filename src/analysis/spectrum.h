#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kelm::analysis {

// The window a record is multiplied with before its transform. Hann keeps the leakage of a tone
// that does not fit the record a whole number of times low; rectangular is exact for one that
// does (a coherent stimulus).
enum class SpectrumWindow { Hann, Rectangular };

// One-sided magnitude spectrum of a real record of N samples: N / 2 + 1 bins from 0 Hz to half
// the sample rate, bin k at k * rate / N.
struct Spectrum {
    double bin_width_hz = 0.0;
    std::vector<double> frequency_hz;
    // Amplitude in dB relative to one count: a sine of amplitude A at a bin's frequency reads
    // 20 log10(A) there, whatever the window (the window's gain is divided out). Silence reads
    // kFloorDb, never minus infinity.
    std::vector<double> magnitude_db;
};

inline constexpr double kFloorDb = -200.0;

// Empty for fewer than two samples or a rate that is not positive.
Spectrum MagnitudeSpectrum(std::span<const double> samples, double rate_hz,
                           SpectrumWindow window = SpectrumWindow::Hann);

// The bin of the highest magnitude above 0 Hz (the DC bin is left out: an offset is no tone).
// Returns 0 when the spectrum has no bin above 0 Hz.
std::size_t PeakBin(const Spectrum& spectrum);

}  // namespace kelm::analysis
