#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kelm {

// Reads a text file line by line. A line ends at CR LF or at a CR that no LF follows; an LF on
// its own is an ordinary character. A last line without a line end is still a line, and a CR LF
// at the very end of the file makes no empty line after it.
class LineReader {
public:
    enum class Status { Line, End, DeviceError };

    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    // False when the file cannot be opened (a folder cannot); a relative path is taken from the
    // current folder.
    bool Open(const std::string& path);
    // Fills line (without its end) and returns Line, or returns End or DeviceError.
    Status Next(std::string& line);
    // The same, but the line is a view that stays valid only until the next call. Spares the
    // copy of each line that Next makes.
    Status NextView(std::string_view& line);
    void Close();

private:
    // Refills the buffer; false at the end of the file or on a device error (error_ tells).
    bool Fill();

    static constexpr std::size_t kBufferSize = 64 * 1024;

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;  // first unread byte of the buffer
    std::size_t end_ = 0;    // one past the last byte read into it
    bool error_ = false;
    std::string scratch_;  // lines that NextView cannot hand out in place
};

}  // namespace kelm
