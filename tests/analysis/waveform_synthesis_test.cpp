/*
 * Checks SynthesizeWave and CheckSynthesisInputs against sample values worked out by hand at a
 * 10240 Hz rate. Each buffer is prefilled with kUntouched, so a test can see that only the first
 * kTransferSamples entries are written. Sine, square, triangle and sweep are compared exactly,
 * sample by sample. They are then checked for sign, range and full-scale peaks. The input checks
 * run from a table of named cases, which also fixes which problem is reported when two inputs are
 * bad at once.
 */
#include "analysis/waveform_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kelm {
namespace {

constexpr double kRate = 10240;  // "10.24" kHz
constexpr int16_t kAmp = 20000;
constexpr int16_t kUntouched = 12345;

// Every sample is set to kUntouched before synthesis, so any entry the synthesis skips keeps 12345
// and is caught by the wave[kTransferSamples] checks.
WaveBuffer Make(WaveKind kind, double f, int16_t amp = kAmp, double rate = kRate) {
    WaveBuffer wave;
    wave.fill(kUntouched);
    SynthesizeWave(kind, f, rate, amp, wave);
    return wave;
}

TEST(WaveformSynthesis, SineAtTheDefaultsGivesTheKnownSamples) {
    const WaveBuffer wave = Make(WaveKind::Sine, 100);
    // Each value is 20000 sin(2π·100·i/10240) rounded. Sample 1 is 20000 sin(0.06136) ≈ 1226.3,
    // giving 1226. Sample 52 is just past half of the 102.4-sample period, so it is the first
    // negative one.
    const std::vector<std::pair<int, int16_t>> expected = {
        {0, 0}, {1, 1226}, {2, 2448}, {3, 3661}, {25, 19986}, {51, 245}, {52, -981}};
    for (const auto& [i, value] : expected) EXPECT_EQ(wave[i], value) << "sample " << i;
    const auto first = wave.begin();
    const auto last = wave.begin() + kTransferSamples;
    // The peaks are exact because sample 128 is 1.25 periods in, where the sine is exactly 1, and
    // sample 384 is 3.75 periods in, where it is exactly −1.
    EXPECT_EQ(*std::max_element(first, last), 20000);
    EXPECT_EQ(*std::min_element(first, last), -20000);
    EXPECT_EQ(wave[kTransferSamples], kUntouched);
}

TEST(WaveformSynthesis, SquareSwitchesWhereTheSineChangesSign) {
    // A period at 100 Hz is 102.4 samples, so the sine changes sign after 51.2, 102.4 and 153.6
    // samples, and the square must switch at exactly those points.
    const WaveBuffer wave = Make(WaveKind::Square, 100);
    // Runs of +amp and -amp: 0..51, 52..102, 103..153, then the sign turns again at 154.
    const std::vector<std::pair<int, int>> runs = {{0, 51}, {52, 102}, {103, 153}};
    // The first run is +amp because sin 0 counts as not negative. The level flips after each run,
    // so it is negative again when sample 154 is checked.
    int16_t level = kAmp;
    for (const auto& [from, to] : runs) {
        for (int i = from; i <= to; ++i) ASSERT_EQ(wave[i], level) << "sample " << i;
        level = static_cast<int16_t>(-level);
    }
    EXPECT_EQ(wave[154], -kAmp);
    EXPECT_EQ(wave[kTransferSamples], kUntouched);
}

// Sample i is sin(2 pi (f + 1 + i) i / fs): the phase advances by 2 pi (f + 2 + 2i) / fs from
// sample i to i + 1, so the sweep starts 1 Hz above f and its frequency rises 2 Hz per sample.
TEST(WaveformSynthesis, SweepStartsOneHertzAboveAndRisesTwoHertzPerSample) {
    const WaveBuffer wave = Make(WaveKind::Sweep, 100);
    EXPECT_EQ(wave[0], 0);
    // For sample 1 the frequency term f + 1 + i is 102, so the value is 20000 sin(2π·102/10240) ≈
    // 1251.
    EXPECT_EQ(wave[1], 1251);
    EXPECT_EQ(wave[2], 2521);
    EXPECT_EQ(wave[3], 3805);
    // Sample 8191 at 8292 Hz: 20000 sin(6.283185307 * 8292 / 10240 * 8191).
    EXPECT_EQ(wave[8191], -19364);
    EXPECT_EQ(wave[kTransferSamples], kUntouched);
}

TEST(WaveformSynthesis, TriangleRisesAndFallsInStraightLinesInPhaseWithTheSine) {
    // 160 Hz at 10240 Hz: 64 samples a period, so the peaks fall on samples 16, 80, ... and the
    // troughs on 48, 112, ...; each sample steps 4 * 20000 / 64 = 1250.
    const WaveBuffer wave = Make(WaveKind::Triangle, 160);
    // k is the position within the 64-sample period. The three branches are the rise to +20000 at
    // k = 16, the fall through zero at 32 to −20000 at 48, and the climb back towards 0. For
    // example, k = 40 gives 1250·(32 − 40) = −10000.
    for (int i = 0; i < kTransferSamples; ++i) {
        const int k = i % 64;
        const int expected = k <= 16 ? 1250 * k : k <= 48 ? 1250 * (32 - k) : 1250 * (k - 64);
        ASSERT_EQ(wave[i], expected) << "sample " << i;
    }
    EXPECT_EQ(wave[kTransferSamples], kUntouched);

    const WaveBuffer sine = Make(WaveKind::Sine, 100);
    const WaveBuffer triangle = Make(WaveKind::Triangle, 100);
    for (int i = 0; i < kTransferSamples; ++i) {
        // At 100 Hz the triangle is held only to the sine's sign and to the amplitude bound, not
        // to exact values.
        ASSERT_EQ(triangle[i] > 0, sine[i] > 0) << "sample " << i;
        ASSERT_LE(std::abs(triangle[i]), kAmp);
    }
}

TEST(WaveformSynthesis, NoFrequencyAndNegativeAmplitudes) {
    const WaveBuffer sine = Make(WaveKind::Sine, 0);
    const WaveBuffer square = Make(WaveKind::Square, 0);
    const WaveBuffer triangle = Make(WaveKind::Triangle, 0);
    for (int i = 0; i < kTransferSamples; ++i) {
        ASSERT_EQ(sine[i], 0);
        ASSERT_EQ(triangle[i], 0);
        ASSERT_EQ(square[i], kAmp);  // sin 0 is not negative
    }
    // A sweep from 0 Hz uses 1, 2, 3, ... Hz: it equals a sine of that frequency at each sample.
    const WaveBuffer sweep = Make(WaveKind::Sweep, 0);
    // Sweep sample 1 uses 0 + 1 + 1 = 2 Hz, and sample 100 uses 101 Hz, so each must match a sine
    // of that frequency at the same index.
    EXPECT_EQ(sweep[1], Make(WaveKind::Sine, 2)[1]);
    EXPECT_EQ(sweep[100], Make(WaveKind::Sine, 101)[100]);

    // A negated amplitude mirrors every sample. For the square this makes sample 0 −20000 and
    // sample 52 +20000.
    const WaveBuffer inverted = Make(WaveKind::Sine, 100, -kAmp);
    const WaveBuffer normal = Make(WaveKind::Sine, 100);
    for (int i = 0; i < kTransferSamples; ++i) ASSERT_EQ(inverted[i], -normal[i]);
    const WaveBuffer negative_square = Make(WaveKind::Square, 100, -kAmp);
    EXPECT_EQ(negative_square[0], -kAmp);
    EXPECT_EQ(negative_square[52], kAmp);
}

TEST(WaveformSynthesis, FullScaleAmplitudesStayWithinSixteenBits) {
    // −32767 is the most negative amplitude accepted. −32768 is refused as an amplitude problem in
    // the input table.
    for (const int16_t amp : {int16_t{32767}, int16_t{-32767}}) {
        for (const WaveKind kind :
             {WaveKind::Sine, WaveKind::Square, WaveKind::Triangle, WaveKind::Sweep}) {
            const WaveBuffer wave = Make(kind, 2560, amp);  // 4 samples a period: hits the peaks
            const auto last = wave.begin() + kTransferSamples;
            EXPECT_EQ(*std::max_element(wave.begin(), last), 32767);
            EXPECT_EQ(*std::min_element(wave.begin(), last), -32767);
        }
    }
}

TEST(WaveformSynthesis, InputsThatSynthesisCannotTakeAreNamed) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        WaveKind kind;
        double f;
        double rate;
        std::optional<int16_t> amp;
        InputProblem expected;
    };
    // An empty amp is the amplitude that does not fit 16 bits. "Phase beyond a double" is 1e300 /
    // 1e-10 = 1e310, above the largest double (about 1.8e308), while 1e300 / 10240 still fits. A 0
    // Hz sine on a tiny rate has phase 0, but the sweep starts at 1 Hz, and its last term of (0 +
    // 1 + 8191)·8191 / 1e-305 ≈ 6.7e312 overflows.
    const Case cases[] = {
        {"defaults", WaveKind::Sine, 100, kRate, kAmp, InputProblem::None},
        {"full scale", WaveKind::Square, 100, kRate, 32767, InputProblem::None},
        {"negative full scale", WaveKind::Square, 100, kRate, -32767, InputProblem::None},
        {"amplitude -32768", WaveKind::Square, 100, kRate, -32768, InputProblem::Amplitude},
        {"amplitude beyond 16 bits", WaveKind::Sine, 100, kRate, std::nullopt,
         InputProblem::Amplitude},
        {"no rate", WaveKind::Sine, 100, 0, kAmp, InputProblem::SampleRate},
        {"negative rate", WaveKind::Triangle, 100, -10240, kAmp, InputProblem::SampleRate},
        {"infinite rate", WaveKind::Sine, 100, kInf, kAmp, InputProblem::SampleRate},
        {"infinite frequency", WaveKind::Sine, kInf, kRate, kAmp, InputProblem::Frequency},
        {"negative infinite frequency", WaveKind::Sweep, -kInf, kRate, kAmp,
         InputProblem::Frequency},
        {"frequency not a number", WaveKind::Square, kNaN, kRate, kAmp, InputProblem::Frequency},
        {"phase beyond a double", WaveKind::Sine, 1e300, 1e-10, kAmp, InputProblem::Frequency},
        {"huge but finite phase", WaveKind::Sine, 1e300, kRate, kAmp, InputProblem::None},
        {"sine at 0 Hz on a tiny rate", WaveKind::Sine, 0, 1e-305, kAmp, InputProblem::None},
        {"sweep from 0 Hz on a tiny rate", WaveKind::Sweep, 0, 1e-305, kAmp,
         InputProblem::Frequency},
        {"frequency checked before amplitude", WaveKind::Sine, kInf, kRate, std::nullopt,
         InputProblem::Frequency},
    };
    // Each case names itself in the failure message. The last case requires the frequency problem
    // to be reported ahead of the amplitude problem.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckSynthesisInputs(c.kind, c.f, c.rate, c.amp), c.expected) << c.name;
    }
}

TEST(WaveformSynthesis, HugePhasesStillGiveSamplesInRange) {
    for (const WaveKind kind :
         {WaveKind::Sine, WaveKind::Square, WaveKind::Triangle, WaveKind::Sweep}) {
        // 1e300 Hz passes the checks at 10240 Hz, so every kind must still keep each sample within
        // ±amp however large the phase gets.
        ASSERT_EQ(CheckSynthesisInputs(kind, 1e300, kRate, kAmp), InputProblem::None);
        const WaveBuffer wave = Make(kind, 1e300);
        for (int i = 0; i < kTransferSamples; ++i) ASSERT_LE(std::abs(wave[i]), kAmp);
    }
}

}  // namespace
}  // namespace kelm
