#pragma once

// What the card records when a measurement starts. The output memory is played through two
// paths at once: a unity loopback into channel A, and a device under test into channel B, a
// first-order RC low-pass with its corner at 1 kHz plus a few counts of noise. Recording is
// immediate and deterministic: the same memory, settings and seed always give the same data.

#include <array>
#include <cstdint>

namespace kelm::sim {

inline constexpr int kMemorySamples = 8192;
inline constexpr int kBlockSamples = 1024;
inline constexpr int kBlockCount = kMemorySamples / kBlockSamples;

// Raw 16-bit words as the card stores them. Output memory holds two's-complement samples; the
// input converters are inverted and offset: raw 32768 is 0 V, a smaller raw a higher voltage.
using SampleMemory = std::array<uint16_t, kMemorySamples>;
inline constexpr uint16_t kMidScale = 32768;

inline constexpr double kLowPassCornerHz = 1000.0;
// Channel B's noise is uniform over -kNoiseCounts..kNoiseCounts raw counts. After the upload
// divides by 4 and rounds (halves to even) it moves a reading by up to 2 counts.
inline constexpr int kNoiseCounts = 4;
// Any rate code outside the card's table counts as this rate.
inline constexpr double kFallbackSampleRateHz = 10240.0;

// The four registers a measurement reads, as the card holds them (one byte each).
struct MeasurementSettings {
    uint8_t sample_rate_code = 0;
    uint8_t loop_count = 0;
    uint8_t block_start = 0;
    uint8_t block_end = 0;
};

// Rate code: high nibble 1-3 picks the decade (2048, 204.8, 20.48 kHz), low nibble 0-3 a divider
// of 1, 2, 4 or 8.
double SampleRateHz(uint8_t code);

// The raw input word for a signal of `value` output counts: 32768 - value, kept within 1..65535.
// A scaled upload (round((32768 - raw) / 4), halves to even) then reads value / 4 rounded the
// same way, for every 16-bit output sample.
uint16_t InputRaw(long value);

// y[n] = a * y[n-1] + (1 - a) * x[n-1] with a = exp(-2 pi fc / fs): a first-order RC low-pass
// behind the output converter's zero-order hold, sampled by the input converter. The held x[n-1]
// charges the capacitor for a whole sample period before y[n] is taken, so the response is
// exactly H(e^jw) = (1 - a) e^-jw / (1 - a e^-jw). At rest (x and y 0) to begin with.
class RcLowPass {
public:
    RcLowPass(double corner_hz, double sample_rate_hz);
    // Takes x[n], gives y[n].
    double Step(double x);

private:
    double a_;
    double y_ = 0.0;
    double held_ = 0.0;  // x[n-1]
};

// Seeded integer noise, uniform over -kNoiseCounts..kNoiseCounts (splitmix64).
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed) {}
    int Next();

private:
    uint64_t state_;
};

// Records blocks block_start .. block_end - 1 (clipped to 0..8; block b is samples 1024 b to
// 1024 b + 1023) of both input memories. The recorded blocks are played loop_count times (0
// counts as once) back to back, the filter running on through them; the memories keep the last
// pass. Samples outside the recorded blocks keep their values; an empty range records nothing.
void RecordMeasurement(const MeasurementSettings& settings, uint64_t noise_seed,
                       const SampleMemory& output, SampleMemory& channel_a,
                       SampleMemory& channel_b);

}  // namespace kelm::sim
