#pragma once

// kelm, the measurement without windows: one command per job, data to standard output or -o,
// messages to standard error, and an exit status that scripts act on (cli/exit_status.h).

#include "cli/console.h"

namespace kelm::cli {

// Parses the arguments (argv[0] is the program's name) and runs the command they name. Returns
// the exit status.
int RunKelm(int argc, const char* const argv[], Console& console);

}  // namespace kelm::cli
