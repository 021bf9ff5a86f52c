#pragma once

// What the user is told for each failed session step, in the windows' message boxes and on the
// command line's standard error alike: the failure's key in the one table of texts
// (common/messages.h), so the same failure reads the same wherever it happens.

#include "common/messages.h"
#include "session/measurement_session.h"

namespace kelm {

using UserMessage = MessageText;

// The key of a failed step. Not for SessionError::None and Cancelled.
MessageId MessageIdFor(SessionError error);
// Its title and text; nullptr texts for SessionError::None and Cancelled, which the user asked
// for.
UserMessage MessageFor(SessionError error);

}  // namespace kelm
