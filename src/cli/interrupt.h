#pragma once

// Ctrl-C (SIGINT), termination requests (SIGTERM) and a closed terminal (SIGHUP) while kelm works
// the card. The handlers only set a cancel token; the long work (the transfers between two
// blocks of samples, the wait for a recording, a stepped sweep) looks at it, stops the card and
// ends with the interrupted status, so no signal ever lands in the middle of a port sequence or
// a file write.

#include <functional>

#include "session/measurement.h"

namespace kelm::cli {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP and clears the token. Interrupted system
// calls are not restarted, so a sleep ends at once.
void InstallInterruptHandlers();

// Set once one of the signals arrived after InstallInterruptHandlers; the measurement steps take
// it as their cancel token.
const CancelToken& InterruptToken();

// True once the token is set.
bool InterruptRequested();

// Waits for seconds in short slices. progress, when given, is called with the seconds waited so
// far about every half second. False when an interrupt ended the wait early.
bool WaitUnlessInterrupted(double seconds, const std::function<void(double waited)>& progress);

}  // namespace kelm::cli
