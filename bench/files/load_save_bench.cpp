// LOAD and SAVE end to end on the simulated card: the file read and the download of 8192 samples
// through the port library binding, and the three uploads followed by the results file. The
// build's libDOVPCC.so (the simulated card) is found on the benchmark's RUNPATH.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "card/dovpcc_library.h"
#include "files/section_writer.h"
#include "session/measurement_session.h"

namespace {

const kelm::Clock kFixedClock = [] { return kelm::CreationTime{1999, 6, 23, 15, 26, 10}; };

struct Bench {
    Bench() {
        char name[] = "/tmp/kelm-bench-load-save-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        folder = name;
        if (!session.DetectCard().ok()) {
            std::fprintf(stderr, "no simulated card: %s\n", io.LoadProblem().c_str());
            std::abort();
        }
        std::vector<int16_t> wave(kelm::kTransferSamples);
        for (int i = 0; i < kelm::kTransferSamples; ++i) {
            wave[i] = static_cast<int16_t>((i * 97) % 60001 - 30000);
        }
        const std::span<const int16_t> columns[] = {wave};
        kelm::WriteSectionFile(Input(), {49, 1, 0, 8, 1, 1}, columns, kFixedClock);
        session.records().settings = {49, 1, 0, 8, 1, 1};
    }
    ~Bench() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Input() const { return folder + "/input.csv"; }
    std::string Output() const { return folder + "/default.csv"; }

    std::string folder;
    kelm::card::DovpccLibrary io;
    kelm::MeasurementSession session{io, kFixedClock};
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

void BM_Load(benchmark::State& state) {
    Bench& bench = TheBench();
    bool ok = true;
    for (auto _ : state) ok = bench.session.Load(bench.Input()).ok() && ok;
    if (!ok) state.SkipWithError("LOAD failed");
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The download alone, to show how LOAD's time divides between the file and the card.
void BM_LoadDownloadOnly(benchmark::State& state) {
    Bench& bench = TheBench();
    for (auto _ : state) {
        bench.session.card().DownloadSamples(0, kelm::kTransferSamples, kelm::kOutputRow,
                                             bench.session.records().output);
    }
}
BENCHMARK(BM_LoadDownloadOnly)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    Bench& bench = TheBench();
    bool ok = true;
    for (auto _ : state) ok = bench.session.Save(bench.Output()).ok() && ok;
    if (!ok) state.SkipWithError("SAVE failed");
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The three uploads alone.
void BM_SaveUploadsOnly(benchmark::State& state) {
    Bench& bench = TheBench();
    for (auto _ : state) bench.session.Upload();
}
BENCHMARK(BM_SaveUploadsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
