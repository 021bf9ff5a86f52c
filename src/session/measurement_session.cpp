#include "session/measurement_session.h"

#include <algorithm>
#include <utility>

#include "files/measurement_files.h"
#include "files/settings_store.h"

namespace kelm {

namespace {

SessionResult FromRead(SessionError error, const std::string& path, const ReadResult& read) {
    if (read.ok()) return {};
    return {error, path, read.line, read.value, ReadReason(read)};
}

SessionResult FromWrite(SessionError error, const std::string& path, const WriteResult& write) {
    if (write.ok()) return {};
    return {error, path, 0, {}, WriteReason(write)};
}

SessionResult NoCard() { return {SessionError::NoCard, {}, 0, {}, "no card was detected"}; }

}  // namespace

SessionResult LoadSettings(const std::string& path, AcquisitionSettings& settings) {
    const SettingsRead read = ReadSettingsFile(path, settings);
    settings = read.settings;
    return FromRead(SessionError::SettingsRead, path, read.result);
}

SessionResult SaveSettings(const std::string& path, const AcquisitionSettings& settings,
                           const Clock& clock) {
    return FromWrite(SessionError::SettingsWrite, path, WriteSettingsFile(path, settings, clock));
}

MeasurementSession::MeasurementSession(card::PortIo& io, Clock clock)
    : own_records_(std::make_unique<SharedRecords>()),
      records_(*own_records_),
      card_(io, records_.ports),
      clock_(std::move(clock)) {}

MeasurementSession::MeasurementSession(SharedRecords& records, card::PortIo& io, Clock clock)
    : records_(records), card_(io, records_.ports), clock_(std::move(clock)) {}

MeasurementSession::~MeasurementSession() = default;

SessionResult MeasurementSession::DetectCard() {
    return card_.Detect() == CardStatus::Done ? SessionResult{} : NoCard();
}

SessionResult MeasurementSession::LoadSettings(const std::string& path) {
    return kelm::LoadSettings(path, records_.settings);
}

SessionResult MeasurementSession::SaveSettings(const std::string& path) {
    return kelm::SaveSettings(path, records_.settings, clock_);
}

SessionResult MeasurementSession::Load(const std::string& waveform_path) {
    if (!card_.detected()) return NoCard();
    // The read comes whole into a scratch record first; row 2 then holds the file's samples,
    // and after a failure the samples read before it with zeros after them.
    const auto read = std::make_unique<WaveformRead>(ReadWaveformFile(waveform_path));
    ClearOutputRow(records_.output, kOutputRow);
    std::copy(read->samples.begin(), read->samples.end(), records_.output.rows[kOutputRow].begin());
    if (read->rate_code) records_.settings.SampleRateCode = *read->rate_code;
    // The card gets row 2 whatever the reading gave.
    Download();
    return FromRead(SessionError::WaveformRead, waveform_path, read->result);
}

SessionResult MeasurementSession::Load(std::span<const int16_t, kTransferSamples> samples,
                                       int16_t rate_code) {
    if (!card_.detected()) return NoCard();
    ClearOutputRow(records_.output, kOutputRow);
    std::copy(samples.begin(), samples.end(), records_.output.rows[kOutputRow].begin());
    records_.settings.SampleRateCode = rate_code;
    return Download();
}

SessionResult MeasurementSession::Download() {
    if (card_.DownloadSamples(0, kTransferSamples, kOutputRow, records_.output) != CardStatus::Done)
        return NoCard();
    return {};
}

SessionResult MeasurementSession::Go() {
    if (!card_.detected()) return NoCard();
    ClearMeasuredRow(records_.measured, kChannelARow);
    ClearMeasuredRow(records_.measured, kChannelBRow);
    card_.StartMeasurement(records_.settings);
    return {};
}

SessionResult MeasurementSession::Stop() {
    if (card_.StopMeasurement() != CardStatus::Done) return NoCard();
    return {};
}

SessionResult MeasurementSession::Upload() {
    if (!card_.detected()) return NoCard();
    card_.UploadScaledSamples(0, kTransferSamples, kChannelARow, records_.measured);
    card_.UploadScaledSamples(0, kTransferSamples, kChannelBRow, records_.measured);
    card_.UploadSignedSamples(0, kTransferSamples, kOutputRow, records_.measured);
    return {};
}

SessionResult MeasurementSession::Save(const std::string& results_path) {
    // The uploads come first and their data stays in the measured wave whatever happens to the
    // file.
    if (SessionResult uploaded = Upload(); !uploaded.ok()) return uploaded;
    return FromWrite(SessionError::ResultsWrite, results_path,
                     WriteResultsFile(results_path, records_.settings, records_.measured, clock_));
}

}  // namespace kelm
