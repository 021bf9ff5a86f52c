#include "files/measurement_files.h"

#include <span>
#include <vector>

#include "common/messages.h"

namespace kelm {

ReadError LoadOutputWave(const std::string& file_name, SharedRecords& records,
                         SampleTransfers& card, MessageBox& box) {
    SampleRow& row = records.output.rows[kOutputRow];
    ClearOutputRow(records.output, kOutputRow);

    std::vector<int16_t*> samples(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) samples[i] = &row[i];
    const HeadingRule rules[] = {
        {"[SampleRate]", {&records.settings.SampleRateCode}},
        {"[Data]", std::move(samples)},
    };
    const ReadError error = ReadSections(file_name, rules);
    if (error != ReadError::None)
        box.Show(messages::kDataFileReadFailed, messages::kFileReadErrorTitle);

    // The card gets row 2 whatever the reading gave: zeros after an open failure, the samples
    // read so far and zeros after a read failure.
    card.DownloadSamples(0, kTransferSamples, kOutputRow, records.output);
    return error;
}

WriteError SaveResults(const std::string& file_name, SharedRecords& records, SampleTransfers& card,
                       MessageBox& box, const Clock& clock) {
    // The uploads come first and their data stays in the measured wave whatever happens to the
    // file.
    card.UploadScaledSamples(0, kTransferSamples, kChannelARow, records.measured);
    card.UploadScaledSamples(0, kTransferSamples, kChannelBRow, records.measured);
    card.UploadSignedSamples(0, kTransferSamples, kOutputRow, records.measured);

    const auto& rows = records.measured.rows;
    // Column order of a results file: output channel, channel A, channel B.
    const std::span<const int16_t> columns[] = {
        std::span<const int16_t>(rows[kOutputRow].data(), kTransferSamples),
        std::span<const int16_t>(rows[kChannelARow].data(), kTransferSamples),
        std::span<const int16_t>(rows[kChannelBRow].data(), kTransferSamples),
    };
    const WriteError error = WriteSectionFile(file_name, records.settings, columns, clock);
    if (error != WriteError::None)
        box.Show(messages::kResultsFileWriteFailed, messages::kFileWriteErrorTitle);
    return error;
}

}  // namespace kelm
