// The frequency-response estimate for one measurement: both channels' transforms (8192 samples),
// H and the signal-to-noise ratio at 40 bins, then phase, group delay, the fit and the -3 dB
// point. Also the stimulus, which a single-mode curve makes once per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"

namespace {

using namespace kelm::analysis;

struct Recording {
    std::vector<int> bins = StimulusBins({});
    std::vector<int16_t> a, b;
    Recording() {
        const std::vector<int16_t> x = MultisineStimulus(bins, 20000);
        // A rough low-pass for B: the estimate's cost does not depend on the data.
        double y = 0.0;
        const double pole = std::exp(-2 * std::numbers::pi * 1000 / 10240.0);
        for (int pass = 0; pass < 2; ++pass) {
            for (int n = 0; n < kStimulusSamples; ++n) {
                y = pole * y + (1 - pole) * x[n];
                if (pass == 0) continue;
                a.push_back(static_cast<int16_t>(std::lround(x[n] / 4.0)));
                b.push_back(static_cast<int16_t>(std::lround(y / 4.0)));
            }
        }
    }
};

void BM_EstimateOneMeasurement(benchmark::State& state) {
    const Recording r;
    for (auto _ : state) {
        FrequencyResponse response = BuildResponse(EstimateBins(r.a, r.b, r.bins, 10240.0));
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_EstimateOneMeasurement)->Unit(benchmark::kMicrosecond);

void BM_MultisineStimulus40Tones(benchmark::State& state) {
    const std::vector<int> bins = StimulusBins({});
    for (auto _ : state) {
        std::vector<int16_t> x = MultisineStimulus(bins, 20000);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_MultisineStimulus40Tones)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
