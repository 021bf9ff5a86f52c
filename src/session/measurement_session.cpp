/*
 * Carries out the session steps on a Card and on the file readers and writers, turning each
 * lower-level outcome into one SessionResult. FromRead, FromWrite and FromCard map a file or card
 * outcome to an error with its path, line, value and reason, and map success to an empty result.
 * All state lives in the SharedRecords the session holds: Load fills the output row and the sample
 * rate code, Go clears channel rows A and B before starting, and Upload fills the measured wave,
 * which WriteResults and Save write to a file. Load, Go and Upload return NoCard without a
 * detected card, while Stop and StopIfRunning hand the card's own status to FromCard.
 */
#include "session/measurement_session.h"

#include <algorithm>
#include <utility>

#include "files/measurement_files.h"
#include "files/settings_store.h"

namespace kelm {

namespace {

SessionResult FromRead(SessionError error, const std::string& path, const ReadResult& read) {
    // A successful read gives an empty result, so callers test ok() on the returned value alone.
    if (read.ok()) return {};
    return {error, path, read.line, read.value, ReadReason(read)};
}

SessionResult FromWrite(SessionError error, const std::string& path, const WriteResult& write) {
    if (write.ok()) return {};
    // A write failure has no line or value, so only the reason is kept.
    return {error, path, 0, {}, WriteReason(write)};
}

SessionResult NoCard() { return {SessionError::NoCard, {}, 0, {}, "no card was detected"}; }

SessionResult FromCard(const CardResult& card) {
    // Done leaves the switch and returns an empty result; NoCard reuses the message the detection
    // checks give.
    switch (card.status) {
        case CardStatus::Done:
            break;
        case CardStatus::NoCard:
            return NoCard();
        case CardStatus::Failed:
            return {SessionError::CardFailed, {}, 0, {}, card.reason};
        case CardStatus::Cancelled:
            return {SessionError::Cancelled, {}, 0, {}, "cancelled"};
    }
    return {};
}

}  // namespace

SessionResult ReadWaveform(const std::string& path, WaveformRead& read) {
    // read is overwritten whole, so its previous contents are lost even when the read fails.
    read = ReadWaveformFile(path);
    return FromRead(SessionError::WaveformRead, path, read.result);
}

SessionResult LoadSettings(const std::string& path, AcquisitionSettings& settings) {
    const SettingsRead read = ReadSettingsFile(path, settings);
    // The record takes the reader's settings whether or not the read succeeded; the returned
    // result only reports the error.
    settings = read.settings;
    return FromRead(SessionError::SettingsRead, path, read.result);
}

SessionResult SaveSettings(const std::string& path, const AcquisitionSettings& settings,
                           const Clock& clock) {
    return FromWrite(SessionError::SettingsWrite, path, WriteSettingsFile(path, settings, clock));
}

// own_records_ is declared before records_, so it is built first and records_ can bind to it;
// card_ then borrows records_.ports.
MeasurementSession::MeasurementSession(card::PortIo& io, Clock clock)
    : own_records_(std::make_unique<SharedRecords>()),
      records_(*own_records_),
      card_(io, records_.ports),
      clock_(std::move(clock)) {}

// own_records_ stays null here, and records_ refers to the caller's records.
MeasurementSession::MeasurementSession(SharedRecords& records, card::PortIo& io, Clock clock)
    : records_(records), card_(io, records_.ports), clock_(std::move(clock)) {}

MeasurementSession::~MeasurementSession() = default;

SessionResult MeasurementSession::DetectCard() {
    // Every status other than Done is reported as NoCard.
    return card_.Detect() == CardStatus::Done ? SessionResult{} : NoCard();
}

SessionResult MeasurementSession::LoadSettings(const std::string& path) {
    return kelm::LoadSettings(path, records_.settings);
}

SessionResult MeasurementSession::SaveSettings(const std::string& path) {
    return kelm::SaveSettings(path, records_.settings, clock_);
}

SessionResult MeasurementSession::Load(const std::string& waveform_path,
                                       const card::BetweenBlocks& between) {
    if (!card_.detected()) return NoCard();
    // The read comes whole into a scratch record first; row 2 then holds the file's samples,
    // and after a failure the samples read before it with zeros after them.
    const auto read = std::make_unique<WaveformRead>(ReadWaveformFile(waveform_path));
    ClearOutputRow(records_.output, kOutputRow);
    std::copy(read->samples.begin(), read->samples.end(), records_.output.rows[kOutputRow].begin());
    // A file without a rate code leaves the settings' code as it was.
    if (read->rate_code) records_.settings.SampleRateCode = *read->rate_code;
    // The card gets row 2 whatever the reading gave; a failed download says more than the file.
    if (SessionResult downloaded = Download(between); !downloaded.ok()) return downloaded;
    // Reached only after a successful download, so a read error is returned while the card already
    // holds the row.
    return FromRead(SessionError::WaveformRead, waveform_path, read->result);
}

SessionResult MeasurementSession::Load(std::span<const int16_t, kTransferSamples> samples,
                                       int16_t rate_code, const card::BetweenBlocks& between) {
    if (!card_.detected()) return NoCard();
    ClearOutputRow(records_.output, kOutputRow);
    std::copy(samples.begin(), samples.end(), records_.output.rows[kOutputRow].begin());
    // Unlike the file form, the rate code is always written, 0 included.
    records_.settings.SampleRateCode = rate_code;
    return Download(between);
}

SessionResult MeasurementSession::Download(const card::BetweenBlocks& between) {
    // Always sends the whole output row from sample 0, kTransferSamples long.
    return FromCard(
        card_.DownloadSamples(0, kTransferSamples, kOutputRow, records_.output, between));
}

SessionResult MeasurementSession::Go() {
    if (!card_.detected()) return NoCard();
    // Only rows A and B are cleared; the output row in the measured wave stays until the next
    // upload.
    ClearMeasuredRow(records_.measured, kChannelARow);
    ClearMeasuredRow(records_.measured, kChannelBRow);
    // The card gets the record's settings, whose rate code a preceding Load has set.
    return FromCard(card_.StartMeasurement(records_.settings));
}

// No detection check here: the card's own status, NoCard included, goes through FromCard.
SessionResult MeasurementSession::Stop() { return FromCard(card_.StopMeasurement()); }

SessionResult MeasurementSession::StopIfRunning() { return FromCard(card_.StopIfRunning()); }

SessionResult MeasurementSession::Upload(const card::BetweenBlocks& between) {
    if (!card_.detected()) return NoCard();
    // Channel A and B scaled, then the output channel signed; each transfer sees the samples of
    // the ones before it in between's count.
    struct Transfer {
        int16_t row;
        bool scaled;
    };
    constexpr Transfer kTransfers[] = {
        {kChannelARow, true}, {kChannelBRow, true}, {kOutputRow, false}};
    // before counts the samples of finished transfers, so between sees one running total: the
    // second transfer's 100th sample is reported as 8292.
    int before = 0;
    for (const Transfer& transfer : kTransfers) {
        card::BetweenBlocks counted;
        // counted stays empty when between is, so the card calls then get no callback.
        if (between) counted = [&between, before](int done) { return between(before + done); };
        const CardResult uploaded =
            transfer.scaled ? card_.UploadScaledSamples(0, kTransferSamples, transfer.row,
                                                        records_.measured, counted)
                            : card_.UploadSignedSamples(0, kTransferSamples, transfer.row,
                                                        records_.measured, counted);
        // A failed or cancelled transfer ends the loop; rows uploaded before it stay in the
        // measured wave.
        if (!uploaded.ok()) return FromCard(uploaded);
        before += kTransferSamples;
        // Between two transfers is between two blocks too.
        if (between && before < 3 * kTransferSamples && !between(before))
            return FromCard({CardStatus::Cancelled, {}});
    }
    return {};
}

SessionResult MeasurementSession::WriteResults(const std::string& results_path) {
    // Writes whatever the measured wave holds now, which may come from an earlier upload or be
    // rows that Go cleared.
    return FromWrite(SessionError::ResultsWrite, results_path,
                     WriteResultsFile(results_path, records_.settings, records_.measured, clock_));
}

SessionResult MeasurementSession::Save(const std::string& results_path,
                                       const card::BetweenBlocks& between) {
    // The uploads come first and their data stays in the measured wave whatever happens to the
    // file; nothing is written from an upload that failed or was cancelled.
    if (SessionResult uploaded = Upload(between); !uploaded.ok()) return uploaded;
    return WriteResults(results_path);
}

}  // namespace kelm
