#include "cli/serve_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "cli/card_report.h"
#include "server/instrument.h"
#include "server/socket_server.h"
#include "session/measurement_session.h"
#include "session/port_library.h"

namespace kelm::cli {
namespace {

// What the simulated card's port library says it is (its DovDescription).
constexpr const char* kSimulatedCardDescription = "シミュレーションカード";

// SIGINT and SIGTERM write one byte here; the server's poll wakes on it. Nothing else happens in
// the handler.
int stop_write_fd = -1;

extern "C" void RequestStop(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stop_write_fd, &byte, 1);
}

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
}

}  // namespace

ExitStatus RunServe(const ServeOptions& options, Console& console) {
    const auto log = [&console](const std::string& line) {
        console.err << "kelm serve: " << line << std::endl;
    };
    if (options.port < 0 || options.port > 65535) {
        ReportNote(console, "--port " + std::to_string(options.port) + ": give 0 to 65535");
        return ExitStatus::UsageError;
    }
    if (!(options.stall_timeout > 0)) {
        ReportNote(console, "--stall-timeout: give a number of seconds above 0");
        return ExitStatus::UsageError;
    }

    int stop_pipe[2];
    if (pipe2(stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        ReportNote(console, std::string("no pipe for the signals: ") + std::strerror(errno));
        return ExitStatus::FileError;
    }
    stop_write_fd = stop_pipe[1];
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    server::ServerLimits limits;
    limits.stall_timeout =
        std::chrono::milliseconds(static_cast<long>(options.stall_timeout * 1000));
    server::SocketServer socket_server(log, limits);

    // The library loads at the first detection, and only then says whether it is the simulated
    // card; the instrument's own session looks again.
    PortLibrary library;
    MeasurementSession(library.io()).DetectCard();
    const bool simulated = library.Description() == kSimulatedCardDescription;
    server::Instrument instrument(library.io(), simulated, log, [&] { socket_server.Wake(); });
    if (instrument.DetectCard())
        log("card: " + library.Answering());
    else
        log("no card (" + NoCardReason(library) + "); INITiate will look again");

    if (!IsLoopback(options.listen))
        log("warning: listening on " + options.listen +
            ": the socket has no authentication; anyone who reaches it controls the card");
    if (const std::string problem = socket_server.Listen(options.listen, options.port);
        !problem.empty()) {
        ReportNote(console, "cannot listen on " + problem);
        close(stop_pipe[0]);
        close(stop_pipe[1]);
        return ExitStatus::UsageError;
    }
    log("listening on " + options.listen + ":" + std::to_string(socket_server.port()));

    socket_server.Serve(instrument, stop_pipe[0]);
    log("stopped; the card is stopped");
    close(stop_pipe[0]);
    close(stop_pipe[1]);
    stop_write_fd = -1;
    return ExitStatus::Success;
}

}  // namespace kelm::cli
