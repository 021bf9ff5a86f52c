#pragma once

// Ctrl-C (SIGINT) and termination requests (SIGTERM) while kelm works the card. The handlers only
// set a flag; the long work (the wait for a recording, a stepped sweep) looks at it between
// steps, stops the card and ends with the interrupted status, so no signal ever lands in the
// middle of a port sequence or a file write.

#include <functional>

namespace kelm::cli {

// Installs the handlers for SIGINT and SIGTERM and clears the flag. Interrupted system calls are
// not restarted, so a sleep ends at once.
void InstallInterruptHandlers();

// True once SIGINT or SIGTERM arrived after InstallInterruptHandlers.
bool InterruptRequested();

// Waits for seconds in short slices. progress, when given, is called with the seconds waited so
// far about every half second. False when an interrupt ended the wait early.
bool WaitUnlessInterrupted(double seconds, const std::function<void(double waited)>& progress);

}  // namespace kelm::cli
