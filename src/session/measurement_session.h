#pragma once

// The measurement as every front end runs it: the windows of Kelm_run, the command line and the
// analysis call these functions and nothing below them. A session owns (or borrows) the
// program's records, reaches the card through one Card and the files through files/, and shows
// nothing: each step returns a SessionResult that says what failed and why, and the caller
// decides what to tell the user.
//
// The steps keep the card and file behaviour of the commands exactly:
//   LoadSettings  the settings file into the record; missing sections keep their values
//   SaveSettings  the record into the settings file; a failure leaves the old file as it was
//   Load (LOAD)   clears the output row, reads the waveform file into it (and its rate code into
//                 the settings) and downloads 8192 samples, also after a failed read
//   Go, Stop      clear channel rows A and B (Go only) and send the command to the card
//   StopIfRunning Stop, only when the card records (GO and STOP are one toggle)
//   Upload        channel A and B (scaled) and the output channel (signed) into the measured wave
//   WriteResults  the results file from the settings and the measured wave, without an upload
//   Save (SAVE)   Upload, then the results file; the uploaded data stays whatever the file does,
//                 and a failed or cancelled upload writes no file
//
// The transfers take an optional BetweenBlocks, asked between two blocks of samples: it sees the
// progress and may end the transfer there (Cancelled). The whole measurement as one step (LOAD,
// GO, the recording, STOP, upload) is MeasureOnce in session/measurement.h.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/shared_records.h"
#include "files/section_writer.h"
#include "session/card.h"

namespace kelm {

namespace card {
class PortIo;
}

// What failed. None is success.
enum class SessionError {
    None,
    NoCard,         // no card was detected; nothing was read, sent or written
    SettingsRead,   // the settings file could not be read whole
    SettingsWrite,  // the settings file could not be written; the old one is untouched
    WaveformRead,   // the waveform file could not be read whole (LOAD still downloaded)
    ResultsWrite,   // the results file could not be written; the old one is untouched
    CardFailed,     // the port library reported a failed access (the card pulled): see reason
    Cancelled,      // the caller ended the step between two sample blocks; nothing was written
};

// One step's outcome, with what a user needs to find the fault.
struct SessionResult {
    SessionError error = SessionError::None;
    std::string path;    // the file concerned, when a file was
    int line = 0;        // reading: the failing line, from 1; 0 when none applies
    std::string value;   // reading: the value line that did not fit in 16 bits
    std::string reason;  // the system's reason, or why the file was refused

    bool ok() const { return error == SessionError::None; }
};

struct WaveformRead;  // files/measurement_files.h

// A waveform file read whole into read, as LOAD reads it, without touching the card;
// WaveformRead when it could not be read whole.
SessionResult ReadWaveform(const std::string& path, WaveformRead& read);

// The settings steps on a record of the caller's, for windows that hold a record of their own.
SessionResult LoadSettings(const std::string& path, AcquisitionSettings& settings);
SessionResult SaveSettings(const std::string& path, const AcquisitionSettings& settings,
                           const Clock& clock);

class MeasurementSession {
public:
    // A session with records of its own, all zero.
    explicit MeasurementSession(card::PortIo& io, Clock clock = LocalClockNow);
    // A session on records the caller owns and keeps alive longer than the session.
    MeasurementSession(SharedRecords& records, card::PortIo& io, Clock clock = LocalClockNow);
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;
    ~MeasurementSession();

    // Looks for the card once per call; NoCard when there is none.
    SessionResult DetectCard();
    const Card& card() const { return card_; }
    Card& card() { return card_; }

    const Clock& clock() const { return clock_; }

    SharedRecords& records() { return records_; }
    const SharedRecords& records() const { return records_; }

    SessionResult LoadSettings(const std::string& path);
    SessionResult SaveSettings(const std::string& path);

    SessionResult Load(const std::string& waveform_path, const card::BetweenBlocks& between = {});
    // LOAD without a file: the samples into the output row, the code into the settings, then the
    // same download.
    SessionResult Load(std::span<const int16_t, kTransferSamples> samples, int16_t rate_code,
                       const card::BetweenBlocks& between = {});

    SessionResult Go();
    SessionResult Stop();
    SessionResult StopIfRunning();

    // between sees the samples moved by the three uploads together, 0 to 3 x 8192.
    SessionResult Upload(const card::BetweenBlocks& between = {});
    SessionResult WriteResults(const std::string& results_path);
    SessionResult Save(const std::string& results_path, const card::BetweenBlocks& between = {});

private:
    SessionResult Download(const card::BetweenBlocks& between);

    std::unique_ptr<SharedRecords> own_records_;
    SharedRecords& records_;
    Card card_;
    Clock clock_;
};

}  // namespace kelm
