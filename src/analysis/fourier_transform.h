#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace kelm::analysis {

// The discrete Fourier transform of real samples, bins 0 to n/2 (n the sample count), unscaled:
// a sine of amplitude A at a whole number k of cycles in n samples gives |X[k]| = A n / 2. The
// plans are made once per length and shared; calls may come from several threads at once.
std::vector<std::complex<double>> RealSpectrum(std::span<const double> samples);
std::vector<std::complex<double>> RealSpectrum(std::span<const int16_t> samples);

// The inverse: bins 0 to n/2 back into n real samples, scaled so that the round trip through
// RealSpectrum gives the samples again. The imaginary parts of bins 0 and n/2 are ignored.
std::vector<double> RealSamples(std::span<const std::complex<double>> bins, int n);

// The same into the caller's arrays, for loops that transform again and again: bins holds
// samples.size() / 2 + 1 values (else nothing is written). Neither allocates once a thread has
// transformed a record of that length.
void RealSpectrum(std::span<const double> samples, std::span<std::complex<double>> bins);
void RealSamples(std::span<const std::complex<double>> bins, std::span<double> samples);

}  // namespace kelm::analysis
