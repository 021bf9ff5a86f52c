#pragma once

// Vector averaging of repeated recordings of one periodic stimulus: the sample-by-sample mean of
// K passes of channels A and B. The card starts every recording at the same sample of the same
// stimulus, so the signal adds up in phase and uncorrelated noise averages down: the noise power
// falls K times (12 dB for 16). As the Fourier transform is linear, the spectrum of the mean is
// the complex mean of the K spectra, so H = B / A of the mean is the vector-averaged estimate.

#include <cstdint>
#include <span>
#include <vector>

namespace kelm::analysis {

// Recordings averaged at most; the command line and the windows offer 1 to this.
inline constexpr int kMaxAverages = 256;

class RecordingAverage {
public:
    // Adds one recording of both channels (the first `samples` of each, or fewer if shorter).
    explicit RecordingAverage(std::size_t samples) : sum_a_(samples, 0.0), sum_b_(samples, 0.0) {}
    void Add(std::span<const int16_t> channel_a, std::span<const int16_t> channel_b);

    int count() const { return count_; }
    // The means so far (all zero before the first recording).
    std::vector<double> MeanA() const { return Mean(sum_a_); }
    std::vector<double> MeanB() const { return Mean(sum_b_); }
    // The means rounded to whole counts, halves to even, as a results file holds them.
    std::vector<int16_t> RoundedMeanA() const { return Rounded(sum_a_); }
    std::vector<int16_t> RoundedMeanB() const { return Rounded(sum_b_); }

private:
    std::vector<double> Mean(const std::vector<double>& sum) const;
    std::vector<int16_t> Rounded(const std::vector<double>& sum) const;

    std::vector<double> sum_a_, sum_b_;
    int count_ = 0;
};

}  // namespace kelm::analysis
