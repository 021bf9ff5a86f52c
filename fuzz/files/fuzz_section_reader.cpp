// Any bytes as a section file: the line reader must split them exactly as a plain reference
// splitter does (up to the first line beyond its bound, which fails the read), and the section
// reader must end with one of its results, never crash or hang.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/line_reader.h"
#include "files/section_reader.h"
#include "fuzz_input_file.h"

namespace {

// One in-memory file rewritten for every input and opened by name through /proc, so the runs
// never wait on a disk.
struct ScratchFile {
    ScratchFile() {
        fd = memfd_create("kelm-fuzz-section", 0);
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~ScratchFile() { close(fd); }
    void Fill(const uint8_t* data, size_t size) const {
        if (ftruncate(fd, 0) != 0) std::abort();
        if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    }
    int fd = -1;
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const std::string& path = scratch.path;
    scratch.Fill(data, size);

    const std::vector<std::string> expected = kelm::fuzzing::ReferenceLines(data, size);
    {
        kelm::LineReader reader;
        if (!reader.Open(path)) std::abort();
        std::string line;
        std::string_view view;
        size_t count = 0;
        // Alternate the two ways of reading, which share the buffer.
        for (;; ++count) {
            kelm::LineReader::Status status;
            if (count % 2 == 0) {
                status = reader.Next(line);
                view = line;
            } else {
                status = reader.NextView(view);
            }
            if (status == kelm::LineReader::Status::LineTooLong ||
                status == kelm::LineReader::Status::LfLineEnds) {
                // Only a line beyond the bound fails the read, and only once it is reached.
                if (count >= expected.size() ||
                    expected[count].size() <= kelm::LineReader::kMaxLineLength) {
                    std::abort();
                }
                break;
            }
            if (status != kelm::LineReader::Status::Line) {
                if (count != expected.size()) std::abort();
                break;
            }
            if (count >= expected.size() || view != expected[count]) std::abort();
        }
    }

    int16_t settings[6] = {};
    // A short data section keeps the fuzzer's inputs small while exercising the same code.
    std::vector<int16_t> samples(16, 0);
    std::vector<int16_t*> sample_places;
    for (int16_t& s : samples) sample_places.push_back(&s);
    const kelm::HeadingRule rules[] = {
        {"[SampleRate]", {&settings[0]}},
        {"[LoopCount]", {&settings[1]}},
        {"[MemoryBlock]", {&settings[2], &settings[3]}},
        {"[Channelin]", {&settings[4], &settings[5]}},
        {"[Data]", sample_places},
    };
    const kelm::ReadError error = kelm::ReadSections(path, rules).error;
    if (error == kelm::ReadError::Open) std::abort();  // the file was just written
    return 0;
}
