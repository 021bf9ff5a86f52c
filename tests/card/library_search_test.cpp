// Which libDOVPCC.so answers, seen from a program started with a given LD_LIBRARY_PATH (the
// loader reads it only at a program's start, so each case runs the probe program).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "files/temp_folder.h"

namespace kelm::card {
namespace {

using ::testing::HasSubstr;

// The probe's "key=value" lines.
std::map<std::string, std::string> RunProbe(const std::string& library_path) {
    // The path is single-quoted and passed through env, so the probe starts with exactly this
    // LD_LIBRARY_PATH, including an empty one.
    const std::string command =
        "env LD_LIBRARY_PATH='" + library_path + "' '" + std::string(KELM_PROBE) + "'";
    std::map<std::string, std::string> values;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return values;
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), line.size(), out) != nullptr) {
        std::string text = line.data();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Only the first '=' splits a line, so a value such as a loader message may itself contain
        // '='. Lines without '=' are ignored.
        const auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // pclose's status is stored as text, so "0" means the probe ran and exited with 0.
    values["exit"] = std::to_string(pclose(out));
    return values;
}

// The probe's reported path must equal this resolved form.
const std::string kSimulatedCard = std::filesystem::canonical(KELM_SIMULATED_CARD).string();
const std::string kSimulatedCardDir = std::filesystem::path(kSimulatedCard).parent_path();

TEST(LibrarySearch, TheSimulatedCardSaysWhatItIs) {
    // Found through the program's RUNPATH, and through LD_LIBRARY_PATH.
    for (const std::string& path : {std::string(), kSimulatedCardDir}) {
        const auto probe = RunProbe(path);
        EXPECT_EQ(probe.at("exit"), "0");
        EXPECT_EQ(probe.at("detected"), "1") << probe.at("problem");
        EXPECT_EQ(probe.at("path"), kSimulatedCard);
        EXPECT_EQ(probe.at("description"), "シミュレーションカード");
        EXPECT_EQ(probe.at("answering"), kSimulatedCard + " (シミュレーションカード)");
        EXPECT_EQ(probe.at("problem"), "");
    }
}

TEST(LibrarySearch, ABrokenLibraryFirstOnThePathIsNoCardNeverTheSimulatedOne) {
    // A text file under the library's name makes the loader report an invalid ELF header.
    testing::TempFolder not_a_library;
    testing::WriteBytes(not_a_library.File("libDOVPCC.so"),
                        "This folder was meant to hold the card maker's library, but it holds "
                        "only this note about where to find it.\n");
    struct Case {
        const char* name;
        std::string folder;
        const char* reason;  // what the loader says about the file
    };
    const Case cases[] = {
        {"missing dependency", KELM_MISSING_DEPENDENCY_DIR, "libkelm_vanished_dependency.so"},
        {"not a library", not_a_library.path(), "invalid ELF header"},
    };
    for (const Case& c : cases) {
        // The broken folder precedes the simulated card's folder. The test requires that the
        // failure on that first file is reported and that the later library is never used.
        const auto probe = RunProbe(c.folder + ":" + kSimulatedCardDir);
        EXPECT_EQ(probe.at("exit"), "0") << c.name;
        EXPECT_EQ(probe.at("detected"), "0") << c.name;
        EXPECT_EQ(probe.at("path"), "") << c.name;
        EXPECT_EQ(probe.at("answering"), "") << c.name;
        EXPECT_THAT(probe.at("problem"), HasSubstr("libDOVPCC.so")) << c.name;
        EXPECT_THAT(probe.at("problem"), HasSubstr(c.reason)) << c.name;
    }
}

}  // namespace
}  // namespace kelm::card
