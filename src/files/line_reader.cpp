#include "files/line_reader.h"

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace kelm {

namespace {

// Offset of the first CR among the first `size` bytes, or `size`. Value lines are a few bytes
// long; looking at eight bytes at once finds their end without a loop whose branches the
// varying line lengths would keep mispredicting.
std::size_t FindCr(const char* bytes, std::size_t size) {
    if constexpr (std::endian::native == std::endian::little) {
        if (size >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            const std::uint64_t x = word ^ 0x0d0d0d0d0d0d0d0dULL;  // CR bytes become zero
            const std::uint64_t zero = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
            // The lowest flagged byte is always a true zero byte.
            if (zero != 0) return static_cast<std::size_t>(std::countr_zero(zero)) / 8;
        }
    }
    const void* cr = std::memchr(bytes, '\r', size);
    return cr == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
}

}  // namespace

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::string& path) {
    Close();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // fopen also opens folders and devices. Neither is a file to read: a folder has no lines,
    // and a device such as /dev/zero would feed one endless line until memory runs out.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    // The reader keeps its own buffer; a second one in stdio would only copy the bytes twice.
    std::setvbuf(file, nullptr, _IONBF, 0);
    file_ = file;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    begin_ = end_ = 0;
    error_ = false;
    return true;
}

void LineReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    begin_ = end_ = 0;
}

bool LineReader::Fill() {
    begin_ = end_ = 0;
    if (file_ == nullptr || error_) return false;
    end_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
    if (end_ == 0 && std::ferror(file_)) error_ = true;
    return end_ > 0;
}

LineReader::Status LineReader::Next(std::string& line) {
    line.clear();
    if (file_ == nullptr) return Status::End;
    bool any = false;  // a byte of this line (or its end) has been read
    for (;;) {
        if (begin_ == end_ && !Fill()) {
            if (error_) return Status::DeviceError;
            return any ? Status::Line : Status::End;
        }
        const char* start = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const void* cr = std::memchr(start, '\r', available);
        if (cr == nullptr) {
            line.append(start, available);
            begin_ = end_;
            any = true;
            continue;
        }
        const std::size_t length = static_cast<const char*>(cr) - start;
        line.append(start, length);
        begin_ += length + 1;
        // A CR ends the line; an LF right after it belongs to the same line end, even when it
        // only arrives with the next buffer.
        if (begin_ == end_ && !Fill()) {
            if (error_) return Status::DeviceError;
            return Status::Line;
        }
        if (buffer_[begin_] == '\n') ++begin_;
        return Status::Line;
    }
}

LineReader::Status LineReader::NextView(std::string_view& line) {
    // Most lines lie whole inside the buffer, their line end included: hand those out in place.
    if (file_ != nullptr && begin_ < end_) {
        const char* start = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const std::size_t limit = available - 1;  // room to look at the byte after a CR
        const std::size_t length = FindCr(start, limit);
        if (length < limit) {
            line = std::string_view(start, length);
            begin_ += length + 1;
            if (buffer_[begin_] == '\n') ++begin_;
            return Status::Line;
        }
    }
    const Status status = Next(scratch_);
    line = scratch_;
    return status;
}

}  // namespace kelm
