/*
 * Checks the stimulus tools: RealSpectrum and RealSamples as forward and inverse real transforms,
 * CheckStimulusRequest's naming of unfit requests, and StimulusBins' choice of distinct log-spaced
 * bins. It also checks the int16 stimuli built by MultisineStimulus and SineStimulus. Bins are
 * indices into a kStimulusSamples-point transform of 8192 samples. StimulusBins' output feeds
 * MultisineStimulus, and RealSpectrum then checks the result tone by tone. The default request
 * recurs throughout: 10.24 kHz, 20 Hz to 4 kHz, 40 points.
 */
#include "analysis/stimulus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "analysis/fourier_transform.h"

namespace kelm::analysis {
namespace {

TEST(Spectrum, SineAtABinAndTheRoundTrip) {
    std::vector<double> x(kStimulusSamples);
    for (int n = 0; n < kStimulusSamples; ++n) {
        // The cosine sits exactly on bin 40 with offset 3 and phase 0.5. The unnormalised
        // transform then puts 3 * N in bin 0 and 100 * N / 2 in bin 40 at angle 0.5, with nothing
        // in bin 41.
        x[n] = 3.0 + 100.0 * std::cos(2 * std::numbers::pi * 40 * n / kStimulusSamples + 0.5);
    }
    const auto bins = RealSpectrum(std::span<const double>(x));
    // Real input of N samples gives N / 2 + 1 bins, here 4097.
    ASSERT_EQ(bins.size(), kStimulusSamples / 2 + 1u);
    EXPECT_NEAR(bins[0].real(), 3.0 * kStimulusSamples, 1e-6);
    EXPECT_NEAR(std::abs(bins[40]), 100.0 * kStimulusSamples / 2, 1e-6);
    EXPECT_NEAR(std::arg(bins[40]), 0.5, 1e-9);
    EXPECT_NEAR(std::abs(bins[41]), 0.0, 1e-6);
    // Recovering x exactly shows that RealSamples undoes the forward transform's scaling by N.
    const std::vector<double> back = RealSamples(bins, kStimulusSamples);
    for (int n = 0; n < kStimulusSamples; ++n) ASSERT_NEAR(back[n], x[n], 1e-9);
    // Another length gets its own plans.
    const std::vector<double> odd = {1, 2, 3, 4, 5};
    // For five samples, bin 0 is their sum: 15.
    EXPECT_NEAR(RealSpectrum(std::span<const double>(odd))[0].real(), 15.0, 1e-12);
}

TEST(StimulusRequest, UnfitRequestsNameTheirProblem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        StimulusRequest request;
        StimulusProblem problem;
    };
    // At 1.25 Hz per bin, 100.1 to 100.2 Hz falls between bin 80 (100 Hz) and bin 81 (101.25 Hz),
    // so the range holds no bin. The range 100 to 110 Hz holds bins 80 to 88, only 9 distinct
    // bins. Amplitude 32767 is accepted and 32768 is not.
    const Case cases[] = {
        {{}, StimulusProblem::None},
        {{.sample_rate_hz = 0}, StimulusProblem::SampleRate},
        {{.sample_rate_hz = nan}, StimulusProblem::SampleRate},
        {{.lower_hz = 500, .upper_hz = 400}, StimulusProblem::Range},
        {{.lower_hz = nan}, StimulusProblem::Range},
        {{.lower_hz = 5120, .upper_hz = 9000}, StimulusProblem::Range},  // at or above fs / 2
        {{.lower_hz = 1e300, .upper_hz = 1e301}, StimulusProblem::Range},
        {{.lower_hz = 100.1, .upper_hz = 100.2}, StimulusProblem::Range},  // between two bins
        {{.points = 0}, StimulusProblem::Points},
        {{.lower_hz = 100, .upper_hz = 110, .points = 10}, StimulusProblem::Points},  // 9 bins
        {{.lower_hz = 100, .upper_hz = 110, .points = 9}, StimulusProblem::None},
        {{.amplitude = 0.5}, StimulusProblem::Amplitude},
        {{.amplitude = 32768}, StimulusProblem::Amplitude},
        {{.amplitude = 32767}, StimulusProblem::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckStimulusRequest(c.request), c.problem)
            << c.request.lower_hz << ".." << c.request.upper_hz << " Hz, " << c.request.points
            << " points, amplitude " << c.request.amplitude;
        // Every refused request gives no bins, and every accepted one gives at least one.
        EXPECT_EQ(StimulusBins(c.request).empty(), c.problem != StimulusProblem::None);
    }
}

TEST(StimulusBins, DistinctLogSpacedAndWithinTheLimits) {
    struct Case {
        StimulusRequest request;
        int first, last;
    };
    // A lower limit of 0 starts at bin 1, not at DC. The 6000 Hz upper limit lies above half the
    // rate and ends at bin 4095, one below the half-rate bin 4096. At 204.8 kHz bins are 25 Hz
    // wide, so 50 Hz is bin 2 and 50 kHz is bin 2000.
    const Case cases[] = {
        {{}, 16, 3200},  // 20 Hz to 4 kHz at 1.25 Hz per bin
        {{.lower_hz = 0, .upper_hz = 6000, .points = 100}, 1, 4095},
        {{.lower_hz = 100, .upper_hz = 110, .points = 9}, 80, 88},  // every bin
        // A lower limit between bins 80 and 81 (1.25 Hz apart): the first bin at or above it.
        {{.lower_hz = 100.5, .upper_hz = 110, .points = 8}, 81, 88},
        {{.lower_hz = 10, .upper_hz = 200, .points = 60}, 8, 160},  // crowded at the bottom
        {{.sample_rate_hz = 204800, .lower_hz = 50, .upper_hz = 50000, .points = 2}, 2, 2000},
    };
    for (const Case& c : cases) {
        const std::vector<int> bins = StimulusBins(c.request);
        ASSERT_EQ(static_cast<int>(bins.size()), c.request.points);
        EXPECT_EQ(bins.front(), c.first);
        EXPECT_EQ(bins.back(), c.last);
        // greater_equal finds any neighbouring pair that does not strictly rise, so a duplicate
        // fails too.
        EXPECT_TRUE(std::adjacent_find(bins.begin(), bins.end(), std::greater_equal<int>()) ==
                    bins.end())
            << "bins not strictly ascending from " << c.first;
    }
    // Evenly spread on the log scale where bins are plenty: each step within a bin of ideal.
    const std::vector<int> bins = StimulusBins({});
    for (int i = 0; i < 40; ++i) {
        // The ideal point is 16 * 200^(i / 39), since bin 3200 is 200 times bin 16 over 39 steps.
        // Staying within half a bin means each bin is the nearest one to its ideal.
        EXPECT_NEAR(bins[i], 16 * std::pow(200.0, i / 39.0), 0.5 + 1e-9) << "point " << i;
    }
    // A single point gives just the lower limit's bin.
    EXPECT_EQ(StimulusBins({.points = 1}), std::vector<int>{16});
}

TEST(MultisineStimulus, EqualTonesOnlyAtTheBinsWithALowCrestFactor) {
    const std::vector<int> bins = StimulusBins({});
    const std::vector<int16_t> x = MultisineStimulus(bins, 20000);
    ASSERT_EQ(x.size(), static_cast<size_t>(kStimulusSamples));
    int peak = 0;
    for (const int16_t v : x) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // The stimulus is scaled so that its largest sample is exactly the requested 20000.
    EXPECT_EQ(peak, 20000);

    const auto spectrum = RealSpectrum(std::span<const int16_t>(x));
    // Each tone is measured against the first bin's magnitude and must match it within 1 %.
    const double tone = std::abs(spectrum[bins[0]]);
    std::vector<bool> excited(spectrum.size());
    for (const int k : bins) {
        excited[k] = true;
        EXPECT_NEAR(std::abs(spectrum[k]) / tone, 1.0, 0.01) << "bin " << k;
    }
    for (size_t k = 0; k < spectrum.size(); ++k) {
        // Only the rounding to whole counts lands elsewhere: 60 dB and more below a tone.
        if (!excited[k]) {
            // A factor of 1e-3 in magnitude is the 60 dB of the comment above.
            ASSERT_LT(std::abs(spectrum[k]), tone * 1e-3) << "bin " << k;
        }
    }
    // A sine has sqrt(2), 40 tones in phase sqrt(80) = 8.9, at random phases about 4 to 5; the
    // index-based Schroeder phases give 5.6 on this uneven grid, the grid-aware ones 3.7.
    EXPECT_LT(CrestFactor(x), 3.4);
    EXPECT_EQ(MultisineStimulus(bins, 20000), x);  // deterministic
}

TEST(SineStimulus, ExactCyclesAtTheBin) {
    // Bin 4 of 8192 samples means 4 whole cycles, so the crest falls a quarter period in, at
    // sample 512.
    const std::vector<int16_t> x = SineStimulus(4, 1000);  // periods of 2048 samples
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(x[512], 1000);
    EXPECT_EQ(x[1024], 0);
    EXPECT_EQ(x[1536], -1000);
    EXPECT_EQ(x[2048 * 3 + 512], 1000);
    const std::vector<int16_t> high = SineStimulus(4001, 30000);
    for (int n = 0; n < kStimulusSamples; ++n) {
        // Bin 4001 lies close to the half-rate bin 4096. Staying within half a count of the ideal
        // sine shows each sample is rounded to the nearest count.
        ASSERT_NEAR(high[n], 30000 * std::sin(2 * std::numbers::pi * 4001 * n / 8192.0), 0.5)
            << "sample " << n;
    }
    EXPECT_NEAR(CrestFactor(x), std::numbers::sqrt2, 1e-3);
}

}  // namespace
}  // namespace kelm::analysis
