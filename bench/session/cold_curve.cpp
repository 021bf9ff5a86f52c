// One single-mode frequency-response curve in a fresh process, as the command line and the
// Bode window's first run make it: nothing warmed up (no FFTW plan, no scratch memory, no
// faulted-in page beyond what finding the card needs). Prints the curve's CPU time in
// milliseconds and the page faults it took, on one line: "cpu_ms 12.3 minor_faults 456".
// bench_session runs it as a separate process again and again.
#include <sys/resource.h>

#include <cstdio>
#include <ctime>

#include "card/dovpcc_library.h"
#include "session/frequency_response_run.h"

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

int main() {
    kelm::card::DovpccLibrary io;
    kelm::MeasurementSession session(io);
    if (!session.DetectCard().ok()) {
        std::fprintf(stderr, "no simulated card: %s\n", io.LoadProblem().c_str());
        return 1;
    }
    kelm::FrequencyResponseRequest request;
    request.stimulus.mode = kelm::analysis::StimulusMode::Single;
    request.stimulus.points = 40;
    const kelm::RecordingWait no_wait = [](double) { return true; };

    const long faults = MinorFaults();
    const double start = CpuSeconds();
    const kelm::FrequencyResponseRun run =
        kelm::MeasureFrequencyResponse(session, request, no_wait);
    const double cpu = CpuSeconds() - start;
    if (run.error != kelm::RunError::None || run.response.points.empty()) return 1;
    std::printf("cpu_ms %.3f minor_faults %ld\n", cpu * 1e3, MinorFaults() - faults);
    return 0;
}
