#pragma once

// A frequency response measured on the card through a session: the stimulus goes into the
// output memory without a file (LOAD from memory), the whole memory (blocks 0 to 8) is played
// `loop_count` times (at least 2, so the kept pass is in steady state), and H = B / A comes from
// the uploaded channels. Single mode measures the whole curve at once; stepped mode measures one
// sine per point, with progress after each point and a chance to cancel between them.
//
// The session's settings are put back as they were when the run ends, so the program's own
// measurement settings survive a run; its output and measured rows hold the run's last
// stimulus and recording, as the card does.
//
// For a front end (window or command line):
//
//     FrequencyResponseRequest request;            // defaults: 10.24 kHz, 20 Hz-4 kHz, 40 points
//     request.stimulus.mode = analysis::StimulusMode::Stepped;
//     FrequencyResponseRun run = MeasureFrequencyResponse(session, request, SleepingWait(&cancel),
//                                                         progress);
//     if (run.error == RunError::None) ... run.response.points, run.response.fit ...
//
// Each measurement is one MeasureOnce (session/measurement.h); cancel, when given, is looked at
// inside its transfers too. Nothing here blocks except the wait the caller passes and the card's
// transfers; a window runs it off its GUI thread.

#include <atomic>
#include <cstdint>
#include <functional>

#include "analysis/frequency_response.h"
#include "analysis/recording_average.h"
#include "analysis/stimulus.h"
#include "session/measurement.h"
#include "session/measurement_session.h"

namespace kelm {

struct FrequencyResponseRequest {
    int16_t rate_code = 0x31;  // a code of SampleRateTable; the stimulus's rate follows from it
    int16_t loop_count = 2;    // passes of the memory per measurement; 2 to 255
    // Recordings per measurement, 1 to analysis::kMaxAverages: each point's H and signal to
    // noise come from the sample-by-sample mean of this many recordings (vector averaging).
    int averages = 1;
    // Limits, points, amplitude and mode; its sample_rate_hz is ignored (set from rate_code).
    analysis::StimulusRequest stimulus;
};

enum class RunError {
    None,
    RateCode,   // rate_code is no rate of the table
    LoopCount,  // outside 2 to 255
    Averages,   // outside 1 to analysis::kMaxAverages
    Stimulus,   // see stimulus_problem
    Session,    // a session step failed (no card): see session
    Cancelled,  // the caller cancelled; the points measured so far are kept
};

struct FrequencyResponseRun {
    RunError error = RunError::None;
    analysis::StimulusProblem stimulus_problem = analysis::StimulusProblem::None;
    SessionResult session;
    analysis::FrequencyResponse response;
    int measurements = 0;  // GO/STOP cycles made
    // Recordings in the mean of the last point measured: the request's averages, or fewer when
    // the run was cancelled part way through that point (whose partial mean is kept).
    int averaged = 0;
};

// Called with the points done and the points in all before the first measurement and after each
// one; false cancels the run before the next measurement.
using RunProgress = std::function<bool(int done, int total)>;
// Called before each recording of a measurement with its number (1 to averages) and the
// averages; false cancels the run before that recording.
using AverageProgress = std::function<bool(int average, int averages)>;

FrequencyResponseRun MeasureFrequencyResponse(MeasurementSession& session,
                                              const FrequencyResponseRequest& request,
                                              const RecordingWait& wait,
                                              const RunProgress& progress = {},
                                              const CancelToken* cancel = nullptr,
                                              const AverageProgress& average_progress = {});

}  // namespace kelm
