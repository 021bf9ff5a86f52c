#pragma once

// One whole measurement as one step, for every front end that measures: the command line, the
// frequency-response run, a network instrument, an averaging loop. MeasureOnce loads the
// stimulus into the card's output memory (LOAD), sends GO, waits while the card records, stops
// it, and uploads the three rows (channel A, channel B, the output read back):
//
//     CancelToken cancel{false};                    // set from anywhere: a signal, a button
//     MeasurementResult result = MeasureOnce(session, Stimulus::Samples(wave, 0x31), settings,
//                                            progress, &cancel);
//     if (result.ok()) ... result.recording.channel_a ...
//
// The card is never left recording: a card that records at the start is stopped before the
// LOAD (GO and STOP are one toggle, so it would take GO for STOP), and after the wait it is
// stopped if it still records, whatever ended the wait. The cancel token is looked at between
// two blocks of samples inside each transfer and during the wait; a cancelled step ends there
// and says so (SessionError::Cancelled), after a STOP when GO was sent. A failed port access
// (SessionError::CardFailed) ends the step at once and no recording comes back.
//
// The session's records hold what the card got and gave, as after the same window commands:
// the settings as sent with GO (the stimulus's rate code in them), the output row, and the
// measured wave, which WriteResults turns into a results file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/acquisition_settings.h"
#include "common/sample_buffers.h"
#include "session/measurement_session.h"

namespace kelm {

// Set to true to end a measurement early. A lock-free atomic, so a signal handler may set it.
using CancelToken = std::atomic<bool>;
static_assert(CancelToken::is_always_lock_free);

// Waits while the card records; false when the wait was cancelled.
using RecordingWait = std::function<bool(double seconds)>;

// How long one measurement records: 8192 samples x loops / rate.
double RecordingSeconds(int16_t loop_count, double sample_rate_hz);

// A wait that sleeps for real, in slices of at most 20 ms, and ends early (false) once *cancel
// is true. A null cancel only sleeps. waited, when given, hears the seconds waited so far after
// each slice.
RecordingWait SleepingWait(const CancelToken* cancel,
                           std::function<void(double waited)> waited = {});

// What the card plays: a waveform file, read whole before the card is touched (its rate code,
// when it has one, goes over the settings'), or 8192 samples with a rate code.
struct Stimulus {
    std::string waveform_path;     // non-empty: the file
    std::vector<int16_t> samples;  // otherwise these, kTransferSamples of them
    int16_t rate_code = 0;         // with samples: a code of SampleRateTable

    static Stimulus File(std::string path);
    static Stimulus Samples(std::span<const int16_t> samples, int16_t rate_code);
};

enum class MeasurementPhase {
    Transfer,   // the stimulus into the output memory
    Recording,  // the card records
    Upload,     // the three rows back from the card
};
// fraction: how far the phase has come, 0 to 1. Called on the measuring thread.
using MeasurementProgress = std::function<void(MeasurementPhase phase, double fraction)>;

// The uploaded rows, kTransferSamples each, and the settings the card recorded with.
struct Recording {
    AcquisitionSettings settings;
    std::vector<int16_t> channel_a;  // row 0, scaled to -8192 to 8192
    std::vector<int16_t> channel_b;  // row 1, scaled
    std::vector<int16_t> output;     // row 2, the output memory read back, signed
};

struct MeasurementResult {
    // None, NoCard, WaveformRead (the card untouched), CardFailed or Cancelled.
    SessionResult session;
    bool started = false;  // GO was sent; the card was stopped again before the return
    Recording recording;   // empty unless ok()

    bool ok() const { return session.ok(); }
};

// settings: what GO sends (the stimulus's rate code goes over its SampleRateCode). wait: how the
// recording time is waited; empty sleeps it for real (SleepingWait on cancel), reporting the
// recording phase's progress. A rate code outside the table waits no time.
MeasurementResult MeasureOnce(MeasurementSession& session, const Stimulus& stimulus,
                              const AcquisitionSettings& settings,
                              const MeasurementProgress& progress = {},
                              const CancelToken* cancel = nullptr, const RecordingWait& wait = {});

// Called before each recording of an averaged measurement with its number (1 to recordings);
// false cancels the measurement before that recording.
using RecordingStart = std::function<bool(int recording, int recordings)>;

// Vector averaging of a whole measurement, for every front end that offers it (kelm measure
// --average, the network instrument's SENSe:AVERage:COUNt): `recordings` MeasureOnce steps of
// the same stimulus and settings (1 to analysis::kMaxAverages; the caller checks the range), and
// channels A and B become their sample-by-sample mean, rounded halves to even, in the result's
// recording and in the session's measured wave (so that WriteResults saves the mean). The
// output row is the same every time. A failed or cancelled recording ends the measurement with
// its result, and nothing of the mean is kept. With one recording it is MeasureOnce.
MeasurementResult MeasureAveraged(MeasurementSession& session, const Stimulus& stimulus,
                                  const AcquisitionSettings& settings, int recordings,
                                  const CancelToken* cancel = nullptr,
                                  const RecordingWait& wait = {},
                                  const RecordingStart& started = {});

}  // namespace kelm
