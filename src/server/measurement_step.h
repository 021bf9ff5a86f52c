#pragma once

// One whole measurement on the session, as `kelm measure` makes it: the card stopped if it runs,
// LOAD of the stimulus from memory, GO, the recording's wait (8192 x loops / rate), STOP, and the
// upload of channels A, B and the output channel. The server's only way to measure; the wait is
// the caller's, so that it can be cancelled.

#include <array>
#include <cstdint>

#include "common/acquisition_settings.h"
#include "common/sample_buffers.h"
#include "session/frequency_response_run.h"
#include "session/measurement_session.h"

namespace kelm::server {

struct MeasurementRequest {
    AcquisitionSettings settings;  // the rate code is one of SampleRateTable's
    std::array<int16_t, kTransferSamples> stimulus{};
};

struct MeasurementOutcome {
    enum Kind { Done, Cancelled, Failed };
    Kind kind = Failed;
    SessionResult session;  // what failed, for Failed
};

// STOP when the card runs; nothing when it does not (GO and STOP are one toggle).
SessionResult StopCardIfRunning(MeasurementSession& session);

// On Done the session's measured wave holds the recording; on Cancelled the card was stopped and
// nothing was uploaded.
MeasurementOutcome MeasureOnce(MeasurementSession& session, const MeasurementRequest& request,
                               const RecordingWait& wait);

}  // namespace kelm::server
