#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_result.h"

namespace kelm {

// Reads a text file line by line. A line ends at CR LF or at a CR that no LF follows; an LF on
// its own is an ordinary character, unless the reader is made to end lines there too. A last line
// without a line end is still a line, and a CR LF at the very end of the file makes no empty line
// after it.
//
// Only regular files are read, and only within bounds no file of ours comes near, so that
// neither an endless device nor a huge file with no line end can hang the program or fill its
// memory: the reader holds one buffer of fixed size, whatever it reads.
class LineReader {
public:
    enum class Status {
        Line,
        End,
        // The system failed to read; errno says why.
        DeviceError,
        // A line is longer than kMaxLineLength (errno EFBIG). LfLineEnds when its first
        // kMaxLineLength + 1 bytes hold an LF: a file whose lines end in LF alone, which is one
        // line to this reader.
        LineTooLong,
        LfLineEnds,
        // The file is larger than kMaxFileSize (errno EFBIG).
        FileTooLarge,
    };

    // Longer than any line of our formats can be; a longer line fails the read.
    static constexpr std::size_t kMaxLineLength = 4096;
    // Larger than any file of our formats can be; a larger file fails at its first read.
    static constexpr std::uint64_t kMaxFileSize = 16 * 1024 * 1024;

    // Where lines end: at CR LF or a lone CR (every file format of ours), or at a lone LF too
    // (a plain list written by hand or by another tool).
    enum class LineEnds { CrLf, AlsoLf };

    explicit LineReader(LineEnds ends = LineEnds::CrLf) : ends_(ends) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    // False when the file cannot be opened or is not a regular file (a folder, a device, a FIFO
    // or a socket), with errno saying why (EISDIR for a folder, EINVAL for any other file that
    // is not regular); a relative path is taken from the current folder. Never waits: a FIFO
    // that no one writes is refused at once.
    bool Open(const std::string& path);
    // The read error a failure status stands for (Device for DeviceError); None otherwise.
    static ReadError ErrorOf(Status status);

    // Fills line (without its end) and returns Line, or returns End or the failure. A failure
    // stays a failure: every later call returns it again.
    Status Next(std::string& line);
    // The same, but the line is a view into the reader's buffer that stays valid only until the
    // next call.
    Status NextView(std::string_view& line);
    void Close();

private:
    // Moves the unread bytes to the front and reads more after them; sets at_end_ at the end of
    // the file and error_ on a failure.
    void Fill();
    Status Fail(Status failure, int error);

    // Room for the longest line, its line end, and enough besides that short lines are read in
    // few calls.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static_assert(kBufferSize > kMaxLineLength + 2);

    LineEnds ends_ = LineEnds::CrLf;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;   // first unread byte of the buffer
    std::size_t end_ = 0;     // one past the last byte read into it
    std::uint64_t read_ = 0;  // bytes read from the file so far
    bool at_end_ = false;
    int error_ = 0;                         // the errno of the failure, once the reading failed
    Status failure_ = Status::DeviceError;  // which failure, once error_ is set
};

}  // namespace kelm
