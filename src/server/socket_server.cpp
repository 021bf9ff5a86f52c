#include "server/socket_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "server/instrument.h"
#include "server/scpi_block.h"
#include "server/scpi_parser.h"

namespace kelm::server {
namespace {

using Clock = std::chrono::steady_clock;

// Answers queued beyond this stop the reading of the client's commands until it reads them.
constexpr std::size_t kOutputHighWater = 1 << 20;
constexpr int kPollMilliseconds = 100;

std::string PeerName(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        port = ntohs(v6.sin6_port);
    }
    return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

struct SocketServer::Client {
    int fd = -1;
    std::string peer;
    ClientState state;
    std::string input;              // received bytes not yet framed into a message
    std::size_t skip = 0;           // bytes of an oversize block still to discard
    bool skip_line = false;         // discard up to the next line feed
    std::deque<ProgramUnit> units;  // the units of the message being run
    bool in_message = false;
    bool waiting = false;  // the front unit waits for the instrument's job
    std::string reply;     // the message's answers so far
    std::string output;    // answers not yet sent
    std::size_t sent = 0;
    Clock::time_point last_input;
    Clock::time_point last_output;
    bool closed = false;
    std::string close_reason;

    bool WantsInput(std::size_t limit) const {
        return !closed && input.size() < 2 * limit && output.size() < kOutputHighWater;
    }
};

SocketServer::SocketServer(Log log, ServerLimits limits) : log_(std::move(log)), limits_(limits) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read_ = fds[0];
        wake_write_ = fds[1];
    }
}

SocketServer::~SocketServer() {
    for (const auto& client : clients_) close(client->fd);
    if (listen_fd_ >= 0) close(listen_fd_);
    if (wake_read_ >= 0) close(wake_read_);
    if (wake_write_ >= 0) close(wake_write_);
}

std::string SocketServer::Listen(const std::string& address, int port) {
    if (wake_read_ < 0) return std::string("no wake-up pipe: ") + std::strerror(errno);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int error = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); error != 0)
        return address + ": " + gai_strerror(error);
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    std::string problem;
    const int on = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 16) != 0)
        problem = address + " port " + service + ": " + std::strerror(errno);
    freeaddrinfo(found);
    if (!problem.empty()) {
        if (fd >= 0) close(fd);
        return problem;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    listen_fd_ = fd;
    return {};
}

void SocketServer::Wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t written = write(wake_write_, &byte, 1);
}

void SocketServer::Accept(Instrument& instrument) {
    while (true) {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // Answers are small and awaited: send each at once rather than wait to fill a packet.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->peer = PeerName(address);
        client->state.id = next_id_++;
        client->last_input = client->last_output = Clock::now();
        log_("client " + std::to_string(client->state.id) + " connected from " + client->peer);
        clients_.push_back(std::move(client));
    }
    (void)instrument;
}

void SocketServer::Receive(Instrument& instrument, Client& client) {
    char buffer[64 * 1024];
    while (client.WantsInput(limits_.message_bytes)) {
        const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            client.input.append(buffer, static_cast<std::size_t>(got));
            client.last_input = Clock::now();
            // A short read emptied the socket: spare the call that would only say so.
            if (static_cast<std::size_t>(got) < sizeof buffer) break;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got < 0 && errno == EINTR) continue;
        client.closed = true;
        client.close_reason =
            got == 0 ? "disconnected" : std::string("lost: ") + std::strerror(errno);
        break;
    }
    Run(instrument, client);
}

