#include "files/sample_list_file.h"

#include <cerrno>
#include <string_view>

#include "files/line_reader.h"
#include "files/number_text.h"

namespace kelm {

namespace {

// As much of a value line as a result keeps, as the section reader keeps.
constexpr std::size_t kMostValueBytes = 64;

// The next line's value, or the failure that ends the read (the line's text kept for
// OutOfRange, the errno for Device).
ReadError NextValue(LineReader& reader, int16_t& value, ReadResult& result) {
    std::string_view line;
    const LineReader::Status status = reader.NextView(line);
    if (status == LineReader::Status::End) return ReadError::MissingValueLine;
    if (status != LineReader::Status::Line) {
        if (status == LineReader::Status::DeviceError) result.system_error = errno;
        return LineReader::ErrorOf(status);
    }
    if (!ParseInt16(line, value)) {
        result.value = std::string(line.substr(0, kMostValueBytes));
        return ReadError::OutOfRange;
    }
    return ReadError::None;
}

}  // namespace

SampleListRead ReadSampleListFile(const std::string& path) {
    SampleListRead read;
    // Lists are written by hand and by other tools: a lone LF ends a line too.
    LineReader reader(LineReader::LineEnds::AlsoLf);
    errno = 0;
    if (!reader.Open(path)) {
        read.result.error = ReadError::Open;
        read.result.system_error = errno;
        return read;
    }

    int16_t count = 0;
    int number = 1;  // of the line being read
    ReadError error = NextValue(reader, count, read.result);
    if (error == ReadError::None && count > 0) {
        read.samples.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            ++number;
            int16_t value = 0;
            error = NextValue(reader, value, read.result);
            if (error != ReadError::None) break;
            read.samples.push_back(value);
        }
    }
    if (error != ReadError::None) {
        read.result.error = error;
        read.result.line = number;
    }
    return read;
}

}  // namespace kelm
