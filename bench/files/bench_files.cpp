// Writing a results file and reading a waveform file, each against a floor measured in the same
// run: the floor writes the very same bytes, formatted beforehand, with one write(2) (and the
// same fsync and rename that make the real write safe), or reads them and scans them for line
// ends. After the runs the ratio of each operation to its floor is printed; the goal is 3 or less.
//
// On a slow disk the final fsync is most of a write's time and hides the rest, so the write is
// also measured with fsync switched off (this program's own fsync stands in front of the C
// library's) against a floor that leaves it out too.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/sample_buffers.h"
#include "files/section_reader.h"
#include "files/section_writer.h"

namespace {

bool skip_sync = false;

}  // namespace

extern "C" int fsync(int fd) {
    if (skip_sync) return 0;
    using Routine = int (*)(int);
    static const auto real = reinterpret_cast<Routine>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

const kelm::Clock kFixedClock = [] { return kelm::CreationTime{1999, 6, 23, 15, 26, 10}; };

struct Scratch {
    Scratch() {
        char name[] = "/tmp/kelm-bench-files-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        folder = name;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

// Three rows of samples over the whole 16-bit range, so values of every width appear.
struct Rows {
    std::vector<int16_t> a, b, c;
    Rows() : a(kelm::kTransferSamples), b(kelm::kTransferSamples), c(kelm::kTransferSamples) {
        for (int i = 0; i < kelm::kTransferSamples; ++i) {
            a[i] = static_cast<int16_t>(i * 8 - 32768);
            b[i] = static_cast<int16_t>((i * 37) % 2001 - 1000);
            c[i] = static_cast<int16_t>(i % 200);
        }
    }
};

std::string ReadWhole(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    close(fd);
    return bytes;
}

const std::string& ResultsPath() {
    static const std::string path = TheScratch().folder + "/default.csv";
    return path;
}

const std::string& WaveformPath() {
    static const std::string path = [] {
        const std::string p = TheScratch().folder + "/input.csv";
        const Rows rows;
        const std::span<const int16_t> columns[] = {rows.b};
        kelm::WriteSectionFile(p, {49, 1, 0, 7, 1, 1}, columns, kFixedClock);
        return p;
    }();
    return path;
}

void BM_WriteResultsFile(benchmark::State& state) {
    const Rows rows;
    const std::span<const int16_t> columns[] = {rows.a, rows.b, rows.c};
    for (auto _ : state) {
        if (kelm::WriteSectionFile(ResultsPath(), {49, 1, 0, 7, 1, 1}, columns, kFixedClock) !=
            kelm::WriteError::None) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
BENCHMARK(BM_WriteResultsFile)->Unit(benchmark::kMicrosecond);

// The same bytes in one write, made durable and put in place the same way.
void BM_WriteResultsFileFloor(benchmark::State& state) {
    {
        const Rows rows;
        const std::span<const int16_t> columns[] = {rows.a, rows.b, rows.c};
        kelm::WriteSectionFile(ResultsPath(), {49, 1, 0, 7, 1, 1}, columns, kFixedClock);
    }
    const std::string bytes = ReadWhole(ResultsPath());
    const std::string temp = ResultsPath() + ".floor";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
        }
        fsync(fd);
        close(fd);
        rename(temp.c_str(), ResultsPath().c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteResultsFileFloor)->Unit(benchmark::kMicrosecond);

// The results file written as above with fsync switched off.
void BM_WriteResultsFileNoSync(benchmark::State& state) {
    skip_sync = true;
    BM_WriteResultsFile(state);
    skip_sync = false;
}
BENCHMARK(BM_WriteResultsFileNoSync)->Unit(benchmark::kMicrosecond);

// The floor above without its fsync.
void BM_WriteResultsFileNoSyncFloor(benchmark::State& state) {
    const std::string bytes = ReadWhole(ResultsPath());
    const std::string temp = ResultsPath() + ".floor";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
        }
        close(fd);
        rename(temp.c_str(), ResultsPath().c_str());
    }
}
BENCHMARK(BM_WriteResultsFileNoSyncFloor)->Unit(benchmark::kMicrosecond);

void BM_ReadWaveformFile(benchmark::State& state) {
    int16_t rate = 0;
    std::vector<int16_t> row(kelm::kTransferSamples);
    std::vector<int16_t*> places;
    for (int16_t& s : row) places.push_back(&s);
    const kelm::HeadingRule rules[] = {{"[SampleRate]", {&rate}}, {"[Data]", places}};
    for (auto _ : state) {
        if (!kelm::ReadSections(WaveformPath(), rules).ok()) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_ReadWaveformFile)->Unit(benchmark::kMicrosecond);

// Reading the same bytes and scanning them for line ends.
void BM_ReadWaveformFileFloor(benchmark::State& state) {
    auto buffer = std::make_unique<char[]>(1 << 16);
    for (auto _ : state) {
        const int fd = open(WaveformPath().c_str(), O_RDONLY);
        std::size_t lines = 0;
        for (ssize_t n; (n = read(fd, buffer.get(), 1 << 16)) > 0;) {
            const char* p = buffer.get();
            const char* end = p + n;
            while ((p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr) {
                ++lines;
                ++p;
            }
        }
        close(fd);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadWaveformFileFloor)->Unit(benchmark::kMicrosecond);

// The console output, followed by each operation's time over its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for a benchmark; without, its one run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times_[name] = run.GetAdjustedRealTime();
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
                times_[name] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_WriteResultsFile", "BM_WriteResultsFileFloor"},
            {"BM_WriteResultsFileNoSync", "BM_WriteResultsFileNoSyncFloor"},
            {"BM_ReadWaveformFile", "BM_ReadWaveformFileFloor"},
        };
        for (const auto& [operation, floor] : pairs) {
            const auto op = times_.find(operation);
            const auto fl = times_.find(floor);
            if (op == times_.end() || fl == times_.end() || fl->second <= 0) continue;
            std::printf("%-26s %10.1f us  / %-32s %10.1f us  = %.2fx\n", operation, op->second,
                        floor, fl->second, op->second / fl->second);
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
