/*
 * Reads and writes waveform and results files through the shared section reader and writer.
 * Reading binds each heading to the places its values go, then keeps the rate code only if the
 * reader marked it stored. Writing passes the sample columns, settings and clock to
 * WriteSectionFileReporting.
 */
#include "files/measurement_files.h"

#include <vector>

#include "files/section_layout.h"

namespace kelm {

WaveformRead ReadWaveformFile(const std::string& path) {
    WaveformRead read;
    int16_t rate_code = 0;
    bool rate_stored = false;
    // One pointer per sample, each into read.samples, so the values read before any failure are
    // already in place.
    std::vector<int16_t*> samples(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) samples[i] = &read.samples[i];
    const HeadingRule rules[] = {
        {std::string(kSampleRateHeading), {&rate_code}, &rate_stored},
        {std::string(kDataHeading), std::move(samples)},
    };
    read.result = ReadSections(path, rules);
    // Without a stored value rate_code stays empty, even when the file was read to its end.
    if (rate_stored) read.rate_code = rate_code;
    return read;
}

WriteResult WriteWaveformFile(const std::string& path, const AcquisitionSettings& settings,
                              std::span<const int16_t, kTransferSamples> samples,
                              const Clock& clock) {
    // One span, so each data line holds a single value.
    const std::span<const int16_t> columns[] = {samples};
    return WriteSectionFileReporting(path, settings, columns, clock);
}

WriteResult WriteResultsFile(const std::string& path, const AcquisitionSettings& settings,
                             const MeasuredWave& measured, const Clock& clock) {
    const auto& rows = measured.rows;
    // Column order of a results file: output channel, channel A, channel B.
    const std::span<const int16_t> columns[] = {
        std::span<const int16_t>(rows[kOutputRow].data(), kTransferSamples),
        std::span<const int16_t>(rows[kChannelARow].data(), kTransferSamples),
        std::span<const int16_t>(rows[kChannelBRow].data(), kTransferSamples),
    };
    return WriteSectionFileReporting(path, settings, columns, clock);
}

}  // namespace kelm
