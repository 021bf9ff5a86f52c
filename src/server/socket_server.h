#pragma once

// The instrument on a TCP socket: one thread, poll() over the listening socket, every client and
// a wake-up pipe, so that no client's pace decides another's. Each client's bytes are framed
// into program messages (blocks included), run unit by unit on the instrument, and answered
// without blocking. A client that stops in the middle of a message, or stops reading its
// answers, is dropped after the stall timeout; one that disconnects during its measurement
// leaves the card stopped.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelm::server {

class Instrument;

struct ServerLimits {
    std::size_t message_bytes = 64 * 1024;  // the longest program message, terminator included
    std::chrono::milliseconds stall_timeout{10000};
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
    void Accept(Instrument& instrument);
    void Receive(Instrument& instrument, Client& client);
    void Run(Instrument& instrument, Client& client);
    void Send(Client& client);
    void Drop(Instrument& instrument, Client& client, const std::string& why);

    Log log_;
    ServerLimits limits_;
    int listen_fd_ = -1;
    int port_ = 0;
    int wake_read_ = -1;
    int wake_write_ = -1;
    int next_id_ = 1;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace kelm::server
