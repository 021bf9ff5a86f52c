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
//   Upload        channel A and B (scaled) and the output channel (signed) into the measured wave
//   Save (SAVE)   Upload, then the results file; the uploaded data stays whatever the file does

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

    SessionResult Load(const std::string& waveform_path);
    // LOAD without a file: the samples into the output row, the code into the settings, then the
    // same download.
    SessionResult Load(std::span<const int16_t, kTransferSamples> samples, int16_t rate_code);

    SessionResult Go();
    SessionResult Stop();

    SessionResult Upload();
    SessionResult Save(const std::string& results_path);
    // SAVE of the measured wave as it stands, without uploading first: for data the caller put
    // there, such as the mean of several recordings.
    SessionResult SaveMeasured(const std::string& results_path);

private:
    SessionResult Download();

    std::unique_ptr<SharedRecords> own_records_;
    SharedRecords& records_;
    Card card_;
    Clock clock_;
};

}  // namespace kelm
