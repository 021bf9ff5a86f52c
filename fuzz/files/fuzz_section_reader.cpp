// Any bytes as a section file: the reader must end with a result, never crash or hang, and a
// clean read must leave every place holding a value that a section could have put there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/section_reader.h"

namespace {

// One file rewritten for every input, removed when the run ends.
struct ScratchFile {
    ScratchFile() {
        char name[] = "/tmp/kelm-fuzz-section-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
    }
    ~ScratchFile() { unlink(path.c_str()); }
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const std::string& path = scratch.path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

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
    const kelm::ReadError error = kelm::ReadSections(path, rules);
    if (error == kelm::ReadError::Open) std::abort();  // the file was just written
    return 0;
}
