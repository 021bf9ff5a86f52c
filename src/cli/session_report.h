#pragma once

// Failed session steps on standard error, with the windows' titles and texts for them.

#include <string>

#include "cli/console.h"
#include "files/results_file.h"
#include "files/section_reader.h"
#include "session/measurement_session.h"

namespace kelm::cli {

// "kelm: TITLE: TEXT PATH: line N: "VALUE": REASON" for a failed step.
void Report(Console& console, const SessionResult& result);

// A file read that kelm makes itself (the waveform, before the card is touched), as the session
// would report it.
SessionResult ReadFailure(SessionError error, const std::string& path, const ReadResult& read);

}  // namespace kelm::cli
