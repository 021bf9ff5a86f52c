#include "analysis/frequency_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "analysis/fourier_transform.h"
#include "analysis/stimulus.h"

namespace kelm::analysis {
namespace {

constexpr double kRate = 10240.0;
constexpr double kPi = std::numbers::pi;

// The RC low-pass behind a hold, 1 kHz corner: (1 - a) e^-jw / (1 - a e^-jw).
std::complex<double> Model(double f, double corner = 1000.0, double rate = kRate) {
    const double a = std::exp(-2 * kPi * corner / rate);
    const std::complex<double> z = std::polar(1.0, -2 * kPi * f / rate);
    return (1 - a) * z / (1.0 - a * z);
}

double ModelGainDb(double f) { return 20 * std::log10(std::abs(Model(f))); }

// Where |Model| is 1/sqrt(2): 1 - 2a cos w + a^2 = 2 (1 - a)^2.
double ModelMinus3DbHz() {
    const double a = std::exp(-2 * kPi * 1000 / kRate);
    return std::acos((1 + a * a - 2 * (1 - a) * (1 - a)) / (2 * a)) * kRate / (2 * kPi);
}

// -d(arg Model)/d(omega) in seconds: one sample for the hold, plus the pole's.
double ModelGroupDelay(double f) {
    const double a = std::exp(-2 * kPi * 1000 / kRate);
    const double c = std::cos(2 * kPi * f / kRate);
    return (1 + (a * c - a * a) / (1 - 2 * a * c + a * a)) / kRate;
}

// A card that records channel A as x / 4 and channel B as the model's periodic steady state
// of x, / 4, both rounded; `silent_bin` is removed from B.
struct Recording {
    std::vector<int16_t> a, b;
};

Recording Record(const std::vector<int16_t>& x, int silent_bin = -1) {
    auto spectrum = RealSpectrum(std::span<const int16_t>(x));
    for (size_t k = 0; k < spectrum.size(); ++k) {
        spectrum[k] *= static_cast<int>(k) == silent_bin
                           ? 0.0
                           : Model(BinFrequencyHz(static_cast<int>(k), kRate));
    }
    const std::vector<double> y = RealSamples(spectrum, kStimulusSamples);
    Recording r;
    for (int n = 0; n < kStimulusSamples; ++n) {
        r.a.push_back(static_cast<int16_t>(std::nearbyint(x[n] / 4.0)));
        r.b.push_back(static_cast<int16_t>(std::nearbyint(y[n] / 4.0)));
    }
    return r;
}

TEST(FrequencyResponse, MultisineRecordingMatchesTheModel) {
    const std::vector<int> bins = StimulusBins({});
    const Recording r = Record(MultisineStimulus(bins, 20000));
    const FrequencyResponse response = BuildResponse(EstimateBins(r.a, r.b, bins, kRate));
    ASSERT_EQ(response.points.size(), bins.size());
    for (size_t i = 0; i < bins.size(); ++i) {
        const ResponsePoint& p = response.points[i];
        const std::complex<double> h = Model(p.frequency_hz);
        EXPECT_DOUBLE_EQ(p.frequency_hz, bins[i] * 1.25);
        EXPECT_NEAR(p.gain_db, ModelGainDb(p.frequency_hz), 0.01) << p.frequency_hz << " Hz";
        EXPECT_NEAR(p.phase_deg, std::arg(h) * 180 / kPi, 0.1) << p.frequency_hz << " Hz";
        // Within a tenth of a sample (a twentieth of the delay): at the bottom the points lie
        // 2.5 Hz apart and the phase moves a fraction of a degree between them.
        EXPECT_NEAR(p.group_delay_s, ModelGroupDelay(p.frequency_hz), 0.1 / kRate)
            << p.frequency_hz << " Hz";
        // Below fs / 2 the phase never passes -180: nothing to unwrap.
        EXPECT_DOUBLE_EQ(p.phase_unwrapped_deg, p.phase_deg);
        EXPECT_GT(p.snr_db, 40.0);
        EXPECT_FALSE(p.flagged);
    }
    ASSERT_TRUE(response.fit.has_value());
    EXPECT_NEAR(response.fit->corner_hz, 1000.0, 1.0);
    EXPECT_NEAR(response.fit->dc_gain, 1.0, 1e-3);
    EXPECT_LT(response.fit->residual, 1e-3);
    ASSERT_TRUE(response.minus_3db_hz.has_value());
    EXPECT_NEAR(*response.minus_3db_hz, ModelMinus3DbHz(), 0.005 * ModelMinus3DbHz());
}

TEST(FrequencyResponse, ASilentBinIsFlaggedKeptAndLeftOutOfTheFit) {
    const std::vector<int> bins = StimulusBins({});
    const Recording r = Record(MultisineStimulus(bins, 20000), bins[20]);
    const FrequencyResponse response = BuildResponse(EstimateBins(r.a, r.b, bins, kRate));
    ASSERT_EQ(response.points.size(), bins.size());
    for (size_t i = 0; i < bins.size(); ++i) {
        EXPECT_EQ(response.points[i].flagged, i == 20) << "point " << i;
    }
    EXPECT_LT(response.points[20].snr_db, kFlagBelowSnrDb);
    ASSERT_TRUE(response.fit.has_value());
    EXPECT_NEAR(response.fit->corner_hz, 1000.0, 1.0);
}

TEST(FrequencyResponse, ARecordingIsAnalysedAtTheBinsWhereACarriesEnergy) {
    // Two sines as a waveform file could hold them, one strong, one 30 dB weaker, and a third
    // 50 dB down that counts as no energy.
    std::vector<int16_t> x(kStimulusSamples);
    for (int n = 0; n < kStimulusSamples; ++n) {
        x[n] = static_cast<int16_t>(std::nearbyint(20000 * std::sin(2 * kPi * 80 * n / 8192) +
                                                   632 * std::sin(2 * kPi * 800 * n / 8192) +
                                                   63 * std::sin(2 * kPi * 2000 * n / 8192)));
    }
    const Recording r = Record(x);
    EXPECT_EQ(BinsWithEnergy(r.a), (std::vector<int>{80, 800}));
    const FrequencyResponse response = AnalyzeRecording(r.a, r.b, kRate);
    ASSERT_EQ(response.points.size(), 2u);
    EXPECT_NEAR(response.points[0].gain_db, ModelGainDb(100.0), 0.01);
    EXPECT_NEAR(response.points[1].gain_db, ModelGainDb(1000.0), 0.05);
    // Silence, and recordings too short, give no points.
    const std::vector<int16_t> silent(kStimulusSamples, 0);
    EXPECT_TRUE(AnalyzeRecording(silent, silent, kRate).points.empty());
    EXPECT_TRUE(AnalyzeRecording(std::span(r.a).first(100), r.b, kRate).points.empty());
}

TEST(PhaseHelpers, WrapIntoTheHalfOpenCircle) {
    const double cases[][2] = {{0, 0},     {180, 180},  {-180, 180},   {190, -170}, {-190, 170},
                               {540, 180}, {-540, 180}, {359.5, -0.5}, {720, 0},    {-1000, 80}};
    for (const auto& [in, out] : cases) EXPECT_NEAR(WrapPhaseDeg(in), out, 1e-9) << in;
}

TEST(PhaseHelpers, UnwrapFollowsTheCurveAcrossTheCut) {
    const std::vector<double> wrapped = {-10, -100, -170, 170, 100, 10, -80, -170, 179};
    const std::vector<double> expected = {-10, -100, -170, -190, -260, -350, -440, -530, -541};
    EXPECT_EQ(UnwrapPhaseDeg(wrapped), expected);
    EXPECT_TRUE(UnwrapPhaseDeg({}).empty());
}

TEST(PhaseHelpers, GroupDelayIsExactForAParabolaOnUnevenSteps) {
    // phase = 30 - 0.9 f + 0.0004 f^2 degrees: delay = (0.9 - 0.0008 f) / 360 s.
    const std::vector<double> f = {10, 13, 20, 50, 51, 300, 1000};
    std::vector<double> phase;
    for (const double x : f) phase.push_back(30 - 0.9 * x + 0.0004 * x * x);
    const std::vector<double> delay = GroupDelaySeconds(f, phase);
    ASSERT_EQ(delay.size(), f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_NEAR(delay[i], (0.9 - 0.0008 * f[i]) / 360, 1e-12) << f[i] << " Hz";
    }
    // Two points give their slope, one point no delay at all.
    EXPECT_EQ(GroupDelaySeconds(std::vector<double>{100, 200}, std::vector<double>{0, -36}),
              (std::vector<double>{0.001, 0.001}));
    EXPECT_TRUE(std::isnan(GroupDelaySeconds(std::vector<double>{100}, std::vector<double>{0})[0]));
}

TEST(LowPassFit, RecoversGainAndCornerAndRefusesWhatIsNoLowPass) {
    struct Case {
        double gain, corner, rate;
    };
    for (const Case c : {Case{1, 1000, 10240}, Case{0.25, 300, 2048}, Case{3, 20000, 204800}}) {
        const LowPassFit truth{.dc_gain = c.gain, .corner_hz = c.corner};
        std::vector<double> f;
        std::vector<std::complex<double>> h;
        for (const int k : {3, 20, 200, 900, 3000}) {
            f.push_back(BinFrequencyHz(k, c.rate));
            h.push_back(FirstOrderLowPassResponse(truth, f.back(), c.rate));
        }
        const auto fit = FitFirstOrderLowPass(f, h, c.rate);
        ASSERT_TRUE(fit.has_value()) << c.corner;
        EXPECT_NEAR(fit->dc_gain, c.gain, 1e-9 * c.gain);
        EXPECT_NEAR(fit->corner_hz, c.corner, 1e-9 * c.corner);
        EXPECT_LT(fit->residual, 1e-9);
    }
    // A high-pass fits badly and says so; a single point, or points that are not numbers, give
    // no fit.
    const std::vector<double> f = {100, 1000, 4000};
    std::vector<std::complex<double>> high;
    for (const double x : f) high.push_back(1.0 - Model(x));
    const auto poor = FitFirstOrderLowPass(f, high, kRate);
    EXPECT_TRUE(!poor.has_value() || poor->residual > 0.5);
    EXPECT_FALSE(FitFirstOrderLowPass(std::span(f).first(1), high, kRate).has_value());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::complex<double>> bad = {Model(100), {nan, 0}, Model(4000)};
    EXPECT_FALSE(FitFirstOrderLowPass(f, bad, kRate).has_value());
}

TEST(Minus3Db, InterpolatedOnLogFrequencyFromTheFirstPoint) {
    const std::vector<double> f = {10, 100, 1000, 10000};
    // Falls from -1 dB to -4 and -5: -4 dB is crossed at 1000 Hz exactly, -3.5 in between.
    EXPECT_NEAR(*Minus3DbFrequency(f, std::vector<double>{-1, -1, -4, -9}), 1000, 1e-9);
    EXPECT_NEAR(*Minus3DbFrequency(f, std::vector<double>{-1, -2, -6, -9}), std::sqrt(1e5), 1e-6);
    EXPECT_FALSE(Minus3DbFrequency(f, std::vector<double>{0, -1, -2, -2.9}).has_value());
    EXPECT_FALSE(Minus3DbFrequency(std::span(f).first(1), std::vector<double>{0}).has_value());
}

}  // namespace
}  // namespace kelm::analysis
