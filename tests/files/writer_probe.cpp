// kelm_writer_probe: one call of a file writer of files/, in a process of its own, so that a test
// can run it under the fault-injection library (tests/support/fault_injection.c).
//
//   kelm_writer_probe settings|waveform|results PATH
//
// Exit status 0 when the writer succeeded; 1 with "PATH: REASON" on standard error, the reason
// being the system's text for the error the writer returned; 2 for a wrong command line.

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/measurement_files.h"
#include "files/settings_store.h"

namespace {

kelm::CreationTime FixedClock() { return {2026, 1, 2, 3, 4, 5}; }

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s settings|waveform|results PATH\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::string path = argv[2];
    const kelm::AcquisitionSettings settings{49, 2, 0, 8, 1, 1};
    kelm::WriteResult result;
    if (kind == "settings") {
        result = kelm::WriteSettingsFile(path, settings, FixedClock);
    } else if (kind == "waveform") {
        std::array<int16_t, kelm::kTransferSamples> samples{};
        for (int i = 0; i < kelm::kTransferSamples; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<int16_t>(i * 7 - 30000);
        result = kelm::WriteWaveformFile(path, settings, samples, FixedClock);
    } else if (kind == "results") {
        kelm::MeasuredWave measured{};
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < kelm::kTransferSamples; ++i)
                measured.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(i)] =
                    static_cast<int16_t>(i * (row + 1) - 20000);
        result = kelm::WriteResultsFile(path, settings, measured, FixedClock);
    } else {
        std::fprintf(stderr, "%s: no writer %s\n", argv[0], kind.c_str());
        return 2;
    }
    if (result.ok()) return 0;
    std::fprintf(stderr, "%s: %s\n", path.c_str(),
                 result.system_error != 0 ? std::strerror(result.system_error) : "no reason");
    return 1;
}
