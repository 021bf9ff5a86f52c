#include "files/section_reader.h"

#include "files/line_reader.h"
#include "files/number_text.h"

namespace kelm {

ReadError ReadSections(const std::string& path, std::span<const HeadingRule> rules) {
    LineReader reader;
    if (!reader.Open(path)) return ReadError::Open;

    std::string_view line;
    for (;;) {
        const LineReader::Status status = reader.NextView(line);
        if (status == LineReader::Status::End) return ReadError::None;
        if (status == LineReader::Status::DeviceError) return ReadError::Device;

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
            const LineReader::Status value_status = reader.NextView(line);
            if (value_status == LineReader::Status::End) return ReadError::MissingValueLine;
            if (value_status == LineReader::Status::DeviceError) return ReadError::Device;
            int16_t value = 0;
            if (!ParseInt16(line, value)) return ReadError::OutOfRange;
            if (place != nullptr) *place = value;
        }
    }
}

}  // namespace kelm
