#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/acquisition_settings.h"
#include "files/file_result.h"

namespace kelm {

class AtomicTextFile;

// The local date and time that the creation line carries.
struct CreationTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
using Clock = std::function<CreationTime()>;
CreationTime LocalClockNow();

// "Created:06-23-1999 15:26:10 " (month-day-year, 24-hour time, one trailing blank).
std::string CreationLine(const CreationTime& time);

// Lines 1 to 12: title, creation line and the four settings sections. The clock is read when the
// creation line is written.
WriteError WriteFileHead(AtomicTextFile& file, const AcquisitionSettings& settings,
                         const Clock& clock);

// "[Data]" and 8192 data lines; line i joins element i of each row, in order, with ",".
// Every row must hold at least 8192 samples.
WriteError WriteDataSection(AtomicTextFile& file, std::span<const std::span<const int16_t>> rows);

// The whole file in one call: the head, then the data section when rows is not empty (none: a
// settings file; one: a waveform file; three: a results file). The target is replaced only when
// every line was written; on failure it is left exactly as it was.
WriteError WriteSectionFile(const std::string& path, const AcquisitionSettings& settings,
                            std::span<const std::span<const int16_t>> rows, const Clock& clock);
// The same, with the system's reason for a failure.
WriteResult WriteSectionFileReporting(const std::string& path, const AcquisitionSettings& settings,
                                      std::span<const std::span<const int16_t>> rows,
                                      const Clock& clock);

}  // namespace kelm
