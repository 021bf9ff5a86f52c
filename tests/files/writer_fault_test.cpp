// The file writers of files/, each run in a process of its own (kelm_writer_probe) while the
// system calls under it fail (support/fault_injection.h): each failure comes back with the
// system's reason, the old file stays byte for byte, no temporary file is left, and a new file is
// synced before it takes the target's name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/run_command.h"

namespace kelm::testing {
namespace {

namespace fs = std::filesystem;

class WriterFault : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        folder_ = fs::canonical(::testing::TempDir()) /
                  ("kelm_writer_fault_" + std::to_string(getpid()) + "_" + GetParam());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(WriterFault, EveryFailureIsReportedAndLeavesTheOldFileWhole) {
    const fs::path target = folder_ / "out" / (std::string(GetParam()) + ".csv");
    CheckWriterUnderFaults(target, [&](const std::vector<std::string>& env) {
        std::string command = "env";
        for (const std::string& entry : env) command += " '" + entry + "'";
        command += std::string(" '") + KELM_WRITER_PROBE + "' " + GetParam() + " '" +
                   target.string() + "' 2>&1";
        WriterRun run;
        run.err = RunCommand(command, run.status);
        return run;
    });
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFault, ::testing::Values("settings", "waveform", "results"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace kelm::testing
