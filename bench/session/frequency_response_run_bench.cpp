// A whole frequency-response curve on the simulated card (the build's libDOVPCC.so, found on
// the benchmark's RUNPATH): stimulus, LOAD from memory, GO, STOP, the three uploads and the
// estimate. The simulated card records at GO, so the recording wait a real card needs (8192 x
// loops / rate, 1.6 s at 10.24 kHz and two loops) is left out.
#include <benchmark/benchmark.h>

#include <chrono>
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

// Averaging K recordings against K single measurements: each iteration times one single-mode
// curve of one recording and one of K, and the counter excess_ms is the mean of
// T(K) - K x T(1). The goal is K x one measurement plus less than 1 ms; the stimulus and the
// estimate are made once per curve, so the excess comes out below zero.
void BM_SingleModeCurveAveraged(benchmark::State& state) {
    kelm::card::DovpccLibrary io;
    kelm::MeasurementSession session(io);
    if (!session.DetectCard().ok()) std::abort();
    kelm::FrequencyResponseRequest one;
    kelm::FrequencyResponseRequest many;
    many.averages = static_cast<int>(state.range(0));
    const kelm::RecordingWait no_wait = [](double) { return true; };
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double excess = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const kelm::FrequencyResponseRun single =
            kelm::MeasureFrequencyResponse(session, one, no_wait);
        const auto middle = Clock::now();
        const kelm::FrequencyResponseRun averaged =
            kelm::MeasureFrequencyResponse(session, many, no_wait);
        const auto end = Clock::now();
        if (single.error != kelm::RunError::None || averaged.error != kelm::RunError::None) {
            std::abort();
        }
        state.SetIterationTime(seconds(end - middle));
        excess += seconds(end - middle) - many.averages * seconds(middle - start);
    }
    state.counters["excess_ms"] = 1e3 * excess / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SingleModeCurveAveraged)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
