/*
 * Reads a section file line by line against a table of heading rules. A line equal to a rule's
 * heading pulls in that rule's value lines, which are split into columns and parsed into 16-bit
 * places; every other line is skipped. SettingsRules builds the rules for the four settings
 * sections; callers add their own, as the results reader does for "[Data]". The first failure ends
 * the scan. It is reported with its line number, the offending text cut to 64 bytes and, for open
 * or device failures, errno.
 */
#include "files/section_reader.h"

#include <cerrno>
#include <string_view>

#include "files/line_reader.h"
#include "files/number_text.h"
#include "files/section_layout.h"

namespace kelm {

namespace {

constexpr std::size_t kMostValueBytes = 64;

// errno is read here, so this must run before anything else can change it. ReadSections clears
// errno before Open for the same reason.
ReadResult Failure(ReadError error, int line, std::string_view text = {}) {
    ReadResult result;
    result.error = error;
    result.line = line;
    result.value = std::string(text.substr(0, kMostValueBytes));
    if (error == ReadError::Open || error == ReadError::Device) result.system_error = errno;
    return result;
}

// Stores the values of one value line of `columns` values at places[0..columns); None or the
// reason the line does not give them.
ReadError TakeValues(std::string_view line, int columns, int16_t* const* places) {
    // Every column but the last ends at a comma. The last gets the rest of the line, so with three
    // columns "1, 2, 3, 4" hands over "1", " 2" and " 3, 4".
    for (int k = 0; k < columns; ++k) {
        std::string_view text = line;
        if (k + 1 < columns) {
            const std::size_t comma = line.find(',');
            if (comma == std::string_view::npos) return ReadError::TooFewColumns;
            text = line.substr(0, comma);
            line.remove_prefix(comma + 1);
        }
        int16_t value = 0;
        if (!ParseInt16(text, value)) return ReadError::OutOfRange;
        // A null place still has its value parsed and range-checked; only the store is skipped.
        if (places[k] != nullptr) *places[k] = value;
    }
    return ReadError::None;
}

}  // namespace

// The rules hold pointers into settings, which must outlive every scan that uses them.
std::vector<HeadingRule> SettingsRules(AcquisitionSettings& settings) {
    return {
        {std::string(kSampleRateHeading), {&settings.SampleRateCode}},
        {std::string(kLoopCountHeading), {&settings.LoopCount}},
        {std::string(kMemoryBlockHeading), {&settings.MemoryBlockStart, &settings.MemoryBlockEnd}},
        {std::string(kChannelInHeading), {&settings.ChannelInA, &settings.ChannelInB}},
    };
}

ReadResult ReadSections(const std::string& path, std::span<const HeadingRule> rules,
                        int* line_count) {
    LineReader reader;
    errno = 0;
    if (!reader.Open(path)) return Failure(ReadError::Open, 0);

    std::string_view line;
    // Counted before each read, so at End it is one past the last line. A three-line file ends on
    // the fourth request and reports 3.
    int number = 0;  // of the line last asked for
    for (;;) {
        ++number;
        const LineReader::Status status = reader.NextView(line);
        if (status == LineReader::Status::End) {
            if (line_count != nullptr) *line_count = number - 1;
            return {};
        }
        if (status != LineReader::Status::Line) return Failure(LineReader::ErrorOf(status), number);

        const HeadingRule* match = nullptr;
        // The first rule with an equal heading wins. A heading that appears twice in the file is
        // read twice, and the later values overwrite the earlier ones.
        for (const HeadingRule& rule : rules) {
            if (line == rule.heading) {
                match = &rule;
                break;
            }
        }
        if (match == nullptr) continue;

        // Value lines are taken whatever they hold, a heading line included, and each value is
        // stored the moment it is read, so a later failure keeps the values before it.
        const int columns = match->columns > 0 ? match->columns : 1;
        // For example, the results reader's 3 × 8192 places with 3 columns give 8192 value lines.
        // A zero or negative column count is treated as 1.
        const std::size_t lines = match->places.size() / static_cast<std::size_t>(columns);
        for (std::size_t i = 0; i < lines; ++i) {
            ++number;
            const LineReader::Status value_status = reader.NextView(line);
            // when_short lets a rule report its own error for a file that ends early. number is
            // then the missing line's number, one past the file's last line.
            if (value_status == LineReader::Status::End) return Failure(match->when_short, number);
            if (value_status != LineReader::Status::Line)
                return Failure(LineReader::ErrorOf(value_status), number);
            const ReadError error = TakeValues(line, columns, &match->places[i * columns]);
            if (error != ReadError::None) return Failure(error, number, line);
        }
        // Set only after every value line was read, so a failure leaves it false.
        if (match->stored != nullptr) *match->stored = true;
    }
}

}  // namespace kelm
