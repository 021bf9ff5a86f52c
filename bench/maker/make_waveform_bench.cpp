/*
 * Times one click of the make button for a sine, a sweep and a triangle, each a check of the
 * inputs, the synthesis of the samples and an atomic write of the waveform file into a fresh
 * temporary folder. The sweep's synthesis is also timed alone, so the file system's share shows as
 * the difference.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "analysis/waveform_synthesis.h"
#include "common/acquisition_settings.h"
#include "files/section_writer.h"

namespace kelm {
namespace {

// One click of the make button: the check, 8192 samples and the waveform file, written
// atomically (temporary file, sync, rename) as the window writes it.
void MakeWaveformFile(benchmark::State& state, WaveKind kind) {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the path is kept in a writable
    // string.
    std::string folder = (std::filesystem::temp_directory_path() / "kelm_maker_bench.XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder + "/input.csv";
    // 100 Hz at 10240 samples per second, amplitude 20000; the same inputs are used for every
    // kind.
    const double f = 100;
    const double rate = 10.24 * 1000;
    const int16_t amp = 20000;
    AcquisitionSettings settings;
    settings.SampleRateCode = 0x31;
    // A fixed creation time makes every iteration write the same bytes.
    const Clock clock = [] { return CreationTime{1999, 6, 23, 15, 26, 10}; };
    WaveBuffer wave{};

    for (auto _ : state) {
        // The check runs inside the loop as part of a click; a refusal stops the run instead of
        // timing nothing.
        if (CheckSynthesisInputs(kind, f, rate, amp) != InputProblem::None) {
            state.SkipWithError("inputs refused");
            break;
        }
        SynthesizeWave(kind, f, rate, amp, wave);
        // Only the first kTransferSamples samples of the buffer become the file's one row.
        const std::array<std::span<const int16_t>, 1> rows{
            std::span<const int16_t>(wave.data(), kTransferSamples)};
        if (WriteSectionFile(path, settings, rows, clock) != WriteError::None) {
            state.SkipWithError("write failed");
            break;
        }
        benchmark::DoNotOptimize(wave.data());
    }
    // The folder goes even after a failed write; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_MakeSineFile(benchmark::State& state) { MakeWaveformFile(state, WaveKind::Sine); }
void BM_MakeSweepFile(benchmark::State& state) { MakeWaveformFile(state, WaveKind::Sweep); }
void BM_MakeTriangleFile(benchmark::State& state) { MakeWaveformFile(state, WaveKind::Triangle); }

// The samples alone, to tell the computing from the file system's share of a make.
void BM_SynthesizeSweep(benchmark::State& state) {
    WaveBuffer wave{};
    for (auto _ : state) {
        SynthesizeWave(WaveKind::Sweep, 100, 10240, 20000, wave);
        benchmark::DoNotOptimize(wave.data());
    }
}

BENCHMARK(BM_SynthesizeSweep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeSineFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeSweepFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeTriangleFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelm

BENCHMARK_MAIN();