void SocketServer::Run(Instrument& instrument, Client& client) {
    while (!client.closed) {
        // The units of the message in hand first, one at a time.
        if (client.waiting && instrument.Busy()) return;
        client.waiting = false;
        while (!client.units.empty()) {
            if (instrument.Execute(client.state, client.units.front(), client.reply) ==
                UnitOutcome::Wait) {
                client.waiting = true;
                return;
            }
            client.units.pop_front();
        }
        if (client.in_message) {
            client.in_message = false;
            if (!client.reply.empty()) {
                if (client.output.empty()) client.last_output = Clock::now();
                client.output += client.reply;
                client.output += '\n';
                client.reply.clear();
            }
        }
        if (client.output.size() >= kOutputHighWater) return;

        // Then the next message from the bytes received.
        if (client.skip > 0) {
            const std::size_t dropped = std::min(client.skip, client.input.size());
            client.input.erase(0, dropped);
            client.skip -= dropped;
            if (client.skip > 0) return;
            client.skip_line = true;
        }
        if (client.skip_line) {
            const std::size_t end = client.input.find('\n');
            if (end == std::string::npos) {
                client.input.clear();
                return;
            }
            client.input.erase(0, end + 1);
            client.skip_line = false;
        }
        const MessageScan scan = ScanMessage(client.input, limits_.message_bytes);
        if (scan.kind == MessageScan::Incomplete) {
            if (client.input.size() < limits_.message_bytes) return;
            instrument.Report(client.state, {ScpiError::InputBufferOverrun,
                                             "a message longer than " +
                                                 std::to_string(limits_.message_bytes) + " bytes"});
            client.input.clear();
            client.skip_line = true;
            return;
        }
        if (scan.kind == MessageScan::TooLong) {
            instrument.Report(client.state,
                              {ScpiError::TooMuchData, "a block longer than a message may be"});
            const std::size_t dropped = std::min(scan.end, client.input.size());
            client.input.erase(0, dropped);
            client.skip = scan.end - dropped;
            if (client.skip == 0) client.skip_line = true;
            continue;
        }
        if (scan.end > limits_.message_bytes) {
            instrument.Report(client.state, {ScpiError::InputBufferOverrun,
                                             "a message longer than " +
                                                 std::to_string(limits_.message_bytes) + " bytes"});
            client.input.erase(0, scan.end);
            continue;
        }
        const std::string message = client.input.substr(0, scan.end - 1);
        client.input.erase(0, scan.end);
        client.state.path.clear();
        for (ProgramUnit& unit : SplitMessage(message)) client.units.push_back(std::move(unit));
        client.in_message = true;
    }
}

void SocketServer::Send(Client& client) {
    while (!client.closed && client.sent < client.output.size()) {
        const ssize_t put = send(client.fd, client.output.data() + client.sent,
                                 client.output.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            client.sent += static_cast<std::size_t>(put);
            client.last_output = Clock::now();
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (put < 0 && errno == EINTR) continue;
        client.closed = true;
        client.close_reason = std::string("lost: ") + std::strerror(errno);
    }
    if (client.sent == client.output.size()) {
        client.output.clear();
        client.sent = 0;
    }
}

void SocketServer::Drop(Instrument& instrument, Client& client, const std::string& why) {
    log_("client " + std::to_string(client.state.id) + " " + why);
    instrument.Disconnected(client.state);
    close(client.fd);
    client.fd = -1;
}

void SocketServer::Serve(Instrument& instrument, int stop_fd) {
    std::vector<pollfd> polled;
    while (true) {
        polled.clear();
        polled.push_back({stop_fd, POLLIN, 0});
        polled.push_back({wake_read_, POLLIN, 0});
        polled.push_back({listen_fd_, POLLIN, 0});
        for (const auto& client : clients_) {
            short events = client->WantsInput(limits_.message_bytes) ? POLLIN : 0;
            if (!client->output.empty()) events |= POLLOUT;
            polled.push_back({client->fd, events, 0});
        }
        if (poll(polled.data(), polled.size(), kPollMilliseconds) < 0 && errno != EINTR) {
            log_(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (polled[0].revents != 0) break;
        if (polled[1].revents != 0) {
            char drained[64];
            while (read(wake_read_, drained, sizeof drained) > 0) {
            }
            instrument.CollectJob();
        }
        if (polled[2].revents != 0) Accept(instrument);

        const auto now = Clock::now();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Client& client = *clients_[i];
            const short revents = i + 3 < polled.size() ? polled[i + 3].revents : 0;
            // A reset connection reports itself even while its input is not asked for.
            if ((revents & (POLLHUP | POLLERR)) && !client.WantsInput(limits_.message_bytes)) {
                client.closed = true;
                client.close_reason = "lost";
            }
            if (revents & (POLLIN | POLLHUP | POLLERR)) Receive(instrument, client);
            // A client whose *OPC? or *WAI waited goes on once the job has ended.
            if (client.waiting && !instrument.Busy()) Run(instrument, client);
            if (!client.output.empty()) Send(client);

            const bool mid_message = !client.input.empty() || client.skip > 0 || client.skip_line;
            if (!client.closed && !client.waiting && client.output.empty() && mid_message &&
                now - client.last_input > limits_.stall_timeout) {
                client.closed = true;
                client.close_reason = "dropped: stalled in the middle of a command";
            }
            if (!client.closed && !client.output.empty() &&
                now - client.last_output > limits_.stall_timeout) {
                client.closed = true;
                client.close_reason = "dropped: does not read its answers";
            }
            // At once, so that the next client in this round finds the card released.
            if (client.closed) Drop(instrument, client, client.close_reason);
        }
        std::erase_if(clients_, [](const auto& client) { return client->fd < 0; });
    }
    for (auto& client : clients_) Drop(instrument, *client, "closed: the server stops");
    clients_.clear();
    instrument.Shutdown();
}

}  // namespace kelm::server
