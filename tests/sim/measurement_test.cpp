#include "sim/measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "card_driver.h"

namespace kelm::sim {
namespace {

TEST(SimulatedSampleRate, CodesOfTheTableAndEverythingElse) {
    struct Case {
        int code;
        double hz;
    };
    const Case cases[] = {
        {0x10, 2048000.0},
        {0x11, 1024000.0},
        {0x13, 256000.0},
        {0x20, 204800.0},
        {0x22, 51200.0},
        {0x30, 20480.0},
        {0x31, 10240.0},
        {0x33, 2560.0},
        // no rate: zero, a divider above 3, a decade outside 1 to 3
        {0x00, 10240.0},
        {0x14, 10240.0},
        {0x0F, 10240.0},
        {0x40, 10240.0},
        {0xFF, 10240.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SampleRateHz(static_cast<uint8_t>(c.code)), c.hz, 1e-6) << "code " << c.code;
    }
}

TEST(InputRaw, ScaledUploadReadsEveryOutputSampleDividedByFour) {
    for (int value = -32768; value <= 32767; ++value) {
        const uint16_t raw = InputRaw(value);
        ASSERT_GE(raw, 1);
        ASSERT_EQ(test::ScaledValue(raw), std::nearbyint(value / 4.0)) << "output " << value;
    }
    EXPECT_EQ(InputRaw(0), kMidScale);
    // Far outside the 16-bit range the word stays at the converter's ends.
    EXPECT_EQ(InputRaw(100000), 1);
    EXPECT_EQ(InputRaw(-100000), 65535);
}

TEST(RcLowPass, StepResponseStartsOneSampleLate) {
    const double fs = 10240.0;
    const double a = std::exp(-2.0 * std::numbers::pi * 1000.0 / fs);
    DiscreteFilter step({ZohFirstOrderLowPass(1000.0, fs)});
    // The held output reaches the capacitor a sample period before the input converter samples
    // it: y[0] is still 0, y[n] = 1 - a^n.
    for (int n = 0; n <= 50; ++n) {
        EXPECT_NEAR(step.Step(1.0), 1.0 - std::pow(a, n), 1e-12) << "sample " << n;
    }
}

TEST(RcLowPass, SettledSineFollowsTheSampledResponseInGainAndPhase) {
    // H(e^jw) = (1 - a) e^-jw / (1 - a e^-jw): at the 1 kHz corner and 10.24 kHz that is about
    // -2.88 dB and -64.4 degrees, where an RC without the held sample would read -29 degrees.
    for (const double fs : {10240.0, 20480.0, 204800.0}) {
        for (const double f : {100.0, 1000.0, 3000.0}) {
            const double a = std::exp(-2.0 * std::numbers::pi * 1000.0 / fs);
            const double w = 2.0 * std::numbers::pi * f / fs;
            const std::complex<double> z1 = std::polar(1.0, -w);
            const std::complex<double> h = (1.0 - a) * z1 / (1.0 - a * z1);
            DiscreteFilter filter({ZohFirstOrderLowPass(1000.0, fs)});
            for (int n = 0; n < 40000; ++n) {
                const double y = filter.Step(std::sin(w * n));
                if (n < 30000) continue;
                ASSERT_NEAR(y, std::abs(h) * std::sin(w * n + std::arg(h)), 1e-9)
                    << "fs " << fs << " f " << f << " sample " << n;
            }
        }
    }
}

TEST(NoiseSource, StaysWithinItsCountsAndRepeatsPerSeed) {
    NoiseSource first(7), again(7), other(8);
    int seen_low = 0, seen_high = 0, differs = 0;
    for (int i = 0; i < 10000; ++i) {
        const int n = first.Next();
        ASSERT_GE(n, -kNoiseCounts);
        ASSERT_LE(n, kNoiseCounts);
        ASSERT_EQ(n, again.Next());
        seen_low += n == -kNoiseCounts;
        seen_high += n == kNoiseCounts;
        differs += n != other.Next();
    }
    EXPECT_GT(seen_low, 0);
    EXPECT_GT(seen_high, 0);
    EXPECT_GT(differs, 5000);
}

SampleMemory Ramp() {
    SampleMemory output{};
    for (int i = 0; i < kMemorySamples; ++i) output[i] = static_cast<uint16_t>(i * 7 - 20000);
    return output;
}

TEST(RecordMeasurement, RecordsExactlyTheChosenBlocks) {
    struct Case {
        int start, end;
        int first_recorded, end_recorded;  // samples; equal when nothing is recorded
    };
    const Case cases[] = {
        {0, 8, 0, 8192},      {0, 7, 0, 7168},  {2, 3, 2048, 3072}, {6, 200, 6144, 8192},
        {7, 255, 7168, 8192}, {0, 0, 0, 0},     {5, 5, 0, 0},       {7, 2, 0, 0},
        {8, 9, 0, 0},         {200, 255, 0, 0},
    };
    const SampleMemory output = Ramp();
    for (const Case& c : cases) {
        SampleMemory a, b;
        a.fill(kMidScale);
        b.fill(kMidScale);
        RecordMeasurement({.sample_rate_code = 49,
                           .loop_count = 1,
                           .block_start = static_cast<uint8_t>(c.start),
                           .block_end = static_cast<uint8_t>(c.end)},
                          1, output, a, b);
        for (int i = 0; i < kMemorySamples; ++i) {
            const bool recorded = i >= c.first_recorded && i < c.end_recorded;
            ASSERT_EQ(a[i], recorded ? InputRaw(static_cast<int16_t>(output[i])) : kMidScale)
                << "blocks " << c.start << ".." << c.end << " sample " << i;
            if (!recorded) {
                ASSERT_EQ(b[i], kMidScale) << "sample " << i;
            }
        }
    }
}

TEST(RecordMeasurement, ChannelBIsTheLowPassedOutputWithinTheNoise) {
    SampleMemory output{};
    for (int i = 0; i < kMemorySamples; ++i) {
        output[i] = static_cast<uint16_t>((i / 16) % 2 == 0 ? 12000 : -12000);
    }
    SampleMemory a{}, b{}, b_again{}, b_other_seed{};
    const MeasurementSettings settings{
        .sample_rate_code = 0x31, .loop_count = 1, .block_start = 0, .block_end = 8};
    RecordMeasurement(settings, 5, output, a, b);
    RecordMeasurement(settings, 5, output, a, b_again);
    RecordMeasurement(settings, 6, output, a, b_other_seed);
    EXPECT_EQ(b, b_again);
    EXPECT_NE(b, b_other_seed);

    // The card's circuit as a formula, not the simulator's filter: a first-order low pass of
    // corner 1 kHz, sampled at 10.24 kHz, that sees each output sample one period late:
    // y[n] = p y[n-1] + (1 - p) x[n-1], p = exp(-2 pi fc / fs), from rest. Over the square
    // wave's half-period k (16 samples of v_k = (-1)^k V) that is y[16k + m] = v_k + (y_k - v_k)
    // p^m for m = 1..16, where the half-periods start at y_k = -(-1)^k B (1 - (-r)^k), with
    // r = p^16 and the settled swing B = V (1 - r) / (1 + r).
    const double pole = std::exp(-2.0 * std::numbers::pi * 1000.0 / 10240.0);
    const double r = std::pow(pole, 16);
    const double swing = 12000.0 * (1.0 - r) / (1.0 + r);
    EXPECT_NEAR(32768.0 - b[0], 0.0, kNoiseCounts);  // nothing has reached the capacitor yet
    for (int n = 1; n < kMemorySamples; ++n) {
        const int k = (n - 1) / 16;
        const int m = n - 16 * k;
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        const double start = -sign * swing * (1.0 - std::pow(-r, k));
        const double y = sign * 12000.0 + (start - sign * 12000.0) * std::pow(pole, m);
        ASSERT_NEAR(32768.0 - b[n], y, kNoiseCounts + 0.5 + 1e-6) << "sample " << n;
    }
}

TEST(RecordMeasurement, LoopsLetTheFilterRunOnThroughTheBlocks) {
    SampleMemory output{};
    output.fill(4000);
    SampleMemory a{}, once{}, twice{};
    RecordMeasurement({.sample_rate_code = 0x31, .loop_count = 1, .block_start = 0, .block_end = 1},
                      1, output, a, once);
    RecordMeasurement({.sample_rate_code = 0x31, .loop_count = 2, .block_start = 0, .block_end = 1},
                      1, output, a, twice);
    // The first pass starts at rest and has to rise; the second starts settled.
    EXPECT_LT(32768 - once[0], 2000);
    EXPECT_NEAR(32768 - twice[0], 4000, kNoiseCounts);
    EXPECT_NEAR(32768 - once[1000], 4000, kNoiseCounts);
}

TEST(RecordMeasurement, TheIdealCardIsTodaysFormulaToTheLastBit) {
    // Channel A the output itself; channel B y[n] = a y[n-1] + (1 - a) x[n-1] rounded half away
    // from zero, plus the seeded integer noise, through four passes.
    SampleMemory output{};
    for (int i = 0; i < kMemorySamples; ++i) {
        output[i] =
            static_cast<uint16_t>(std::lround(30000 * std::sin(i * 0.37) * std::cos(i * 0.011)));
    }
    for (const int code : {0x31, 0x10, 0x23}) {
        const MeasurementSettings settings{.sample_rate_code = static_cast<uint8_t>(code),
                                           .loop_count = 3,
                                           .block_start = 1,
                                           .block_end = 8};
        SampleMemory a{}, b{};
        RecordMeasurement(settings, 9, output, a, b);
        const double pole =
            std::exp(-2.0 * std::numbers::pi * 1000.0 / SampleRateHz(settings.sample_rate_code));
        double y = 0.0, held = 0.0;
        for (int pass = 1; pass <= 3; ++pass) {
            NoiseSource noise(9);
            for (int i = 1024; i < kMemorySamples; ++i) {
                const int x = static_cast<int16_t>(output[i]);
                y = pole * y + (1.0 - pole) * held;
                held = x;
                if (pass < 3) continue;
                ASSERT_EQ(a[i], InputRaw(x)) << i;
                ASSERT_EQ(b[i], InputRaw(std::lround(y) + noise.Next()))
                    << "code " << code << " sample " << i;
            }
        }
    }
}

TEST(RecordMeasurement, ModelInputsAreGainTimesTheCascadePlusOffset) {
    CardModel model;
    model.dut = DeviceUnderTest::LowPass2;
    model.dut_hz = 1200;
    model.a_gain = 1.02;
    model.b_gain = 0.96;
    model.a_offset = 120;
    model.b_offset = -80;
    model.a_filter_hz = 3000;
    model.b_filter_hz = 2200;
    model.noise_rms = 0.0;
    SampleMemory output{};
    for (int i = 0; i < kMemorySamples; ++i) {
        output[i] = static_cast<uint16_t>((i / 40) % 2 == 0 ? 32500 : -32500);
    }
    SampleMemory a{}, b{};
    NoiseSource noise(1);
    RecordMeasurement({.sample_rate_code = 0x31, .loop_count = 1, .block_start = 0, .block_end = 8},
                      model, noise, output, a, b);
    const double fs = 10240.0;
    DiscreteFilter path_a({ZohFirstOrderLowPass(3000, fs)});
    DiscreteFilter path_b(
        {ZohSecondOrderLowPass(1200, 0.7071, fs), ZohFirstOrderLowPass(2200, fs)});
    int clipped = 0;
    for (int i = 0; i < kMemorySamples; ++i) {
        const int x = static_cast<int16_t>(output[i]);
        const long want_a = std::lround(1.02 * path_a.Step(x) + 120);
        const long want_b = std::lround(0.96 * path_b.Step(x) - 80);
        ASSERT_EQ(a[i], InputRaw(want_a)) << i;
        ASSERT_EQ(b[i], InputRaw(want_b)) << i;
        clipped += want_a > 32767;
    }
    // 1.02 x 32500 leaves the converter's range: the words stop at its end.
    EXPECT_GT(clipped, 0);
}

TEST(RecordMeasurement, GaussianNoiseHasItsRmsOnBothInputsAndRunsOnFromStartToStart) {
    CardModel model;
    model.dut = DeviceUnderTest::Thru;
    model.noise_rms = 200.0;
    const SampleMemory silence{};
    const MeasurementSettings settings{
        .sample_rate_code = 0x31, .loop_count = 1, .block_start = 0, .block_end = 8};
    NoiseSource running(5), again(5);
    SampleMemory a{}, b{}, a2{}, b2{}, a_again{}, b_again{};
    RecordMeasurement(settings, model, running, silence, a, b);
    RecordMeasurement(settings, model, running, silence, a2, b2);
    RecordMeasurement(settings, model, again, silence, a_again, b_again);
    EXPECT_EQ(a, a_again);
    EXPECT_EQ(b, b_again);
    EXPECT_NE(a, a2);
    for (const SampleMemory* channel : {&a, &b, &b2}) {
        double sum = 0, squares = 0;
        for (const uint16_t raw : *channel) {
            const double v = 32768.0 - raw;
            sum += v;
            squares += v * v;
        }
        const double mean = sum / kMemorySamples;
        EXPECT_NEAR(mean, 0.0, 10.0);
        EXPECT_NEAR(std::sqrt(squares / kMemorySamples - mean * mean), 200.0, 8.0);
    }
    double correlation = 0;
    for (int i = 0; i < kMemorySamples; ++i) correlation += (32768.0 - a[i]) * (32768.0 - b[i]);
    EXPECT_LT(std::abs(correlation / kMemorySamples), 0.05 * 200 * 200);
}

}  // namespace
}  // namespace kelm::sim
