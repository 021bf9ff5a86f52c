// Any bytes as the waveform file of LOAD (a full data section is 8192 lines): the reader ends
// with one of its results, never crashes or hangs, refuses a FIFO or a folder at once, and fails
// the read only when a line breaks the line bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/line_reader.h"
#include "files/measurement_files.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kelm::fuzzing::InputFile input;
    kelm::fuzzing::InputFile::Kind kind;
    const std::string path = input.Present(data, size, kind);

    const kelm::WaveformRead read = kelm::ReadWaveformFile(path);
    const bool regular = kind == kelm::fuzzing::InputFile::Kind::Regular;
    if ((read.result.error == kelm::ReadError::Open) == regular) std::abort();
    const bool long_line =
        kelm::fuzzing::HasLineLongerThan(data, size, kelm::LineReader::kMaxLineLength);
    const bool line_bound = read.result.error == kelm::ReadError::LineTooLong ||
                            read.result.error == kelm::ReadError::LfLineEnds;
    // Only a line beyond the bound fails the read of a regular file.
    if (regular && (read.result.error == kelm::ReadError::Device || line_bound) && !long_line)
        std::abort();
    if (!regular && (read.rate_code.has_value() || read.samples != decltype(read.samples){}))
        std::abort();  // nothing is read from a file that is refused
    return 0;
}
