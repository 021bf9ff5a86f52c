#pragma once

// The instrument on a TCP socket: one thread, poll() over the listening socket, every client and
// a wake-up pipe, so that no client's pace decides another's. Each client's bytes go to its
// ClientSession (client_session.h), which frames and runs them under its output budget; each
// client gets a slice of a millisecond of the thread at a time, so a client with a long
// message in hand delays another's *IDN? by no more than a slice per busy client. Answers are
// sent without blocking.
//
// A client that stops in the middle of a message, or stops reading its answers, is dropped after
// the stall timeout; one that closes its side still gets the answers of what it sent (its
// measurement runs on), and one that goes away during its measurement without waiting for an
// answer leaves the card stopped. The controller loses control after the lock timeout without a
// command (never while its measurement runs). Beyond max_clients, or when the process has no
// descriptor left, a new client is told so in one line and closed at once.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/client_session.h"
#include "server/server_log.h"

namespace kelm::server {

class Instrument;

struct ServerLimits {
    SessionLimits session;
    std::chrono::milliseconds stall_timeout{10000};
    std::chrono::milliseconds lock_timeout{60000};
    std::size_t max_clients = 32;
};

class SocketServer {
public:
    using Log = std::function<void(const std::string& line)>;

    SocketServer(Log log, ServerLimits limits);
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;
    ~SocketServer();

    // Binds and listens on address (an IPv4 or IPv6 literal) and port (0: any free port). Empty
    // on success, else why not.
    std::string Listen(const std::string& address, int port);
    // The port bound, once Listen succeeded.
    int port() const { return port_; }

    // Safe from any thread: makes a running Serve look at the instrument's job.
    void Wake();

    // Serves clients on the instrument until stop_fd becomes readable (a signal handler writes to
    // it). Returns with every client closed and the instrument shut down (the card stopped).
    void Serve(Instrument& instrument, int stop_fd);

private:
    struct Client;
    using Clock = std::chrono::steady_clock;
    void Accept(Clock::time_point now);
    // Says why in one line and closes fd.
    void Refuse(int fd, const std::string& why);
    void Receive(Client& client);
    void Send(Client& client);
    // Closes what must close (stalled, gone, finished, idle with control); the card released.
    void CheckTimers(Instrument& instrument, Client& client, Clock::time_point now);
    void Drop(Instrument& instrument, Client& client, const std::string& why);

    Log log_;
    ServerLimits limits_;
    int listen_fd_ = -1;
    int port_ = 0;
    int wake_read_ = -1;
    int wake_write_ = -1;
    // Kept open so that one descriptor is there to accept and refuse a client when the process
    // has no other left; otherwise the waiting client would wake poll() again and again.
    int spare_fd_ = -1;
    Clock::time_point listen_paused_until_{};
    Clock::time_point job_seen_{};  // the last round a job ran: no controller is idle meanwhile
    LineAllowance refusal_lines_;   // refused clients are logged, not each of a flood
    int next_id_ = 1;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace kelm::server
