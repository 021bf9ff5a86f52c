#pragma once

// A folder that kelm measures in, shared by the command line's tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/temp_folder.h"
#include "kelm_process.h"

namespace kelm::testing {

// A settings file as Kelm_run keeps it: rate 10.24 kHz, 1 loop, blocks 0 to 8, both channels.
inline const char* const kSettings =
    "Kelm Output file \r\nCreated:01-02-2024 03:04:05 \r\n[SampleRate]\r\n 49\r\n"
    "[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n";

// A folder to measure in: HOME with Kelm_run's settings file, and a waveform made by kelm gen.
struct MeasureFolder {
    MeasureFolder() {
        std::filesystem::create_directory(folder.File(".kelm"));
        testing::WriteBytes(folder.File(".kelm/KELM.ini"), kSettings);
        const KelmRun gen =
            RunKelm({"gen", "sine", "--rate", "2048", "-o", "wave.csv"}, folder.path(), env);
        EXPECT_EQ(gen.status, 0) << gen.err;
    }
    TempFolder folder;
    std::vector<std::string> env{"HOME=" + folder.path()};
};

}  // namespace kelm::testing
