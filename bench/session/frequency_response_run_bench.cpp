// A whole frequency-response curve on the simulated card (the build's libDOVPCC.so, found on
// the benchmark's RUNPATH): stimulus, LOAD from memory, GO, STOP, the three uploads and the
// estimate. The simulated card records at GO, so the recording wait a real card needs (8192 x
// loops / rate, 1.6 s at 10.24 kHz and two loops) is left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "card/dovpcc_library.h"
#include "session/frequency_response_run.h"

namespace {

void Run(benchmark::State& state, kelm::analysis::StimulusMode mode, int points) {
    kelm::card::DovpccLibrary io;
    kelm::MeasurementSession session(io);
    if (!session.DetectCard().ok()) {
        std::fprintf(stderr, "no simulated card: %s\n", io.LoadProblem().c_str());
        std::abort();
    }
    kelm::FrequencyResponseRequest request;
    request.stimulus.mode = mode;
    request.stimulus.points = points;
    const kelm::RecordingWait no_wait = [](double) { return true; };
    for (auto _ : state) {
        const kelm::FrequencyResponseRun run =
            kelm::MeasureFrequencyResponse(session, request, no_wait);
        if (run.error != kelm::RunError::None) std::abort();
        benchmark::DoNotOptimize(run.response.points.data());
    }
}

void BM_SingleModeCurve40Points(benchmark::State& state) {
    Run(state, kelm::analysis::StimulusMode::Single, 40);
}
BENCHMARK(BM_SingleModeCurve40Points)->Unit(benchmark::kMillisecond);

// One point of a stepped curve: a curve of one point is one measurement.
void BM_SteppedModePerPoint(benchmark::State& state) {
    Run(state, kelm::analysis::StimulusMode::Stepped, 1);
}
BENCHMARK(BM_SteppedModePerPoint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
