/*
 * Turns a played output memory and the card's four measurement registers into the two recorded
 * input memories. RecordMeasurement decodes the rate with SampleRateHz, builds each channel's
 * cascade with ChannelAPath and ChannelBPath, and steps both cascades through every played sample.
 * InputChannel::Record then applies gain, offset and noise and converts the result with InputRaw.
 * NoiseSource supplies the ideal card's uniform integer noise and, for models that set noise_rms,
 * Gaussian noise.
 */
#include "sim/measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace kelm::sim {

// Code 0x21 gives decade 2 and divider 1, so 2048000 / 10 / 2 = 102400 Hz. Code 0x00 (decade 0) or
// 0x14 (divider 4) falls back to kFallbackSampleRateHz.
double SampleRateHz(uint8_t code) {
    const int decade = code >> 4;
    const int divider = code & 0x0F;
    if (decade < 1 || decade > 3 || divider > 3) return kFallbackSampleRateHz;
    return 2048000.0 / std::pow(10.0, decade - 1) / static_cast<double>(1 << divider);
}

// A value of 100 gives raw 32668. A value of -32768 would give 65536 and is clamped to 65535, and
// 32768 would give 0 and is clamped to 1, so raw 0 is never produced.
uint16_t InputRaw(long value) {
    return static_cast<uint16_t>(std::clamp(32768L - value, 1L, 65535L));
}

// One splitmix64 step: the state advances by a fixed increment and is then mixed. The sequence
// therefore depends only on the seed and the number of draws so far.
uint64_t NoiseSource::NextWord() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The word modulo 9 is 0..8, and subtracting kNoiseCounts gives -4..4 with equal weight.
int NoiseSource::Next() {
    return static_cast<int>(NextWord() % (2 * kNoiseCounts + 1)) - kNoiseCounts;
}

double NoiseSource::NextGaussian() {
    // Two uniform draws in (0, 1] and [0, 1) from the top 53 bits.
    constexpr double kUnit = 1.0 / 9007199254740992.0;
    // Adding 1 keeps u1 above 0 so the log stays finite; at most u1 reaches exactly 1, which gives
    // a radius of 0.
    const double u1 = static_cast<double>((NextWord() >> 11) + 1) * kUnit;
    const double u2 = static_cast<double>(NextWord() >> 11) * kUnit;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// A non-positive a_filter_hz adds no section, so channel A's cascade has no stages.
DiscreteFilter ChannelAPath(const CardModel& model, double sample_rate_hz) {
    std::vector<DiscreteSection> sections;
    if (model.a_filter_hz > 0.0) {
        sections.push_back(ZohFirstOrderLowPass(model.a_filter_hz, sample_rate_hz));
    }
    return DiscreteFilter(std::move(sections));
}

// The device under test comes first and channel B's input filter second. Thru adds nothing, and a
// non-positive b_filter_hz adds no input filter.
DiscreteFilter ChannelBPath(const CardModel& model, double sample_rate_hz) {
    std::vector<DiscreteSection> sections;
    switch (model.dut) {
        case DeviceUnderTest::Rc:
            sections.push_back(ZohFirstOrderLowPass(model.dut_hz, sample_rate_hz));
            break;
        case DeviceUnderTest::Thru:
            break;
        case DeviceUnderTest::LowPass2:
            sections.push_back(ZohSecondOrderLowPass(model.dut_hz, model.dut_q, sample_rate_hz));
            break;
        case DeviceUnderTest::HighPass1:
            sections.push_back(ZohFirstOrderHighPass(model.dut_hz, sample_rate_hz));
            break;
        case DeviceUnderTest::BandPass2:
            sections.push_back(ZohSecondOrderBandPass(model.dut_hz, model.dut_q, sample_rate_hz));
            break;
    }
    if (model.b_filter_hz > 0.0) {
        sections.push_back(ZohFirstOrderLowPass(model.b_filter_hz, sample_rate_hz));
    }
    return DiscreteFilter(std::move(sections));
}

namespace {

// One input: the path's signal with gain, offset and noise, rounded into the converter's word.
struct InputChannel {
    DiscreteFilter path;
    double gain;
    double offset;
    double noise_rms;  // Gaussian; 0 for none

    // With Gaussian noise, the draw is added before rounding and ideal_noise is ignored. Otherwise
    // the integer noise is added to the already rounded signal.
    uint16_t Record(double filtered, NoiseSource& noise, int ideal_noise) const {
        const double signal = gain * filtered + offset;
        if (noise_rms > 0.0)
            return InputRaw(std::lround(signal + noise_rms * noise.NextGaussian()));
        // The ideal card's integer noise is added after rounding, as it always was.
        return InputRaw(std::lround(signal) + ideal_noise);
    }
};

}  // namespace

void RecordMeasurement(const MeasurementSettings& settings, const CardModel& model,
                       NoiseSource& running_noise, const SampleMemory& output,
                       SampleMemory& channel_a, SampleMemory& channel_b) {
    // Block numbers above kBlockCount are clipped to 8. For example, block_start 2 and block_end 5
    // record samples 2048 to 5119. A start at or past the end returns with both memories
    // untouched.
    const int first = std::min<int>(settings.block_start, kBlockCount) * kBlockSamples;
    const int end = std::min<int>(settings.block_end, kBlockCount) * kBlockSamples;
    if (first >= end) return;

    const double rate = SampleRateHz(settings.sample_rate_code);
    const double gaussian = model.noise_rms.value_or(0.0);
    InputChannel a{ChannelAPath(model, rate), model.a_gain, model.a_offset, gaussian};
    InputChannel b{ChannelBPath(model, rate), model.b_gain, model.b_offset, gaussian};
    const bool ideal_noise = !model.noise_rms.has_value();
    // The ideal noise is seeded afresh on every call, so repeating a measurement with the same
    // seed repeats channel B's noise. running_noise instead carries on from the previous call.
    NoiseSource ideal(model.seed);
    // A loop_count of 0 still plays once. Earlier passes only step the filters, so the kept pass
    // starts from the state the previous passes left.
    const int passes = std::max<int>(settings.loop_count, 1);
    for (int pass = 1; pass <= passes; ++pass) {
        const bool kept = pass == passes;
        for (int i = first; i < end; ++i) {
            // The output word is read as two's complement, so 0xFFFF plays as -1.
            const int played = static_cast<int16_t>(output[i]);
            const double at_a = a.path.Step(played);
            const double at_b = b.path.Step(played);
            if (!kept) continue;
            // Channel A never gets the ideal card's noise. With Gaussian noise, each sample takes
            // one draw for A and then one for B from running_noise.
            channel_a[i] = a.Record(at_a, running_noise, 0);
            channel_b[i] = b.Record(at_b, running_noise, ideal_noise ? ideal.Next() : 0);
        }
    }
}

// The model keeps its defaults apart from the seed. The running source made here from the same
// seed is discarded on return.
void RecordMeasurement(const MeasurementSettings& settings, uint64_t noise_seed,
                       const SampleMemory& output, SampleMemory& channel_a,
                       SampleMemory& channel_b) {
    CardModel model;
    model.seed = noise_seed;
    NoiseSource unused(noise_seed);
    RecordMeasurement(settings, model, unused, output, channel_a, channel_b);
}

}  // namespace kelm::sim
