#include "cli/serve_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/card_report.h"
#include "server/data_folder.h"
#include "server/instrument.h"
#include "server/server_log.h"
#include "server/socket_server.h"
#include "session/measurement_session.h"
#include "session/port_library.h"

namespace kelm::cli {
namespace {

// What the simulated card's port library says it is (its DovDescription).
constexpr const char* kSimulatedCardDescription = "シミュレーションカード";

// SIGINT, SIGTERM and SIGHUP write one byte here; the server's poll wakes on it. Nothing else
// happens in the handler.
int stop_write_fd = -1;

extern "C" void RequestStop(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stop_write_fd, &byte, 1);
}

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
}

// Seconds as the timers count them; the bounds were checked.
std::chrono::milliseconds Milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000)));
}

// The number's problem as a note, or empty. NaN fails every comparison and is refused too.
std::string CheckSeconds(const char* option, double seconds, double most) {
    if (seconds > 0 && seconds <= most) return {};
    char text[96];
    std::snprintf(text, sizeof text, "%s: give a number of seconds above 0 and at most %g", option,
                  most);
    return text;
}

}  // namespace

ExitStatus RunServe(const ServeOptions& options, Console& console) {
    if (options.port < 0 || options.port > 65535) {
        ReportNote(console, "--port " + std::to_string(options.port) + ": give 0 to 65535");
        return ExitStatus::UsageError;
    }
    for (const std::string& problem :
         {CheckSeconds("--stall-timeout", options.stall_timeout, kMaxStallTimeout),
          CheckSeconds("--lock-timeout", options.lock_timeout, kMaxLockTimeout)}) {
        if (!problem.empty()) {
            ReportNote(console, problem);
            return ExitStatus::UsageError;
        }
    }
    if (options.max_clients < 1 || options.max_clients > kMaxClients) {
        ReportNote(console, "--max-clients " + std::to_string(options.max_clients) +
                                ": give 1 to " + std::to_string(kMaxClients));
        return ExitStatus::UsageError;
    }
    const std::string data_dir =
        options.data_dir.empty() ? server::DataFolder::DefaultPath() : options.data_dir;

    int stop_pipe[2];
    if (pipe2(stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        ReportNote(console, std::string("no pipe for the signals: ") + std::strerror(errno));
        return ExitStatus::FileError;
    }
    stop_write_fd = stop_pipe[1];
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // A closed terminal ends the server as a termination request does: the card is stopped.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // From here on the log's own thread writes standard error: the server never waits for it.
    console.err.flush();
    server::ServerLog server_log(STDERR_FILENO, "kelm serve: ");
    const auto log = [&server_log](const std::string& line) { server_log.Write(line); };
    const auto fail = [&](const std::string& note, ExitStatus status) {
        server_log.Close(std::chrono::seconds(1));
        ReportNote(console, note);
        close(stop_pipe[0]);
        close(stop_pipe[1]);
        stop_write_fd = -1;
        return status;
    };

    server::ServerLimits limits;
    limits.stall_timeout = Milliseconds(options.stall_timeout);
    limits.lock_timeout = Milliseconds(options.lock_timeout);
    limits.max_clients = static_cast<std::size_t>(options.max_clients);
    server::SocketServer socket_server(log, limits);

    // The library loads at the first detection, and only then says whether it is the simulated
    // card; the instrument's own session looks again.
    PortLibrary library;
    MeasurementSession(library.io()).DetectCard();
    const bool simulated = library.Description() == kSimulatedCardDescription;
    server::Instrument instrument(library.io(), simulated, log, [&] { socket_server.Wake(); });
    if (const std::string problem = instrument.data_folder().Open(data_dir); !problem.empty())
        return fail("--data-dir " + problem, ExitStatus::FileError);
    log("data folder: " + instrument.data_folder().path() + " (MMEMory stores here)");
    if (instrument.data_folder().shared())
        log("warning: others may write the data folder " + instrument.data_folder().path());
    if (instrument.DetectCard())
        log("card: " + library.Answering());
    else
        log("no card (" + NoCardReason(library) + "); INITiate will look again");

    if (!IsLoopback(options.listen))
        log("warning: listening on " + options.listen +
            ": the socket has no authentication; anyone who reaches it controls the card");
    if (const std::string problem = socket_server.Listen(options.listen, options.port);
        !problem.empty())
        return fail("cannot listen on " + problem, ExitStatus::UsageError);
    log("listening on " + options.listen + ":" + std::to_string(socket_server.port()));

    socket_server.Serve(instrument, stop_pipe[0]);
    log("stopped; the card is stopped");
    // A second for the last lines; a reader that never reads does not keep the server.
    server_log.Close(std::chrono::seconds(1));
    close(stop_pipe[0]);
    close(stop_pipe[1]);
    stop_write_fd = -1;
    return ExitStatus::Success;
}

}  // namespace kelm::cli
