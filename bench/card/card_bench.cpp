// One full download and one full upload of 8192 samples through the dlopen binding, against a
// do-nothing port library, next to the same port accesses made through plain function pointers
// into that library. Prints nanoseconds per port access and the binding's ratio to the plain
// calls.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <string>

#include "card/card.h"
#include "card/dovpcc_library.h"

namespace kelm::card {
namespace {

constexpr const char* kNullPorts = "libkelm_bench_null_ports.so";

// Port accesses of one transfer of 8192 samples: four per sample, plus the set-up and closing
// steps (a download: mode 7, register 9, mode 7; an upload: register 9, mode 1, 16 and 0 to
// port C, mode 7).
constexpr int kDownloadAccesses = 4 + 12 + 4 * 8192 + 4;
constexpr int kUploadAccesses = 12 + 4 + 4 * 8192 + 2 + 4;

struct PlainRoutines {
    void* handle = dlopen(kNullPorts, RTLD_NOW | RTLD_LOCAL);
    DovpccLibrary::InPortByteRoutine in =
        handle ? reinterpret_cast<DovpccLibrary::InPortByteRoutine>(dlsym(handle, "InPortByte"))
               : nullptr;
    DovpccLibrary::OutPortByteRoutine out =
        handle ? reinterpret_cast<DovpccLibrary::OutPortByteRoutine>(dlsym(handle, "OutPortByte"))
               : nullptr;
    ~PlainRoutines() {
        if (handle) dlclose(handle);
    }
};

void SetAccessCounter(benchmark::State& state, int accesses_per_transfer) {
    state.counters["per_access"] = benchmark::Counter(
        static_cast<double>(accesses_per_transfer) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool DetectThroughBinding(benchmark::State& state, DovpccLibrary& library, CardPorts& ports) {
    if (DetectCard(library, ports).ok()) return true;
    state.SkipWithError(("no card: " + library.LoadProblem()).c_str());
    return false;
}

void BM_DownloadBinding(benchmark::State& state) {
    DovpccLibrary library(kNullPorts);
    CardPorts ports;
    if (!DetectThroughBinding(state, library, ports)) return;
    static OutputWave output;
    for (int i = 0; i < kTransferSamples; ++i) output.rows[2][i] = static_cast<int16_t>(i * 7);
    for (auto _ : state) DownloadSamples(library, ports, 0, 8192, 2, output);
    SetAccessCounter(state, kDownloadAccesses);
}

void BM_UploadBinding(benchmark::State& state) {
    DovpccLibrary library(kNullPorts);
    CardPorts ports;
    if (!DetectThroughBinding(state, library, ports)) return;
    static MeasuredWave measured;
    for (auto _ : state) {
        UploadSignedSamples(library, ports, 0, 8192, 2, measured);
        benchmark::DoNotOptimize(measured.rows[2][8191]);
    }
    SetAccessCounter(state, kUploadAccesses);
}

// The sample loops of the two transfers, calling the library's routines through plain function
// pointers: the floor that the binding is measured against.
void BM_DownloadPlainPointer(benchmark::State& state) {
    PlainRoutines plain;
    if (plain.out == nullptr) return state.SkipWithError(dlerror());
    const CardPorts ports{768, 769, 770, 771, 784};
    static OutputWave output;
    for (int i = 0; i < kTransferSamples; ++i) output.rows[2][i] = static_cast<int16_t>(i * 7);
    const auto out = plain.out;
    for (auto _ : state) {
        for (int k = 0; k < 16 + 4; ++k) out(ports.BufferControl, 0);
        const SampleRow& samples = output.rows[2];
        for (int i = 0; i < 8192; ++i) {
            const auto u = static_cast<uint16_t>(samples[i]);
            out(ports.PortA, static_cast<int16_t>(u & 0xFF));
            out(ports.PortB, static_cast<int16_t>(u >> 8));
            out(ports.PortC, 38);
            out(ports.PortC, 6);
        }
    }
    SetAccessCounter(state, kDownloadAccesses);
}

void BM_UploadPlainPointer(benchmark::State& state) {
    PlainRoutines plain;
    if (plain.out == nullptr || plain.in == nullptr) return state.SkipWithError(dlerror());
    const CardPorts ports{768, 769, 770, 771, 784};
    static MeasuredWave measured;
    const auto out = plain.out;
    const auto in = plain.in;
    for (auto _ : state) {
        for (int k = 0; k < 16 + 2 + 4; ++k) out(ports.BufferControl, 0);
        SampleRow& samples = measured.rows[2];
        for (int i = 0; i < 8192; ++i) {
            out(ports.PortC, 55);
            const int lo = in(ports.PortA);
            const int hi = in(ports.PortB);
            samples[i] = static_cast<int16_t>(lo + 256 * hi);
            out(ports.PortC, 23);
        }
        benchmark::DoNotOptimize(samples[8191]);
    }
    SetAccessCounter(state, kUploadAccesses);
}

BENCHMARK(BM_DownloadPlainPointer);
BENCHMARK(BM_DownloadBinding);
BENCHMARK(BM_UploadPlainPointer);
BENCHMARK(BM_UploadBinding);

// Console output as usual, then the binding's cost per access over the plain call's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("per_access");
            // A single run, or the median of repetitions.
            const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (!run.error_occurred && usable && counter != run.counters.end())
                ns_per_access_[run.run_name.function_name] = counter->second.value * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("download", "BM_DownloadBinding", "BM_DownloadPlainPointer");
        Ratio("upload", "BM_UploadBinding", "BM_UploadPlainPointer");
    }

private:
    void Ratio(const char* what, const std::string& binding, const std::string& plain) {
        if (!ns_per_access_.count(binding) || !ns_per_access_.count(plain)) return;
        const double b = ns_per_access_[binding], p = ns_per_access_[plain];
        std::printf(
            "%s: %.3f ns per port access through the binding, %.3f through a plain "
            "function pointer, ratio %.2f (goal <= 1.5)\n",
            what, b, p, b / p);
    }
    std::map<std::string, double> ns_per_access_;
};

}  // namespace
}  // namespace kelm::card

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kelm::card::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
