/*
 * Writes a section file: the title line, a creation-time line and the four settings sections. When
 * rows are given, a "[Data]" section follows, with one line per sample index that joins the rows'
 * values by commas. WriteSectionFileReporting opens one AtomicTextFile for all of it and commits
 * only when the head and any data were fully written. A caller can supply a clock so the creation
 * line is predictable; without one, the local time is used.
 */
#include "files/section_writer.h"

#include <charconv>
#include <ctime>
#include <string_view>

#include "common/sample_buffers.h"
#include "files/atomic_text_file.h"
#include "files/number_text.h"
#include "files/section_layout.h"

namespace kelm {

namespace {

// Appends at least `width` digits of a non-negative value, zero-padded.
char* PutPadded(char* out, char* limit, int value, int width) {
    // A negative value is written as 0. Zeros fill up to width, and a longer value is written
    // whole. For example, 7 at width 2 gives "07", and 123 gives "123". Both loops stop at limit.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value < 0 ? 0 : value);
    for (int pad = width - static_cast<int>(result.ptr - digits); pad > 0 && out < limit; --pad) {
        *out++ = '0';
    }
    for (const char* p = digits; p < result.ptr && out < limit; ++p) *out++ = *p;
    return out;
}

// FormatValue's text written straight into a line buffer: a blank before values >= 0.
char* PutValue(char* out, int16_t value) {
    // Writes at most six characters: a blank and up to five digits, or a sign and up to five
    // digits. For example, 5 gives " 5" and -5 gives "-5".
    if (value >= 0) *out++ = ' ';
    return std::to_chars(out, out + 6, static_cast<int>(value)).ptr;
}

}  // namespace

CreationTime LocalClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    CreationTime time;
    // If the local time cannot be obtained, a default-constructed CreationTime is returned.
    if (localtime_r(&now, &local) == nullptr) return time;
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    return time;
}

// The buffer already holds "Created:" (8 bytes), so writing starts after it. The fields follow as
// month-day-year hour:minute:second plus a trailing blank; for example, 4, 5 and 6 give "04:05:06
// ".
std::string CreationLine(const CreationTime& time) {
    char text[64] = "Created:";
    char* const limit = text + sizeof text;
    char* out = text + 8;
    out = PutPadded(out, limit, time.month, 2);
    *out++ = '-';
    out = PutPadded(out, limit, time.day, 2);
    *out++ = '-';
    out = PutPadded(out, limit, time.year, 4);
    *out++ = ' ';
    out = PutPadded(out, limit, time.hour, 2);
    *out++ = ':';
    out = PutPadded(out, limit, time.minute, 2);
    *out++ = ':';
    out = PutPadded(out, limit, time.second, 2);
    *out++ = ' ';
    return std::string(text, out);
}

WriteError WriteFileHead(AtomicTextFile& file, const AcquisitionSettings& settings,
                         const Clock& clock) {
    if (!file.WriteLine(kTitleLine)) return WriteError::Write;
    // An empty clock falls back to the local clock.
    const CreationTime now = clock ? clock() : LocalClockNow();
    // The order matches SettingsRules: one value line each for the sample rate and loop count, two
    // each for the memory block and the input channels.
    const std::string lines[] = {
        CreationLine(now),
        std::string(kSampleRateHeading),
        FormatValue(settings.SampleRateCode),
        std::string(kLoopCountHeading),
        FormatValue(settings.LoopCount),
        std::string(kMemoryBlockHeading),
        FormatValue(settings.MemoryBlockStart),
        FormatValue(settings.MemoryBlockEnd),
        std::string(kChannelInHeading),
        FormatValue(settings.ChannelInA),
        FormatValue(settings.ChannelInB),
    };
    for (const std::string& line : lines) {
        if (!file.WriteLine(line)) return WriteError::Write;
    }
    return WriteError::None;
}

WriteError WriteDataSection(AtomicTextFile& file, std::span<const std::span<const int16_t>> rows) {
    // A short row would be read past its end, and no rows would make empty lines; such a call
    // writes nothing.
    if (rows.empty()) return WriteError::Write;
    for (const std::span<const int16_t> row : rows) {
        // Every row is checked before the heading is written, so a rejected call has written no
        // part of the data section.
        if (row.size() < static_cast<std::size_t>(kTransferSamples)) return WriteError::Write;
    }
    if (!file.WriteLine(kDataHeading)) return WriteError::Write;
    std::string line;
    // Allows 7 bytes per row, for a sign or blank, five digits and a comma, plus one more. The
    // buffer is reused for every line, so 3 rows take 22 bytes.
    line.resize(rows.size() * 7 + 1);
    for (int i = 0; i < kTransferSamples; ++i) {
        char* out = line.data();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0) *out++ = ',';
            out = PutValue(out, rows[r][i]);
        }
        // Only the part of the buffer filled for this line is written, not its full size.
        if (!file.WriteLine(std::string_view(line.data(), out - line.data()))) {
            return WriteError::Write;
        }
    }
    return WriteError::None;
}

WriteResult WriteSectionFileReporting(const std::string& path, const AcquisitionSettings& settings,
                                      std::span<const std::span<const int16_t>> rows,
                                      const Clock& clock) {
    AtomicTextFile file;
    // Captures the file's system error and reason at the moment of failure, before the destructor
    // runs.
    const auto failed = [&file](WriteError error) {
        return WriteResult{error, file.system_error(), file.FailureReason()};
    };
    if (!file.Open(path)) return failed(WriteError::Open);
    WriteError error = WriteFileHead(file, settings, clock);
    // With no rows only the head is written, which gives a settings file with no "[Data]" section.
    if (error == WriteError::None && !rows.empty()) error = WriteDataSection(file, rows);
    if (error != WriteError::None) return failed(error);  // the destructor drops the temporary
    if (!file.Commit()) return failed(WriteError::Write);
    return {};
}

WriteError WriteSectionFile(const std::string& path, const AcquisitionSettings& settings,
                            std::span<const std::span<const int16_t>> rows, const Clock& clock) {
    // Keeps only the error; the system error and reason are dropped.
    return WriteSectionFileReporting(path, settings, rows, clock).error;
}

}  // namespace kelm
