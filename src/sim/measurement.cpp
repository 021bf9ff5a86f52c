#include "sim/measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelm::sim {

double SampleRateHz(uint8_t code) {
    const int decade = code >> 4;
    const int divider = code & 0x0F;
    if (decade < 1 || decade > 3 || divider > 3) return kFallbackSampleRateHz;
    return 2048000.0 / std::pow(10.0, decade - 1) / static_cast<double>(1 << divider);
}

uint16_t InputRaw(long value) {
    return static_cast<uint16_t>(std::clamp(32768L - value, 1L, 65535L));
}

RcLowPass::RcLowPass(double corner_hz, double sample_rate_hz)
    : a_(std::exp(-2.0 * std::numbers::pi * corner_hz / sample_rate_hz)) {}

double RcLowPass::Step(double x) {
    y_ = a_ * y_ + (1.0 - a_) * held_;
    held_ = x;
    return y_;
}

int NoiseSource::Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<int>(z % (2 * kNoiseCounts + 1)) - kNoiseCounts;
}

void RecordMeasurement(const MeasurementSettings& settings, uint64_t noise_seed,
                       const SampleMemory& output, SampleMemory& channel_a,
                       SampleMemory& channel_b) {
    const int first = std::min<int>(settings.block_start, kBlockCount) * kBlockSamples;
    const int end = std::min<int>(settings.block_end, kBlockCount) * kBlockSamples;
    if (first >= end) return;

    RcLowPass device_under_test(kLowPassCornerHz, SampleRateHz(settings.sample_rate_code));
    NoiseSource noise(noise_seed);
    const int passes = std::max<int>(settings.loop_count, 1);
    for (int pass = 1; pass <= passes; ++pass) {
        const bool kept = pass == passes;
        for (int i = first; i < end; ++i) {
            const int played = static_cast<int16_t>(output[i]);
            const double filtered = device_under_test.Step(played);
            if (!kept) continue;
            channel_a[i] = InputRaw(played);
            channel_b[i] = InputRaw(std::lround(filtered) + noise.Next());
        }
    }
}

}  // namespace kelm::sim
