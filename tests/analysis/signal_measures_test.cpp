#include "analysis/signal_measures.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/spectrum.h"
#include "sim/measurement.h"

namespace kelm::analysis {
namespace {

constexpr int kRecord = 8192;
constexpr double kPi = std::numbers::pi;

// offset + amplitude sin(2 pi f i / rate + phase), rounded to whole counts as a file holds them.
std::vector<double> Sine(double amplitude, double f, double rate, double offset = 0.0,
                         double phase = 0.0) {
    std::vector<double> x(kRecord);
    for (int i = 0; i < kRecord; ++i) {
        x[i] = std::nearbyint(offset + amplitude * std::sin(2.0 * kPi * f * i / rate + phase));
    }
    return x;
}

TEST(SignalMeasures, SineGivesItsMeanRmsPeakToPeakAndFrequency) {
    struct Case {
        std::string name;
        double amplitude, f, rate, offset;
        double rms_tolerance;  // 0: the part-cycle bound below
    };
    // Coherent and non-coherent tones, with and without an offset, at rates of the card's table.
    const Case cases[] = {
        {"coherent 1 kHz at 10.24 kHz", 8000, 1000.0, 10240.0, 0, 0},
        {"between bins at 10.24 kHz", 2000, 1234.5, 10240.0, 0, 0},
        {"offset larger than the tone", 100, 333.3, 2560.0, 5000, 0},
        {"low tone, few cycles", 12000, 3.7, 2560.0, -300, 0},
        {"near half the rate", 1500, 98000.0, 204800.0, 0, 0},
        {"fast rate", 30000, 123456.0, 2048000.0, 0, 0},
        // Whole cycles leave no part-cycle bias: rounding to counts moves the RMS by hundredths
        // of a count, where dividing by n - 1 instead of n would move it by 1.3 counts.
        {"whole cycles, full scale", 30000, 1000.0, 10240.0, 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = Sine(c.amplitude, c.f, c.rate, c.offset);
        const ChannelMeasures m = Measure(x, c.rate);
        const double cycles = c.f * kRecord / c.rate;
        // A part-cycle left over biases the mean and the RMS by at most half a cycle's worth.
        EXPECT_NEAR(m.mean, c.offset, c.amplitude / (kPi * cycles) + 0.5);
        const double rms = std::sqrt(c.offset * c.offset + c.amplitude * c.amplitude / 2.0);
        EXPECT_NEAR(m.rms, rms, c.rms_tolerance > 0 ? c.rms_tolerance : rms * 0.5 / cycles + 0.5);
        // Samples can miss the crests by up to half a sample's phase step.
        const double step = 2.0 * kPi * c.f / c.rate;
        EXPECT_LE(m.peak_to_peak, 2.0 * c.amplitude + 1.0);
        EXPECT_GE(m.peak_to_peak, 2.0 * c.amplitude * std::cos(step / 2.0) - 1.0);
        // A thousandth of a bin.
        EXPECT_NEAR(m.main_frequency_hz, c.f, 1e-3 * c.rate / kRecord);
    }
}

TEST(SignalMeasures, ConstantOrEmptyRecordHasNoMainFrequency) {
    const std::vector<double> flat(kRecord, 42.0);
    const ChannelMeasures m = Measure(flat, 10240.0);
    EXPECT_DOUBLE_EQ(m.mean, 42.0);
    EXPECT_DOUBLE_EQ(m.rms, 42.0);
    EXPECT_DOUBLE_EQ(m.peak_to_peak, 0.0);
    EXPECT_DOUBLE_EQ(m.main_frequency_hz, 0.0);

    const ChannelMeasures none = Measure({}, 10240.0);
    EXPECT_DOUBLE_EQ(none.rms, 0.0);
    EXPECT_DOUBLE_EQ(none.main_frequency_hz, 0.0);
    EXPECT_DOUBLE_EQ(MainFrequency(Sine(100, 50, 1000), 0.0), 0.0);
}

TEST(Spectrum, ToneReadsItsAmplitudeInDbAtItsBin) {
    struct Case {
        std::string name;
        SpectrumWindow window;
        double f;             // Hz, at 10.24 kHz: bins are 1.25 Hz wide
        double tolerance_db;  // how far the peak may read below 20 log10(A)
    };
    const Case cases[] = {
        {"Hann, on a bin", SpectrumWindow::Hann, 1000.0, 0.01},
        {"rectangular, on a bin", SpectrumWindow::Rectangular, 1000.0, 0.01},
        // Half a bin off: Hann loses at most 1.42 dB, rectangular 3.92 dB.
        {"Hann, half a bin off", SpectrumWindow::Hann, 1000.625, 1.45},
        {"rectangular, half a bin off", SpectrumWindow::Rectangular, 1000.625, 3.95},
    };
    const double amplitude = 4000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Spectrum s = MagnitudeSpectrum(Sine(amplitude, c.f, 10240.0), 10240.0, c.window);
        ASSERT_EQ(s.frequency_hz.size(), kRecord / 2 + 1u);
        EXPECT_DOUBLE_EQ(s.bin_width_hz, 1.25);
        const std::size_t peak = PeakBin(s);
        EXPECT_NEAR(s.frequency_hz[peak], c.f, 1.25 / 2 + 1e-9);
        const double expected = 20.0 * std::log10(amplitude);
        EXPECT_LE(s.magnitude_db[peak], expected + 0.01);
        EXPECT_GE(s.magnitude_db[peak], expected - c.tolerance_db);
    }
}

TEST(Spectrum, OffsetLandsInDcAndSilenceReadsTheFloor) {
    const std::vector<double> flat(kRecord, 100.0);
    const Spectrum s = MagnitudeSpectrum(flat, 10240.0, SpectrumWindow::Rectangular);
    EXPECT_NEAR(s.magnitude_db[0], 40.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.magnitude_db[5], kFloorDb);

    const Spectrum quiet = MagnitudeSpectrum(std::vector<double>(kRecord, 0.0), 10240.0);
    for (double db : quiet.magnitude_db) ASSERT_DOUBLE_EQ(db, kFloorDb);

    EXPECT_TRUE(MagnitudeSpectrum(std::vector<double>(1, 3.0), 10240.0).magnitude_db.empty());
    EXPECT_TRUE(MagnitudeSpectrum(flat, 0.0).magnitude_db.empty());
}

// What a scaled upload reads from an input word: round((32768 - raw) / 4), halves to even.
double Scaled(uint16_t raw) { return std::nearbyint((32768.0 - raw) / 4.0); }

TEST(GainPhase, SimulatedCardRcMatchesItsTransferFunction) {
    struct Case {
        std::string name;
        uint8_t code;  // the card's rate code
        double f;      // stimulus, Hz
    };
    const Case cases[] = {
        {"at the corner, 10.24 kHz", 0x31, 1000.0},
        {"below the corner", 0x31, 200.0},
        {"above the corner, between bins", 0x21, 5123.4},
        {"slow rate, near half of it", 0x33, 1100.0},
        {"fast rate, far above the corner", 0x10, 20000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double fs = sim::SampleRateHz(c.code);
        sim::SampleMemory output{};
        const std::vector<double> stimulus = Sine(8000, c.f, fs);
        for (int i = 0; i < kRecord; ++i) {
            output[i] = static_cast<uint16_t>(static_cast<int16_t>(stimulus[i]));
        }
        sim::SampleMemory raw_a{}, raw_b{};
        // Two passes: the filter has settled when the kept pass starts.
        sim::RecordMeasurement({c.code, 2, 0, 8}, 1, output, raw_a, raw_b);
        std::vector<double> a(kRecord), b(kRecord);
        for (int i = 0; i < kRecord; ++i) {
            a[i] = Scaled(raw_a[i]);
            b[i] = Scaled(raw_b[i]);
        }

        const double f = MainFrequency(stimulus, fs);
        const std::optional<GainPhase> measured = GainPhaseAt(a, b, f, fs);
        ASSERT_TRUE(measured.has_value());

        // y[n] = a y[n-1] + (1 - a) x[n-1]: H = (1 - a) e^{-jw} / (1 - a e^{-jw}).
        const double pole = std::exp(-2.0 * kPi * sim::kLowPassCornerHz / fs);
        const double w = 2.0 * kPi * c.f / fs;
        const std::complex<double> delay = std::exp(std::complex<double>(0.0, -w));
        const std::complex<double> h = (1.0 - pole) * delay / (1.0 - pole * delay);
        EXPECT_NEAR(measured->gain_db, 20.0 * std::log10(std::abs(h)), 0.05);
        EXPECT_NEAR(measured->phase_deg, std::arg(h) * 180.0 / kPi, 0.3);
    }
}

TEST(GainPhase, KnownRatioAndShiftAndRefusals) {
    // B = A / 2, delayed by a quarter period: -6.02 dB, -90 degrees.
    const std::vector<double> a = Sine(8000, 640.0, 10240.0);
    std::vector<double> b(kRecord);
    for (int i = 0; i < kRecord; ++i)
        b[i] = 4000.0 * std::sin(2.0 * kPi * 640.0 * i / 10240 - kPi / 2);
    const std::optional<GainPhase> gp = GainPhaseAt(a, b, 640.0, 10240.0);
    ASSERT_TRUE(gp.has_value());
    EXPECT_NEAR(gp->gain_db, 20.0 * std::log10(0.5), 1e-3);
    EXPECT_NEAR(gp->phase_deg, -90.0, 0.01);

    EXPECT_FALSE(GainPhaseAt(std::vector<double>(kRecord, 0.0), b, 640.0, 10240.0));
    EXPECT_FALSE(GainPhaseAt(a, std::vector<double>(10, 0.0), 640.0, 10240.0));
    EXPECT_FALSE(GainPhaseAt(a, b, 640.0, 0.0));
}

}  // namespace
}  // namespace kelm::analysis
