#pragma once

// kelm serve's log: one line per event on standard error, written by a thread of its own, so that
// the thread that answers the clients only puts the line into a bounded buffer and never waits for
// whoever reads standard error. When the buffer is full (a pipe that nobody reads), lines are
// dropped and counted, and the count is written as a line of its own once there is room again.
// Control bytes and bytes that are no UTF-8 are written as \xNN, so that no client's text moves a
// terminal's cursor or starts a log line of its own.
//
//   ServerLog log(STDERR_FILENO, "kelm serve: ");
//   log.Write("client 3 connected from 127.0.0.1:40112");
//   ...
//   log.Close(std::chrono::seconds(1));  // whatever is still unwritten after a second is lost

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kelm::server {

// text with every C0 control byte, DEL, C1 control and byte outside valid UTF-8 written as \xNN;
// printable ASCII and well-formed UTF-8 (the card library's Japanese name) stay as they are.
std::string EscapeLogText(std::string_view text);

class ServerLog {
public:
    // At most this many bytes wait for the reader; beyond them lines are dropped.
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    // Lines go to fd (left open), each after prefix.
    ServerLog(int fd, std::string prefix);
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;
    // Close with a second's wait.
    ~ServerLog();

    // From any thread; never waits for the reader.
    void Write(std::string_view line);
    // Waits at most limit for the lines buffered to be written, then ends the writer. Lines
    // written later are dropped.
    void Close(std::chrono::milliseconds limit);

    // Lines dropped so far because the reader did not keep up.
    std::uint64_t dropped() const;

private:
    void WriteLoop();
    // Writes bytes without blocking for longer than a poll interval at a time; false when the
    // writer is told to stop or the descriptor fails for good.
    bool WriteOut(const std::string& bytes);

    const int fd_;
    const std::string prefix_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::string pending_;
    std::uint64_t dropped_ = 0;
    std::uint64_t dropped_unreported_ = 0;
    bool draining_ = false;  // Close called: write what is pending, then end
    bool stop_ = false;      // end now
    bool writing_ = false;   // the writer holds bytes taken from pending_
    bool broken_ = false;    // the descriptor failed: everything from now on is dropped
    std::thread writer_;
};

// How many lines of one kind a client may put in the log: a burst, then one per second, so that a
// client sending bad commands as fast as it can fills no disk. Lines refused are counted for the
// next line that is allowed and for the client's last line.
class LineAllowance {
public:
    static constexpr double kBurst = 20;
    static constexpr double kPerSecond = 1;

    using Clock = std::chrono::steady_clock;
    // True when a line may be written now; otherwise counts it.
    bool Take(Clock::time_point now);
    // The lines refused since the last call, and the count starts again.
    std::uint64_t TakeSuppressed();

private:
    double tokens_ = kBurst;
    Clock::time_point last_{};
    bool started_ = false;
    std::uint64_t suppressed_ = 0;
};

}  // namespace kelm::server
