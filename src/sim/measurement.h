#pragma once

// What the card records when a measurement starts. The output memory is played through two
// paths at once: an input path into channel A, and a device under test and an input path into
// channel B, as the card model says (by default a unity loopback, and a first-order RC low-pass
// with its corner at 1 kHz plus a few counts of noise). Recording is immediate; with the default
// noise the same memory, settings and seed always give the same data.

#include <array>
#include <cstdint>

#include "sim/card_model.h"
#include "sim/discrete_filter.h"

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

// Seeded noise from splitmix64: integers uniform over -kNoiseCounts..kNoiseCounts (the ideal
// card's), or standard normal draws (Box-Muller).
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed) {}
    int Next();
    double NextGaussian();

private:
    uint64_t NextWord();

    uint64_t state_;
};

// Channel A's path (input filter) and channel B's (device under test, then input filter) at the
// given rate, at rest.
DiscreteFilter ChannelAPath(const CardModel& model, double sample_rate_hz);
DiscreteFilter ChannelBPath(const CardModel& model, double sample_rate_hz);

// Records blocks block_start .. block_end - 1 (clipped to 0..8; block b is samples 1024 b to
// 1024 b + 1023) of both input memories. The recorded blocks are played loop_count times (0
// counts as once) back to back, the filter running on through them; the memories keep the last
// pass. Samples outside the recorded blocks keep their values; an empty range records nothing.
// Channel A gets round(a_gain (Fa * x) + a_offset + noise), channel B
// round(b_gain (Fb * D * x) + b_offset + noise), kept to the converter's 16 bits. Gaussian noise
// comes from `running_noise`, which moves on; the ideal card's noise is seeded from model.seed.
void RecordMeasurement(const MeasurementSettings& settings, const CardModel& model,
                       NoiseSource& running_noise, const SampleMemory& output,
                       SampleMemory& channel_a, SampleMemory& channel_b);
// The ideal card with its noise seeded from noise_seed.
void RecordMeasurement(const MeasurementSettings& settings, uint64_t noise_seed,
                       const SampleMemory& output, SampleMemory& channel_a,
                       SampleMemory& channel_b);

}  // namespace kelm::sim
