#pragma once

#include <cstdio>
#include <string>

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

    // False when the file cannot be opened; a relative path is taken from the current folder.
    bool Open(const std::string& path);
    // Fills line (without its end) and returns Line, or returns End or DeviceError.
    Status Next(std::string& line);
    void Close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace kelm
