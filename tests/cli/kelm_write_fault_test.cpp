// Every file kelm writes, written while the system calls under it fail (fault_injection.h): each
// failure ends with a non-zero exit status and the system's reason, the old file stays byte for
// byte, no temporary file is left, and a new file is synced before it takes the target's name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelm_process.h"
#include "support/fault_injection.h"

namespace kelm::testing {
namespace {

namespace fs = std::filesystem;

struct Writer {
    const char* name;
    std::vector<std::string> args;  // "OUT" stands for the target's path
    const char* target;             // its name in the output folder
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

// The inputs in one folder, the target alone in another: only the target's folder is watched.
class KelmWriteFault : public ::testing::TestWithParam<Writer> {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string safe;
        for (char c : test) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        folder_ = fs::canonical(::testing::TempDir()) /
                  ("kelm_write_fault_" + std::to_string(getpid()) + "_" + safe);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "in");
        fs::create_directories(folder_ / "out");
        // Two loops over the whole memory: a recording in steady state, as bode --results wants.
        std::ofstream(folder_ / "in" / "KELM.ini", std::ios::binary)
            << "Kelm Output file \r\nCreated:01-01-2026 00:00:00 \r\n[SampleRate]\r\n 49\r\n"
               "[LoopCount]\r\n 2\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n";
        const KelmRun wave = RunKelm({"gen", "sine", "--freq", "2000", "--rate", "204.8", "--amp",
                                      "16000", "-o", "in/wave.csv"},
                                     folder_.string());
        ASSERT_EQ(wave.status, 0) << wave.err;
        const KelmRun results = RunKelm({"measure", "--wave", "in/wave.csv", "--settings",
                                         "in/KELM.ini", "-o", "in/results.csv"},
                                        folder_.string());
        ASSERT_EQ(results.status, 0) << results.err;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(KelmWriteFault, EveryFailureIsReportedAndLeavesTheOldFileWhole) {
    const Writer& writer = GetParam();
    const fs::path target = folder_ / "out" / writer.target;
    std::vector<std::string> args = writer.args;
    for (std::string& arg : args)
        if (arg == "OUT") arg = target.string();
    CheckWriterUnderFaults(target, [&](const std::vector<std::string>& env) {
        const KelmRun run = RunKelm(args, folder_.string(), env);
        return WriterRun{run.status, run.err};
    });
}

INSTANTIATE_TEST_SUITE_P(
    Writers, KelmWriteFault,
    ::testing::Values(
        Writer{"gen", {"gen", "sine", "--freq", "1000", "--amp", "16000", "-o", "OUT"}, "wave.csv"},
        Writer{"measure",
               {"measure", "--wave", "in/wave.csv", "--settings", "in/KELM.ini", "-o", "OUT"},
               "results.csv"},
        Writer{"bode", {"bode", "--results", "in/results.csv", "-o", "OUT"}, "bode.csv"},
        Writer{"export_sr", {"export", "in/results.csv", "--format", "sr", "-o", "OUT"}, "x.sr"},
        Writer{"export_wav", {"export", "in/results.csv", "--format", "wav", "-o", "OUT"}, "x.wav"},
        Writer{"export_csv", {"export", "in/results.csv", "--format", "csv", "-o", "OUT"}, "x.csv"},
        Writer{"export_csv_semicolon",
               {"export", "in/results.csv", "--format", "csv:semicolon", "-o", "OUT"},
               "x_semicolon.csv"}),
    [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelm::testing
