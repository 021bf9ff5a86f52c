#pragma once

// kelm serve: the card as a SCPI instrument on a TCP socket (server/), until SIGINT, SIGTERM or
// SIGHUP.

#include <string>

#include "cli/console.h"
#include "cli/exit_status.h"

namespace kelm::cli {

struct ServeOptions {
    std::string listen = "127.0.0.1";  // anything but the loopback is warned about
    int port = 5025;                   // the usual SCPI socket port; 0 picks a free one
    double stall_timeout = 10;         // seconds a client may stop in the middle of a command
    double lock_timeout = 60;          // seconds the controller may stay silent and keep control
    int max_clients = 32;              // clients served at once; more are refused
    std::string data_dir;              // where MMEMory stores; empty: DataFolder::DefaultPath()
};

// The options' bounds: larger values would overflow the timers or exhaust descriptors.
inline constexpr double kMaxStallTimeout = 3600;
inline constexpr double kMaxLockTimeout = 86400;
inline constexpr int kMaxClients = 1000;

// Serves until a signal, then stops the card and returns Success. UsageError when the address
// cannot be listened on.
ExitStatus RunServe(const ServeOptions& options, Console& console);

}  // namespace kelm::cli
