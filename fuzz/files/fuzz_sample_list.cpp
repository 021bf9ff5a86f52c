// Any bytes as a sample list: the reader must give exactly what a plain model of the format
// gives (lines ended by CR LF, a lone CR or a lone LF; the count line, then that many value
// lines, each read as a 16-bit number; a line beyond the line bound fails the read once it is
// reached), never crash or hang, and refuse a FIFO or a folder at once with nothing read.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/line_reader.h"
#include "files/number_text.h"
#include "files/sample_list_file.h"
#include "fuzz_input_file.h"

namespace {

// The read a sample list must give, from its lines split by the reference splitter.
kelm::SampleListRead Model(const std::vector<std::string>& lines) {
    kelm::SampleListRead read;
    // The value of line `index` (from 0) into value, or false with the failure in read.
    auto value_of = [&](size_t index, int16_t& value) {
        const int number = static_cast<int>(index) + 1;
        if (index >= lines.size()) {
            read.result = {kelm::ReadError::MissingValueLine, number, {}, 0};
        } else if (lines[index].size() > kelm::LineReader::kMaxLineLength) {
            const bool lf = lines[index].find('\n') <= kelm::LineReader::kMaxLineLength;
            read.result = {
                lf ? kelm::ReadError::LfLineEnds : kelm::ReadError::LineTooLong, number, {}, 0};
        } else if (!kelm::ParseInt16(lines[index], value)) {
            read.result = {kelm::ReadError::OutOfRange, number, lines[index].substr(0, 64), 0};
        } else {
            return true;
        }
        return false;
    };
    int16_t count = 0;
    if (!value_of(0, count)) return read;
    for (int i = 0; i < count; ++i) {
        int16_t value = 0;
        if (!value_of(static_cast<size_t>(i) + 1, value)) break;
        read.samples.push_back(value);
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kelm::fuzzing::InputFile input;
    kelm::fuzzing::InputFile::Kind kind;
    const std::string path = input.Present(data, size, kind);

    const kelm::SampleListRead read = kelm::ReadSampleListFile(path);
    if (kind != kelm::fuzzing::InputFile::Kind::Regular) {
        if (read.result.error != kelm::ReadError::Open || read.result.system_error == 0 ||
            !read.samples.empty())
            std::abort();
        return 0;
    }
    const kelm::SampleListRead expected = Model(kelm::fuzzing::ReferenceLines(data, size, true));
    if (read.samples != expected.samples || read.result.error != expected.result.error ||
        read.result.line != expected.result.line || read.result.value != expected.result.value ||
        read.result.system_error != expected.result.system_error)
        std::abort();
    return 0;
}
