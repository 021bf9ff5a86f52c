// Any bytes as the settings file: read it, save what was read, and read that back. The second
// read gives the same record and the saved file has exactly 12 lines, whatever the first file
// held and wherever its reading stopped. A FIFO or a folder is refused at once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "files/settings_store.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kelm::fuzzing::InputFile input;
    static const std::string saved = input.folder() + "/KELM.ini";
    kelm::fuzzing::InputFile::Kind kind;
    const std::string path = input.Present(data, size, kind);

    // A start record that no file section is likely to hold, so a missing section shows.
    const kelm::AcquisitionSettings start{-7, -6, -5, -4, -3, -2};
    const kelm::SettingsRead first = kelm::ReadSettingsFile(path, start);
    if (kind != kelm::fuzzing::InputFile::Kind::Regular) {
        if (first.result.error != kelm::ReadError::Open || !(first.settings == start)) std::abort();
        return 0;
    }
    if (first.result.error == kelm::ReadError::Open) std::abort();

    const kelm::Clock clock = [] { return kelm::CreationTime{2001, 2, 3, 4, 5, 6}; };
    if (!kelm::WriteSettingsFile(saved, first.settings, clock).ok()) std::abort();
    const kelm::SettingsRead second = kelm::ReadSettingsFile(saved, kelm::AcquisitionSettings{});
    if (!second.result.ok() || !(second.settings == first.settings)) std::abort();

    std::ifstream file(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    size_t lines = 0;
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    if (lines != 12 || bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        std::abort();
    return 0;
}
