#include "files/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelm {

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::string& path) {
    Close();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, possibly for ever,
    // before the type could be looked at. O_NOCTTY: a terminal named by mistake never becomes
    // the program's.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    // A folder has no lines, a device such as /dev/zero would feed one endless line, and a FIFO
    // or a socket may block any read.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return false;
    }
    fd_ = fd;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    begin_ = end_ = 0;
    read_ = 0;
    at_end_ = false;
    // A file already too large fails at once rather than after 16 MiB of reading.
    error_ = static_cast<std::uint64_t>(info.st_size) > kMaxFileSize ? EFBIG : 0;
    failure_ = error_ != 0 ? Status::FileTooLarge : Status::DeviceError;
    return true;
}

void LineReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
}

void LineReader::Fill() {
    if (fd_ < 0 || error_ != 0 || at_end_) return;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        const ssize_t got = read(fd_, buffer_.get() + end_, kBufferSize - end_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error_ = errno;
            failure_ = Status::DeviceError;
            return;
        }
        if (got == 0) {
            at_end_ = true;
            return;
        }
        end_ += static_cast<std::size_t>(got);
        read_ += static_cast<std::uint64_t>(got);
        // A file that grows while it is read is held to the same bound.
        if (read_ > kMaxFileSize) {
            error_ = EFBIG;
            failure_ = Status::FileTooLarge;
        }
        return;
    }
}

LineReader::Status LineReader::NextView(std::string_view& line) {
    line = {};
    if (fd_ < 0) return Status::End;
    std::size_t searched = 0;  // bytes after begin_ known to hold no line end
    for (;;) {
        if (error_ != 0) return Fail(failure_, error_);
        const char* start = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const auto* cr =
            static_cast<const char*>(std::memchr(start + searched, '\r', available - searched));
        // A lone LF before the first CR ends the line where LF counts as a line end.
        const char* lf = nullptr;
        if (ends_ == LineEnds::AlsoLf) {
            const std::size_t before_cr =
                (cr != nullptr ? static_cast<std::size_t>(cr - start) : available) - searched;
            lf = static_cast<const char*>(std::memchr(start + searched, '\n', before_cr));
        }
        const char* mark = lf != nullptr ? lf : cr;
        const std::size_t length =
            mark != nullptr ? static_cast<std::size_t>(mark - start) : available;
        if (length > kMaxLineLength) {
            // An LF in so long a line means the file's lines end in LF alone: say so, it is
            // the likelier fault than a line of 4 KiB. Only the bytes up to the bound are
            // looked at, which every read has at hand whatever the buffer holds.
            const bool lf = std::memchr(start, '\n', kMaxLineLength + 1) != nullptr;
            return Fail(lf ? Status::LfLineEnds : Status::LineTooLong, EFBIG);
        }
        // A CR ends the line; an LF right after it belongs to the same line end, so the byte
        // after the CR is read before the line is handed out, even at the end of the buffer.
        if (lf != nullptr) {
            line = std::string_view(start, length);
            begin_ += length + 1;
            return Status::Line;
        }
        if (cr != nullptr && (length + 1 < available || at_end_)) {
            line = std::string_view(start, length);
            begin_ += length + 1;
            if (begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
            return Status::Line;
        }
        if (at_end_) {
            // What is left is the last line, which has no line end.
            if (available == 0) return Status::End;
            line = std::string_view(start, available);
            begin_ = end_;
            return Status::Line;
        }
        searched = length;
        Fill();  // sets at_end_ or error_ when it reads nothing
    }
}

LineReader::Status LineReader::Fail(Status failure, int error) {
    // A failure stays a failure, and says the same each time it is asked.
    error_ = error;
    failure_ = failure;
    errno = error;
    return failure;
}

ReadError LineReader::ErrorOf(Status status) {
    switch (status) {
        case Status::Line:
        case Status::End:
            break;
        case Status::DeviceError:
            return ReadError::Device;
        case Status::LineTooLong:
            return ReadError::LineTooLong;
        case Status::LfLineEnds:
            return ReadError::LfLineEnds;
        case Status::FileTooLarge:
            return ReadError::FileTooLarge;
    }
    return ReadError::None;
}

LineReader::Status LineReader::Next(std::string& line) {
    std::string_view view;
    const Status status = NextView(view);
    line.assign(view);
    return status;
}

}  // namespace kelm
