#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/acquisition_settings.h"

namespace kelm {

// The channels a results file (output, A, B) or a waveform file (output only) holds, with the
// settings of its head, read for looking at them.
struct RecordedFile {
    AcquisitionSettings settings;  // fields whose section the file lacks stay 0
    std::vector<int16_t> output;   // 8192 samples
    std::vector<int16_t> a;        // 8192 samples in a results file, empty in a waveform file
    std::vector<int16_t> b;        // likewise
};

// Why a file could not be read as recorded channels.
enum class RecordedFileError {
    None,
    Open,              // cannot be opened (missing, a folder, no access)
    NoData,            // no "[Data]" section: a settings file, or no section file at all
    MissingValueLine,  // a section, the data section above all, ends before its last value line
    OutOfRange,        // a value does not fit in 16 bits
    Columns,           // a data line holds other than one or three values, or differs from the
                       // first data line in its count
    Device,            // the device reported an error
};

struct RecordedFileRead {
    RecordedFile file;
    RecordedFileError error = RecordedFileError::None;
};

// Reads a section file by the files' reading rule: "[SampleRate]", "[LoopCount]",
// "[MemoryBlock]" and "[Channelin]" into the settings, and "[Data]" with its 8192 lines, each
// one value (a waveform file) or three values joined by commas (output, A, B: a results file).
// The last data section read wins. On an error the file's content is not to be used.
RecordedFileRead ReadRecordedFile(const std::string& path);

}  // namespace kelm
