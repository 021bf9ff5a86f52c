#pragma once

// A frequency response measured on the card from the command line, as kelm bode and kelm
// calibrate measure it: the signals, the card looked for, the session's run with its progress
// line (point k of N in stepped mode, average k of K) and every way it can fail reported on
// standard error with its exit status.

#include <optional>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "common/sample_buffers.h"
#include "session/frequency_response_run.h"

namespace kelm::cli {

// Runs request; nullopt when it ended well (the curve in run), else the status to end with, the
// failure reported (no card, a failed card, an interrupt, a request the run refused). last, when
// given, receives the rows of the last recording.
std::optional<ExitStatus> MeasureResponseOnCard(const FrequencyResponseRequest& request,
                                                Console& console, FrequencyResponseRun& run,
                                                MeasuredWave* last = nullptr);

}  // namespace kelm::cli
