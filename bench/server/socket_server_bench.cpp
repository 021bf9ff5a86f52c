// kelm serve's answers on the loopback, each against a floor: a plain TCP server that reads the
// same request and sends back the same bytes, with nothing between. *IDN?'s round trip, and the
// read of the three traces of a measurement on the simulated card (three TRACe:DATA? queries of
// 16 KiB blocks). The goal is at most twice the floor. Both servers run in this process, so the
// CPU time counts the client's and the server's work together: on a loaded machine it is the
// steadier figure, where the time on the clock mostly measures the scheduler.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/instrument.h"
#include "server/socket_server.h"
#include "session/port_library.h"

namespace {

using namespace kelm::server;

constexpr const char* kTraceQueries[] = {"TRAC:DATA? OUT\n", "TRAC:DATA? A\n", "TRAC:DATA? B\n"};

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void SendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) std::abort();
        sent += static_cast<std::size_t>(put);
    }
}

// A client's side of a connection: answers read through one buffer, as a VISA library reads
// them.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    // One answer: a line, or a block and its line feed.
    std::string Answer() {
        std::string answer = Exactly(1);
        if (answer[0] == '#') {
            answer += Exactly(1);
            const std::string length = Exactly(static_cast<std::size_t>(answer[1] - '0'));
            return answer + length + Exactly(std::stoul(length) + 1);
        }
        while (answer.back() != '\n') {
            Fill();
            const std::size_t end = buffer_.find('\n');
            const std::size_t take = end == std::string::npos ? buffer_.size() : end + 1;
            answer += buffer_.substr(0, take);
            buffer_.erase(0, take);
        }
        return answer;
    }

private:
    void Fill() {
        if (!buffer_.empty()) return;
        char chunk[65536];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) std::abort();
        buffer_.assign(chunk, static_cast<std::size_t>(got));
    }
    std::string Exactly(std::size_t size) {
        std::string bytes;
        while (bytes.size() < size) {
            Fill();
            const std::size_t take = std::min(size - bytes.size(), buffer_.size());
            bytes += buffer_.substr(0, take);
            buffer_.erase(0, take);
        }
        return bytes;
    }

    int fd_;
    std::string buffer_;
};

// kelm serve's instrument and socket server on a thread of their own, on the simulated card.
class Server {
public:
    Server() : socket_server_([](const std::string&) {}, ServerLimits{}) {
        if (pipe(stop_) != 0) std::abort();
        instrument_ = std::make_unique<Instrument>(library_.io(), true, Instrument::Log{},
                                                   [this] { socket_server_.Wake(); });
        if (!instrument_->DetectCard() || !socket_server_.Listen("127.0.0.1", 0).empty())
            std::abort();
        thread_ = std::thread([this] { socket_server_.Serve(*instrument_, stop_[0]); });
        // One measurement, so that the traces exist.
        const int fd = Connect(port());
        SendAll(fd, "SOUR:FUNC SIN;FREQ 1000;:SENS:BLOC 0,8;:INIT;*OPC?\n");
        if (Reader(fd).Answer() != "1\n") std::abort();
        close(fd);
    }
    ~Server() {
        if (write(stop_[1], "x", 1) != 1) std::abort();
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
    }
    int port() const { return socket_server_.port(); }

private:
    kelm::PortLibrary library_;
    SocketServer socket_server_;
    std::unique_ptr<Instrument> instrument_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The floor: reads a request up to its line feed and sends the answer recorded for it.
class EchoServer {
public:
    explicit EchoServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listen_fd_, 1) != 0)
            std::abort();
        socklen_t size = sizeof address;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EchoServer() {
        shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        close(listen_fd_);
    }
    int port() const { return port_; }

private:
    void Serve() {
        const int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string request;
        char buffer[4096];
        while (true) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = request.find('\n')) != std::string::npos;) {
                SendAll(fd, answers_.at(request.substr(0, end + 1)));
                request.erase(0, end + 1);
            }
        }
        close(fd);
    }

    std::map<std::string, std::string> answers_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Each request's answer from kelm serve, recorded once for the floor to send.
std::map<std::string, std::string> RecordedAnswers(const Server& server) {
    std::map<std::string, std::string> answers;
    const int fd = Connect(server.port());
    Reader reader(fd);
    for (const std::string request :
         {"*IDN?\n", kTraceQueries[0], kTraceQueries[1], kTraceQueries[2]}) {
        SendAll(fd, request);
        answers[request] = reader.Answer();
    }
    close(fd);
    return answers;
}

void RoundTrips(benchmark::State& state, int port, bool traces) {
    const int fd = Connect(port);
    Reader reader(fd);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (traces) {
            for (const char* query : kTraceQueries) {
                SendAll(fd, query);
                bytes += reader.Answer().size();
            }
        } else {
            SendAll(fd, "*IDN?\n");
            bytes += reader.Answer().size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    close(fd);
}

void BM_IdnKelmServe(benchmark::State& state) {
    const Server server;
    RoundTrips(state, server.port(), false);
}
BENCHMARK(BM_IdnKelmServe)->UseRealTime()->MeasureProcessCPUTime();

void BM_IdnEchoFloor(benchmark::State& state) {
    const Server server;
    EchoServer echo(RecordedAnswers(server));
    RoundTrips(state, echo.port(), false);
}
BENCHMARK(BM_IdnEchoFloor)->UseRealTime()->MeasureProcessCPUTime();

void BM_ThreeTracesKelmServe(benchmark::State& state) {
    const Server server;
    RoundTrips(state, server.port(), true);
}
BENCHMARK(BM_ThreeTracesKelmServe)->UseRealTime()->MeasureProcessCPUTime();

void BM_ThreeTracesEchoFloor(benchmark::State& state) {
    const Server server;
    EchoServer echo(RecordedAnswers(server));
    RoundTrips(state, echo.port(), true);
}
BENCHMARK(BM_ThreeTracesEchoFloor)->UseRealTime()->MeasureProcessCPUTime();

// *IDN? while two other clients keep the server as busy as they can: each sends 64 KiB messages of
// SOURce:DATA? queries (16 KiB answers each, over the answer budget) as fast as the server takes
// them, and throws away what it reads. The time slices keep *IDN? within a few milliseconds:
// the counter max_ms is the slowest round trip.
void BM_IdnWhileTwoClientsFlood(benchmark::State& state) {
    const Server server;
    std::string line;
    while (line.size() + 11 < 65000) line += "SOUR:DATA?;";
    line += "\n";
    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 2; ++i) {
        flooders.emplace_back([&, fd = Connect(server.port())] {
            char sink[65536];
            std::size_t at = 0;
            while (!stop) {
                const ssize_t put =
                    send(fd, line.data() + at, line.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (put > 0) at = (at + static_cast<std::size_t>(put)) % line.size();
                while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
                if (put <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the flood under way
    const int fd = Connect(server.port());
    Reader reader(fd);
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SendAll(fd, "*IDN?\n");
        benchmark::DoNotOptimize(reader.Answer());
        slowest = std::max(
            slowest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["max_ms"] = slowest * 1000;
    stop = true;
    for (std::thread& flooder : flooders) flooder.join();
    close(fd);
}
BENCHMARK(BM_IdnWhileTwoClientsFlood)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
