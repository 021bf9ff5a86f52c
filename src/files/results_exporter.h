#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "files/volts_scale.h"

namespace kelm {

// What every export writes: the three channels of a results file, 8192 counts each, and the
// sample rate in Hz. With volts, the formats that hold units write volts through it (CSV, sigrok
// session); without, they write counts and say so. WAV is count / 32768 either way.
struct ExportedMeasurement {
    int32_t rate_hz = 0;
    std::span<const int16_t> output;
    std::span<const int16_t> a;
    std::span<const int16_t> b;
    std::optional<VoltsScale> volts;
};

// One export format. It only turns a measurement into the bytes of a file; reading the results
// file and writing the target (atomically) are the same for every format (results_export.h).
class ResultsExporter {
public:
    virtual ~ResultsExporter() = default;
    // The whole file into bytes. False when the encoding library failed; bytes are then not to
    // be used.
    virtual bool Encode(const ExportedMeasurement& measurement, std::string& bytes) const = 0;
};

}  // namespace kelm
