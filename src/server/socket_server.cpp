/*
 * Runs the instrument's clients on one thread. Each round of Serve rebuilds the poll list in a
 * fixed order (stop descriptor, wake-up pipe, listening socket, then one entry per client in
 * clients_ order), so entry i + 3 belongs to clients_[i]. After poll, Accept adds new clients, and
 * each client in turn goes through Receive into its session, Run for one slice, Send, and then
 * CheckTimers. A client that must go is closed by Drop, which sets its fd to -1, and every such
 * client is erased at the end of the round. Wake makes a waiting poll return so that the
 * instrument's finished job is collected.
 */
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
#include <cstdio>
#include <cstring>

#include "server/instrument.h"
#include "server/scpi_error.h"

namespace kelm::server {
namespace {

using Clock = std::chrono::steady_clock;

// The longest poll wait when no client has work left, so the timers in CheckTimers are looked at
// least this often.
constexpr int kPollMilliseconds = 100;
// The thread's time one client gets before the next client's turn.
constexpr auto kSlice = std::chrono::milliseconds(1);
// How long the listening socket rests when a waiting client could not even be refused.
constexpr auto kListenPause = std::chrono::milliseconds(100);

// Gives "host:port"; IPv6 comes out without brackets (for example "::1:5025"), and an unknown
// family gives "?:0".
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

// closed marks the client for Drop in CheckTimers; Drop then sets fd to -1, and that is what the
// end-of-round erase looks for.
struct SocketServer::Client {
    Client(int id, SessionLimits limits) : session(id, limits) {}
    int fd = -1;
    std::string peer;
    ClientSession session;
    Clock::time_point last_input;
    Clock::time_point last_output;
    bool closed = false;
    std::string close_reason;

    int id() const { return session.state().id; }
    // The first reason wins: a later Close in the same round does not replace the reason that will
    // be logged.
    void Close(std::string reason) {
        if (closed) return;
        closed = true;
        close_reason = std::move(reason);
    }
};

// If pipe2 fails, both wake-up descriptors stay -1 and Listen refuses to start. Both ends are
// non-blocking, so Wake never blocks and the drain loop in Serve ends on an empty pipe.
SocketServer::SocketServer(Log log, ServerLimits limits) : log_(std::move(log)), limits_(limits) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read_ = fds[0];
        wake_write_ = fds[1];
    }
    // Holds one descriptor in reserve for the out-of-descriptors path in Accept.
    spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

SocketServer::~SocketServer() {
    for (const auto& client : clients_)
        if (client->fd >= 0) close(client->fd);
    for (const int fd : {listen_fd_, wake_read_, wake_write_, spare_fd_})
        if (fd >= 0) close(fd);
}

// Takes only the first address that getaddrinfo returns. AI_NUMERICHOST means a host name is
// rejected rather than looked up.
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
    // The message is built right after the call that failed, before freeaddrinfo and close run, so
    // strerror(errno) names that call's error.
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
    // With port 0 the kernel picks the port, and only getsockname can tell which one was bound.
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

// Each refused client is always sent its line and closed, but the log goes through refusal_lines_.
// A line is written only when the allowance grants one, and it carries how many refusals were left
// out before it.
void SocketServer::Refuse(int fd, const std::string& why) {
    // A fresh socket's send buffer is empty: the line goes out whole or not at all.
    const std::string line = FormatScpiError({ScpiError::ExecutionError, why}) + "\n";
    [[maybe_unused]] const ssize_t sent =
        send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    close(fd);
    if (refusal_lines_.Take(Clock::now())) {
        const std::uint64_t more = refusal_lines_.TakeSuppressed();
        log_("refused a client: " + why +
             (more > 0 ? " (and " + std::to_string(more) + " more not logged)" : ""));
    }
}

// Accepts until the queue is empty (EAGAIN), so one round takes every client that is waiting.
// Clients refused here do not use up an id.
void SocketServer::Accept(Clock::time_point now) {
    while (true) {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
        if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The spare is closed so that one descriptor is free, the client takes it and is refused,
        // and then the spare is opened again. The loop goes on only when both the accept and the
        // reopen worked.
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spare_fd_ >= 0) {
            // No descriptor left: the spare one takes the client, only to refuse it.
            close(spare_fd_);
            const int taken = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // Kept before Refuse and open run, because either can change errno.
            const int accept_error = errno;
            if (taken >= 0) Refuse(taken, "no descriptor left for another client; try again later");
            spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (taken >= 0 && spare_fd_ >= 0) continue;
            if (taken < 0 && (accept_error == EAGAIN || accept_error == EWOULDBLOCK)) return;
            // The spare could not be had again: rest, as below.
            listen_paused_until_ = now + kListenPause;
            return;
        }
        if (fd < 0) {
            // Out of descriptors without a spare, or out of memory: the waiting clients wait in
            // the queue a moment instead of waking poll() again and again.
            listen_paused_until_ = now + kListenPause;
            return;
        }
        // Closed clients were already erased at the end of the last round, so this count covers
        // only live clients.
        if (clients_.size() >= limits_.max_clients) {
            Refuse(fd, "too many clients (" + std::to_string(limits_.max_clients) +
                           ", --max-clients); try again later");
            continue;
        }
        // Answers are small and awaited: send each at once rather than wait to fill a packet.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto client = std::make_unique<Client>(next_id_++, limits_.session);
        client->fd = fd;
        client->peer = PeerName(address);
        // Both stall clocks start at the connection, so a client that connects and sends half a
        // command is timed from here.
        client->last_input = client->last_output = now;
        log_("client " + std::to_string(client->id()) + " connected from " + client->peer);
        clients_.push_back(std::move(client));
    }
}

