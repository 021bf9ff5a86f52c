#include "files/section_reader.h"

#include <cerrno>

#include "files/line_reader.h"
#include "files/number_text.h"

namespace kelm {

namespace {

constexpr std::size_t kMostValueBytes = 64;

ReadResult Failure(ReadError error, int line) {
    ReadResult result;
    result.error = error;
    result.line = line;
    if (error == ReadError::Open || error == ReadError::Device) result.system_error = errno;
    return result;
}

}  // namespace

ReadResult ReadSections(const std::string& path, std::span<const HeadingRule> rules) {
    LineReader reader;
    errno = 0;
    if (!reader.Open(path)) return Failure(ReadError::Open, 0);

    std::string_view line;
    int number = 0;  // of the line last asked for
    for (;;) {
        ++number;
        const LineReader::Status status = reader.NextView(line);
        if (status == LineReader::Status::End) return {};
        if (status == LineReader::Status::DeviceError) return Failure(ReadError::Device, number);

        const HeadingRule* match = nullptr;
        for (const HeadingRule& rule : rules) {
            if (line == rule.heading) {
                match = &rule;
                break;
            }
        }
        if (match == nullptr) continue;

        // Value lines are taken whatever they hold, a heading line included, and each value is
        // stored the moment it is read, so a later failure keeps the values before it.
        for (int16_t* place : match->places) {
            ++number;
            const LineReader::Status value_status = reader.NextView(line);
            if (value_status == LineReader::Status::End)
                return Failure(ReadError::MissingValueLine, number);
            if (value_status == LineReader::Status::DeviceError)
                return Failure(ReadError::Device, number);
            int16_t value = 0;
            if (!ParseInt16(line, value)) {
                ReadResult result = Failure(ReadError::OutOfRange, number);
                result.value = std::string(line.substr(0, kMostValueBytes));
                return result;
            }
            if (place != nullptr) *place = value;
        }
        if (match->stored != nullptr) *match->stored = true;
    }
}

}  // namespace kelm
