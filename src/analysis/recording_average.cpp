#include "analysis/recording_average.h"

#include <algorithm>
#include <cmath>

namespace kelm::analysis {

void RecordingAverage::Add(std::span<const int16_t> channel_a, std::span<const int16_t> channel_b) {
    // Sums of at most 256 recordings of 16-bit samples stay exact in a double.
    for (std::size_t i = 0; i < std::min(sum_a_.size(), channel_a.size()); ++i) {
        sum_a_[i] += channel_a[i];
    }
    for (std::size_t i = 0; i < std::min(sum_b_.size(), channel_b.size()); ++i) {
        sum_b_[i] += channel_b[i];
    }
    ++count_;
}

std::vector<double> RecordingAverage::Mean(const std::vector<double>& sum) const {
    std::vector<double> mean(sum.size(), 0.0);
    if (count_ == 0) return mean;
    for (std::size_t i = 0; i < sum.size(); ++i) mean[i] = sum[i] / count_;
    return mean;
}

std::vector<int16_t> RecordingAverage::Rounded(const std::vector<double>& sum) const {
    std::vector<int16_t> rounded(sum.size(), 0);
    if (count_ == 0) return rounded;
    // The mean of 16-bit values is within their range, so the rounded mean fits.
    for (std::size_t i = 0; i < sum.size(); ++i) {
        rounded[i] = static_cast<int16_t>(std::nearbyint(sum[i] / count_));
    }
    return rounded;
}

}  // namespace kelm::analysis