// Reads only while the session wants input. Once its buffer is full, the bytes stay in the kernel
// and the peer is slowed down.
void SocketServer::Receive(Client& client) {
    char buffer[64 * 1024];
    while (!client.closed && client.session.WantsInput()) {
        const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            client.session.Receive(std::string_view(buffer, static_cast<std::size_t>(got)));
            client.last_input = Clock::now();
            // A short read emptied the socket: spare the call that would only say so.
            if (static_cast<std::size_t>(got) < sizeof buffer) break;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got < 0 && errno == EINTR) continue;
        // A zero-length read means an orderly shutdown. The session is told, and the client is
        // closed later in CheckTimers, only once the session reports Finished.
        if (got == 0) {
            // Its side is closed; what it sent whole is still answered.
            client.session.EndInput();
            break;
        }
        client.Close(std::string("lost: ") + std::strerror(errno));
    }
}

// MSG_NOSIGNAL turns a vanished peer into an EPIPE error and a close here, instead of a SIGPIPE
// for the whole process. A partial send moves the session forward by only the bytes that went out.
void SocketServer::Send(Client& client) {
    while (!client.closed && !client.session.Unsent().empty()) {
        const std::string_view unsent = client.session.Unsent();
        const ssize_t put =
            send(client.fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            client.session.Sent(static_cast<std::size_t>(put));
            client.last_output = Clock::now();
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (put < 0 && errno == EINTR) continue;
        client.Close(std::string("lost: ") + std::strerror(errno));
    }
}

// The checks run in order and each one skips a client that is already closed. With a stall timeout
// of 10000 ms, a client that has waited 10.5 s since its last bytes partway through a message,
// with nothing to send, is dropped. The lock check counts from the later of the client's last
// input and the last round in which a job ran, so a running measurement always postpones the
// release.
void SocketServer::CheckTimers(Instrument& instrument, Client& client, Clock::time_point now) {
    const ClientSession& session = client.session;
    if (!client.closed && !session.waiting() && session.Unsent().empty() && session.MidMessage() &&
        now - client.last_input > limits_.stall_timeout)
        client.Close("dropped: stalled in the middle of a command");
    if (!client.closed && !session.Unsent().empty() &&
        now - client.last_output > limits_.stall_timeout)
        client.Close("dropped: does not read its answers");
    if (!client.closed && session.Finished()) client.Close("disconnected");
    if (!client.closed && instrument.controller() == client.id() && !session.waiting() &&
        now - std::max(client.last_input, job_seen_) > limits_.lock_timeout) {
        char seconds[32];
        // With a 60000 ms lock timeout, "%g" of 60.0 prints "60".
        std::snprintf(seconds, sizeof seconds, "%g", limits_.lock_timeout.count() / 1000.0);
        log_("client " + std::to_string(client.id()) + " was idle for " + seconds +
             " s with control of the card (--lock-timeout)");
        instrument.ReleaseControl(client.session.state());
    }
    // At once, so that the next client in this round finds the card released.
    if (client.closed) Drop(instrument, client, client.close_reason);
}

// Logs how many of the client's error lines were left out, tells the instrument the client is
// gone, then closes the socket. The fd of -1 marks the client for erasing.
void SocketServer::Drop(Instrument& instrument, Client& client, const std::string& why) {
    std::string line = "client " + std::to_string(client.id()) + " " + why;
    if (const std::uint64_t unlogged = client.session.state().error_lines.TakeSuppressed())
        line += " (" + std::to_string(unlogged) + " of its errors were not logged)";
    log_(line);
    instrument.Disconnected(client.session.state());
    close(client.fd);
    client.fd = -1;
}

// The listening entry gets fd -1 while paused; poll ignores a negative fd, so its revents stay 0
// and Accept is not called.
void SocketServer::Serve(Instrument& instrument, int stop_fd) {
    std::vector<pollfd> polled;
    bool more_to_run = false;
    while (true) {
        const bool listening = Clock::now() >= listen_paused_until_;
        polled.clear();
        polled.push_back({stop_fd, POLLIN, 0});
        polled.push_back({wake_read_, POLLIN, 0});
        polled.push_back({listening ? listen_fd_ : -1, POLLIN, 0});
        for (const auto& client : clients_) {
            short events = client->session.WantsInput() ? POLLIN : 0;
            if (!client->session.Unsent().empty()) events |= POLLOUT;
            polled.push_back({client->fd, events, 0});
        }
        // A client whose slice ran out goes on at once; otherwise poll waits.
        if (poll(polled.data(), polled.size(), more_to_run ? 0 : kPollMilliseconds) < 0 &&
            errno != EINTR) {
            log_(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        // Any event on the stop descriptor ends serving, including a hang-up or an error.
        if (polled[0].revents != 0) break;
        if (polled[1].revents != 0) {
            char drained[64];
            while (read(wake_read_, drained, sizeof drained) > 0) {
            }
            // Runs after the pipe is drained, so a Wake that comes during CollectJob leaves a byte
            // behind and the next poll returns at once.
            instrument.CollectJob();
        }
        if (polled[2].revents != 0) Accept(Clock::now());
        // Refreshed every round while a job runs; CheckTimers uses it to hold off the lock
        // timeout.
        if (instrument.Busy()) job_seen_ = Clock::now();

        more_to_run = false;
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Client& client = *clients_[i];
            // A client accepted in this round has no poll entry yet, so it gets no events. It
            // still runs and sends in the same round.
            const short revents = i + 3 < polled.size() ? polled[i + 3].revents : 0;
            // A reset connection reports itself even while its input is not asked for.
            if ((revents & (POLLHUP | POLLERR)) && !client.session.WantsInput())
                client.Close("lost");
            if (revents & (POLLIN | POLLHUP | POLLERR)) Receive(client);
            if (!client.closed) {
                const bool had_answers = !client.session.Unsent().empty();
                const auto now = Clock::now();
                if (client.session.Run(instrument, now + kSlice)) more_to_run = true;
                // The "does not read its answers" clock starts when answers first appear, not at a
                // send that may be long past.
                if (!had_answers && !client.session.Unsent().empty()) client.last_output = now;
                Send(client);
            }
            CheckTimers(instrument, client, Clock::now());
        }
        std::erase_if(clients_, [](const auto& client) { return client->fd < 0; });
    }
    // Once the loop has ended, every client left is dropped, so the instrument sees each
    // disconnect before Shutdown.
    for (auto& client : clients_) Drop(instrument, *client, "closed: the server stops");
    clients_.clear();
    instrument.Shutdown();
}

}  // namespace kelm::server
