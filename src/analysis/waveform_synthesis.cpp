#include "analysis/waveform_synthesis.h"

#include <algorithm>
#include <cmath>

#include "common/int16_rounding.h"
#include "common/messages.h"
#include "common/translatable.h"

namespace kelm {

namespace {

double Phase(double f, double rate, int i) { return ((2 * kWavePi * f) / rate) * i; }

// A triangle in phase with sin: 0 at phase 0, +1 a quarter period later, -1 at three quarters.
// The period is 2 kWavePi, the same as the sine's, so the two cross zero together.
double Triangle(double phase) {
    const double cycles = phase / (2 * kWavePi);
    const double at = cycles - std::floor(cycles);  // 0 <= at < 1
    if (at < 0.25) return 4 * at;
    if (at < 0.75) return 2 - 4 * at;
    return 4 * at - 4;
}

// Every real handed over lies within +-32767 once the inputs have passed the check, so the
// conversion cannot fail; the fallback only keeps a careless caller from a crash.
int16_t Sample(double value) { return ToInt16(value).value_or(0); }

void Sine(double f, double rate, int16_t amp, WaveBuffer& wave) {
    for (int i = 0; i < kTransferSamples; ++i) wave[i] = Sample(amp * std::sin(Phase(f, rate, i)));
}

void Square(double f, double rate, int16_t amp, WaveBuffer& wave) {
    for (int i = 0; i < kTransferSamples; ++i) {
        wave[i] = std::sin(Phase(f, rate, i)) >= 0 ? amp : static_cast<int16_t>(-amp);
    }
}

void TriangleWave(double f, double rate, int16_t amp, WaveBuffer& wave) {
    for (int i = 0; i < kTransferSamples; ++i) wave[i] = Sample(amp * Triangle(Phase(f, rate, i)));
}

void Sweep(double f, double rate, int16_t amp, WaveBuffer& wave) {
    for (int i = 0; i < kTransferSamples; ++i) {
        f = f + 1;
        wave[i] = Sample(amp * std::sin(Phase(f, rate, i)));
    }
}

constexpr WaveKindEntry kWaveKinds[] = {
    {WaveKind::Sine, "sine", QT_TRANSLATE_NOOP("kelm::MakerWindow", "正弦波"), Sine},
    {WaveKind::Square, "square", QT_TRANSLATE_NOOP("kelm::MakerWindow", "方形波"), Square},
    {WaveKind::Triangle, "triangle", QT_TRANSLATE_NOOP("kelm::MakerWindow", "三角波"),
     TriangleWave},
    {WaveKind::Sweep, "sweep", QT_TRANSLATE_NOOP("kelm::MakerWindow", "スイープ波"), Sweep},
};

}  // namespace

std::span<const WaveKindEntry> WaveKinds() { return kWaveKinds; }

const WaveKindEntry* WaveKindByName(std::string_view name) {
    for (const WaveKindEntry& entry : kWaveKinds) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

InputProblem CheckSynthesisInputs(WaveKind kind, double f, double rate,
                                  std::optional<int16_t> amp) {
    if (!std::isfinite(f)) return InputProblem::Frequency;
    if (!std::isfinite(rate) || !(rate > 0)) return InputProblem::SampleRate;
    // The phase grows with |f| and i, so it is finite everywhere when it is at the last sample
    // with the largest frequency used.
    const int last = kTransferSamples - 1;
    const double largest = kind == WaveKind::Sweep
                               ? std::max(std::abs(f + 1), std::abs(f + kTransferSamples))
                               : std::abs(f);
    if (!std::isfinite(Phase(largest, rate, last))) return InputProblem::Frequency;
    if (!amp || *amp < -32767) return InputProblem::Amplitude;
    return InputProblem::None;
}

MessageId MessageIdFor(InputProblem problem) {
    switch (problem) {
        case InputProblem::Frequency:
        case InputProblem::None:
            break;
        case InputProblem::SampleRate:
            return MessageId::BadSampleRate;
        case InputProblem::Amplitude:
            return MessageId::BadAmplitude;
    }
    return MessageId::BadFrequency;
}

void SynthesizeWave(WaveKind kind, double f, double rate, int16_t amp, WaveBuffer& wave) {
    for (const WaveKindEntry& entry : kWaveKinds) {
        if (entry.kind == kind) entry.synthesize(f, rate, amp, wave);
    }
}

}  // namespace kelm
