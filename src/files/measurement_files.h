#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/acquisition_settings.h"
#include "common/sample_buffers.h"
#include "files/section_reader.h"
#include "files/section_writer.h"

namespace kelm {

// What a waveform file gives LOAD: its 8192 samples and its sample-rate code.
struct WaveformRead {
    // The [Data] values; after a failure the values read so far, zeros after them.
    std::array<int16_t, kTransferSamples> samples{};
    // The [SampleRate] value, when the file had one that was read.
    std::optional<int16_t> rate_code;
    ReadResult result;
};

// Reads a waveform file (a results file gives its first column, the output channel). Never
// fails short of a value: the samples and the code hold what was read before any failure.
WaveformRead ReadWaveformFile(const std::string& path);

// A waveform file: the settings head, then the 8192 samples as the one data column.
WriteResult WriteWaveformFile(const std::string& path, const AcquisitionSettings& settings,
                              std::span<const int16_t, kTransferSamples> samples,
                              const Clock& clock);

// A results file: the settings head, then 8192 lines of output channel, channel A, channel B.
WriteResult WriteResultsFile(const std::string& path, const AcquisitionSettings& settings,
                             const MeasuredWave& measured, const Clock& clock);

}  // namespace kelm
