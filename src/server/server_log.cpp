/*
 * Logs lines to a descriptor from a background thread, so callers of Write never wait on a slow or
 * unread reader. Write escapes each line and appends it to a bounded buffer under lock_. WriteLoop
 * swaps that buffer out, and WriteOut pushes it in chunks between polls, looking at stop_ each
 * time. Close drains for up to a limit, then stops and joins. Refused or lost lines are counted,
 * and a note with the count goes ahead of the next accepted line. LineAllowance separately rations
 * lines with a token bucket.
 */
#include "server/server_log.h"

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelm::server {
namespace {

// How often a writer waiting for its reader looks whether it is told to stop.
constexpr int kPollMilliseconds = 100;

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence at text[at] that is no control character (C1),
// or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    // Lead bytes C0 and C1 could only start overlong forms, and leads above F4 code points past
    // 0x10FFFF. For "é", C3 A9 gives code 0xE9 and length 2.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length, this rejects overlong forms such as E0 80 80 (code 0, below 0x800); the
    // C1 check below rejects C2 85.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code <= 0x9F) return 0;  // C1: some terminals obey these too
    return length;
}

std::size_t CountLines(std::string_view bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

}  // namespace

// Tab, line feed, DEL and every malformed byte become \xNN, so a logged text cannot start a line
// of its own.
std::string EscapeLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[at++];
        } else if (const std::size_t length = byte >= 0x80 ? Utf8Length(text, at) : 0; length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            AppendEscaped(out, byte);
            ++at;
        }
    }
    return out;
}

ServerLog::ServerLog(int fd, std::string prefix) : fd_(fd), prefix_(std::move(prefix)) {
    writer_ = std::thread([this] { WriteLoop(); });
}

ServerLog::~ServerLog() { Close(std::chrono::seconds(1)); }

void ServerLog::Write(std::string_view line) {
    std::string text = prefix_ + EscapeLogText(line) + "\n";
    std::lock_guard guard(lock_);
    const auto refuse = [this] {
        ++dropped_;
        ++dropped_unreported_;
    };
    if (draining_ || stop_ || broken_) return refuse();
    // The drop note goes in only together with the line that follows it. When both do not fit, the
    // count grows and the note waits: three refused lines, then one that fits, put "3 log lines
    // dropped..." ahead of that line.
    if (dropped_unreported_ > 0) {
        const std::string note = prefix_ + std::to_string(dropped_unreported_) +
                                 " log lines dropped: standard error was not read\n";
        if (pending_.size() + note.size() + text.size() > kBufferBytes) return refuse();
        pending_ += note;
        dropped_unreported_ = 0;
    }
    if (pending_.size() + text.size() > kBufferBytes) return refuse();
    pending_ += text;
    changed_.notify_all();
}

void ServerLog::Close(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    if (!writer_.joinable()) return;
    if (dropped_unreported_ > 0 && !broken_) {
        pending_ += prefix_ + std::to_string(dropped_unreported_) +
                    " log lines dropped: standard error was not read\n";
        dropped_unreported_ = 0;
    }
    // From here on Write refuses lines. The writer gets up to limit to empty the buffer, or less
    // if the descriptor breaks.
    draining_ = true;
    changed_.notify_all();
    changed_.wait_for(guard, limit, [this] { return (pending_.empty() && !writing_) || broken_; });
    // stop_ makes WriteOut give up between chunks, so the join does not wait on a reader that
    // never reads.
    stop_ = true;
    changed_.notify_all();
    guard.unlock();
    writer_.join();
}

std::uint64_t ServerLog::dropped() const {
    std::lock_guard guard(lock_);
    return dropped_;
}

void ServerLog::WriteLoop() {
    std::unique_lock guard(lock_);
    while (true) {
        changed_.wait(guard, [this] { return stop_ || draining_ || !pending_.empty(); });
        if (stop_ || pending_.empty()) break;  // stopped, or drained
        std::string bytes;
        // Swapping the buffer out lets Write keep appending while the batch is written; writing_
        // tells Close that a batch is still in hand.
        bytes.swap(pending_);
        writing_ = true;
        guard.unlock();
        const bool written = WriteOut(bytes);
        guard.lock();
        writing_ = false;
        if (!written) {
            // Told to stop with lines in hand, or standard error failed: those lines are lost.
            dropped_ += CountLines(bytes) + CountLines(pending_);
            pending_.clear();
            // broken_ makes every later Write refuse; a stop alone is not a broken descriptor.
            if (!stop_) broken_ = true;
        }
        changed_.notify_all();
        if (!written) break;
    }
}

bool ServerLog::WriteOut(const std::string& bytes) {
    struct stat status {};
    const bool socket = fstat(fd_, &status) == 0 && S_ISSOCK(status.st_mode);
    std::size_t done = 0;
    while (done < bytes.size()) {
        {
            std::lock_guard guard(lock_);
            if (stop_) return false;
        }
        pollfd polled{fd_, POLLOUT, 0};
        // poll waits at most kPollMilliseconds, so stop_ is looked at again at least that often
        // while the reader is not reading.
        const int ready = poll(&polled, 1, kPollMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (polled.revents & POLLNVAL)) return false;
        if (ready == 0) continue;
        // A pipe that polls writable has room for PIPE_BUF bytes at least, so this write never
        // waits; a socket is told not to.
        const std::size_t size = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
        const ssize_t put = socket
                                ? send(fd_, bytes.data() + done, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                : write(fd_, bytes.data() + done, size);
        if (put < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Any error other than an interruption or a full socket ends the batch, and so does a
        // write of zero bytes.
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool LineAllowance::Take(Clock::time_point now) {
    if (!started_) {
        started_ = true;
        last_ = now;
    }
    const double seconds = std::chrono::duration<double>(now - last_).count();
    // Elapsed seconds refill at kPerSecond up to kBurst, and a clock that went back adds nothing.
    // A line is taken while a whole token remains; otherwise it is counted as suppressed.
    tokens_ = std::min(kBurst, tokens_ + std::max(seconds, 0.0) * kPerSecond);
    last_ = now;
    if (tokens_ >= 1) {
        tokens_ -= 1;
        return true;
    }
    ++suppressed_;
    return false;
}

// Hands over the count and resets it, so each suppressed line is reported once.
std::uint64_t LineAllowance::TakeSuppressed() {
    const std::uint64_t suppressed = suppressed_;
    suppressed_ = 0;
    return suppressed;
}

}  // namespace kelm::server
