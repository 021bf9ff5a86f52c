// A whole frequency-response curve on the simulated card (the build's libDOVPCC.so, found on
// the benchmark's RUNPATH): stimulus, LOAD from memory, GO, STOP, the three uploads and the
// estimate. The simulated card records at GO, so the recording wait a real card needs (8192 x
// loops / rate, 1.6 s at 10.24 kHz and two loops) is left out.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "card/dovpcc_library.h"
#include "session/frequency_response_run.h"
#include "session/measurement.h"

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

// The same for a whole measurement (kelm measure --average, SENSe:AVERage:COUNt): MeasureOnce
// against MeasureAveraged of K recordings, excess_ms the mean of T(K) - K x T(1); here the mean
// and its rounding are the cost beyond the K measurements.
void BM_MeasurementAveraged(benchmark::State& state) {
    kelm::card::DovpccLibrary io;
    kelm::MeasurementSession session(io);
    if (!session.DetectCard().ok()) std::abort();
    const int recordings = static_cast<int>(state.range(0));
    std::vector<int16_t> wave(kelm::kTransferSamples);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        wave[i] = static_cast<int16_t>(
            20000 * std::sin(2 * 3.141592653589793 * 10 * static_cast<double>(i) / 8192.0));
    }
    const kelm::Stimulus stimulus = kelm::Stimulus::Samples(wave, 0x31);
    kelm::AcquisitionSettings settings{0x31, 1, 0, 8, 1, 1};
    const kelm::RecordingWait no_wait = [](double) { return true; };
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double excess = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const kelm::MeasurementResult single =
            kelm::MeasureOnce(session, stimulus, settings, {}, nullptr, no_wait);
        const auto middle = Clock::now();
        const kelm::MeasurementResult averaged =
            kelm::MeasureAveraged(session, stimulus, settings, recordings, nullptr, no_wait);
        const auto end = Clock::now();
        if (!single.ok() || !averaged.ok()) std::abort();
        state.SetIterationTime(seconds(end - middle));
        excess += seconds(end - middle) - recordings * seconds(middle - start);
    }
    state.counters["excess_ms"] = 1e3 * excess / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MeasurementAveraged)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first curve of a fresh process, each iteration a new run of kelm_cold_curve: what the
// command line and the window's first run pay, with no plan made and no memory faulted in before.
// The time is the curve's CPU time as the child measured it; the counter is its page faults.
void BM_SingleModeCurveFreshProcess(benchmark::State& state) {
    double faults = 0.0;
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        char program[] = KELM_COLD_CURVE;
        char* argv[] = {program, nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, program, &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[1]);
        std::string out;
        char buffer[256];
        for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<size_t>(got));
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        double cpu_ms = 0.0;
        long child_faults = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(out.c_str(), "cpu_ms %lf minor_faults %ld", &cpu_ms, &child_faults) != 2) {
            std::fprintf(stderr, "kelm_cold_curve failed: %s\n", out.c_str());
            std::abort();
        }
        state.SetIterationTime(cpu_ms / 1e3);
        faults += static_cast<double>(child_faults);
    }
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SingleModeCurveFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
