#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/messages.h"
#include "common/sample_buffers.h"

namespace kelm {

// The maker's samples: 0 to 8191 are computed and written, 8192 is never touched.
using WaveBuffer = SampleRow;

enum class WaveKind { Sine, Square, Triangle, Sweep };

// A deliberately short pi: 2 pi is taken as 6.283185307, and every sample value of a waveform
// file depends on it.
inline constexpr double kWavePi = 3.1415926535;

// What makes a set of inputs unfit for synthesis.
enum class InputProblem {
    None,
    Frequency,   // not finite, or so large that a sample's phase is not finite
    SampleRate,  // 0 or less, or not finite: the phase divides by it
    Amplitude,   // outside -32767 to 32767: +-amp must both be 16-bit samples
};

// f and rate in hertz; amp as ToInt16 gave it (empty when the text did not fit 16 bits).
InputProblem CheckSynthesisInputs(WaveKind kind, double f, double rate, std::optional<int16_t> amp);

// The message that tells the user what to correct; the window and the command line show the
// same words. Not for None.
MessageId MessageIdFor(InputProblem problem);

// Writes samples 0 to 8191 of one waveform. Sample i has the phase ((2 pi f) / rate) i, in
// radians, evaluated in exactly that order. A sweep adds 1 Hz before each sample, so sample i
// uses f + i + 1. The inputs must have passed CheckSynthesisInputs.
void SynthesizeWave(WaveKind kind, double f, double rate, int16_t amp, WaveBuffer& wave);

// One waveform kind as every front end offers it. Kelm_gen shows one option button per entry,
// in this order, and the command line takes the names; a new kind is a synthesis function and
// one entry here.
struct WaveKindEntry {
    WaveKind kind;
    std::string_view name;  // kelm gen's WAVE argument
    const char* label;      // Kelm_gen's option button
    // Samples 0 to 8191, as SynthesizeWave describes.
    void (*synthesize)(double f, double rate, int16_t amp, WaveBuffer& wave);
};
std::span<const WaveKindEntry> WaveKinds();
// The entry of a name; nullptr for any other name.
const WaveKindEntry* WaveKindByName(std::string_view name);

}  // namespace kelm
