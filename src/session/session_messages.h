#pragma once

// What the user is told for each failed session step, in the windows' message boxes and on the
// command line's standard error alike: one table, the same failure reading the same wherever it
// happens.

#include "session/measurement_session.h"

namespace kelm {

struct UserMessage {
    const char* title;
    const char* text;
};

// The box for a failed step; nullptr texts for SessionError::None and Cancelled, which the user
// asked for.
UserMessage MessageFor(SessionError error);

}  // namespace kelm
