// kelm's standard output: a command whose output is lost (a full disk, a closed descriptor) does
// not end with status 0; "-o -" and targets that cannot be replaced (devices, FIFOs, a link
// another user put in /tmp).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/temp_folder.h"
#include "kelm_process.h"
#include "measure_folder.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::MeasureFolder;
using testing::RunKelm;
using testing::RunShell;
using testing::TempFolder;

TEST(KelmOutput, LostStandardOutputIsAFileErrorWithItsReason) {
    const struct {
        const char* command;  // with $KELM, standard error to err.txt
        int status;
        const char* in_err;
    } cases[] = {
        {"\"$KELM\" info > /dev/full", 1,
         "kelm: standard output could not be written: No space left on device"},
        {"\"$KELM\" info --json >&-", 1,
         "kelm: standard output could not be written: Bad file descriptor"},
        {"\"$KELM\" --help > /dev/full", 1,
         "kelm: standard output could not be written: No space left on device"},
        {"\"$KELM\" gen sine --help >&-", 1,
         "kelm: standard output could not be written: Bad file descriptor"},
        {"\"$KELM\" gen sine -o - > /dev/full", 1, " -: No space left on device"},
        {"\"$KELM\" gen sine -o - >&-", 1, " -: Bad file descriptor"},
        {"\"$KELM\" bode --points 5 > /dev/full", 1,
         "kelm: standard output could not be written: No space left on device"},
        // A command that failed already keeps its own status.
        {"\"$KELM\" info --json > /dev/full", 3, "standard output could not be written"},
        {"\"$KELM\" info > /dev/null", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TempFolder folder;
        const bool no_card = std::string(c.command).find("--json > /dev/full") != std::string::npos;
        const std::string env = no_card ? "DOVPCC_SIM_CARD=absent " : "";
        const KelmRun run =
            RunShell(folder.path(), env + c.command + " 2> err.txt; echo $?; cat err.txt");
        const std::size_t end = run.out.find('\n');
        ASSERT_NE(end, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(0, end), std::to_string(c.status)) << run.out;
        const std::string err = run.out.substr(end + 1);
        if (*c.in_err == '\0')
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.in_err), std::string::npos) << err;
    }
}

// Data can go where a file cannot be replaced: "-" and /dev/stdout are standard output (a file it
// is redirected to keeps what came before), a device takes the bytes, and nothing named "-" is
// made.
TEST(Kelm, DataGoToStandardOutputDevicesAndFifos) {
    MeasureFolder measure;
    const std::string& folder = measure.folder.path();
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* starts_with;
    } cases[] = {
        {"gen", {"gen", "sine", "-o", "-"}, "Kelm Output file \r\n"},
        {"measure", {"measure", "--wave", "wave.csv", "-o", "-"}, "Kelm Output file \r\n"},
        {"bode", {"bode", "--points", "5", "-o", "-"}, "frequency_hz,gain_db"},
        {"export", {"export", "wave_results.csv", "--format", "csv", "-o", "-"}, "time_s,output"},
        {"gen to /dev/stdout", {"gen", "sine", "-o", "/dev/stdout"}, "Kelm Output file \r\n"},
    };
    const KelmRun results =
        RunKelm({"measure", "--wave", "wave.csv", "-o", "wave_results.csv"}, folder, measure.env);
    ASSERT_EQ(results.status, 0) << results.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KelmRun run = RunKelm(c.args, folder, measure.env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(c.starts_with, 0), 0u) << run.out.substr(0, 200);
        EXPECT_FALSE(std::filesystem::exists(measure.folder.File("-")));
    }

    // Standard output redirected to a file that already holds a line: the line stays.
    const KelmRun appended =
        RunShell(folder,
                 "{ echo header; \"$KELM\" gen sine -o /dev/stdout; } > out.txt; "
                 "st=$?; head -c 26 out.txt; exit $st");
    EXPECT_EQ(appended.status, 0);
    EXPECT_EQ(appended.out, "header\nKelm Output file \r\n");
    ASSERT_EQ(RunKelm({"gen", "sine", "-o", "ref.csv"}, folder, measure.env).status, 0);
    const std::size_t wave_size = testing::ReadBytes(measure.folder.File("ref.csv")).size();
    EXPECT_EQ(testing::ReadBytes(measure.folder.File("out.txt")).size(), 7 + wave_size);

    // A device and a FIFO that a program reads.
    const KelmRun device = RunShell(folder, "\"$KELM\" gen sine -o /dev/null 2>&1");
    EXPECT_EQ(device.status, 0) << device.out;
    EXPECT_EQ(device.out, "");
    const KelmRun fifo =
        RunShell(folder, "mkfifo pipe && { wc -c < pipe & } && \"$KELM\" gen sine -o pipe && wait");
    EXPECT_EQ(fifo.status, 0);
    EXPECT_EQ(std::stoul(fifo.out), wave_size);
}

// Root writing through a link that another user put in a sticky world-writable folder: refused
// as the system refuses to follow it, and the file it aims at is untouched.
TEST(Kelm, AnotherUsersLinkInAStickySharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs chown";
    MeasureFolder measure;
    const std::string precious = measure.folder.File("precious");
    testing::WriteBytes(precious, "keep\n");
    const std::string shared = measure.folder.File("shared");
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(symlink(precious.c_str(), (shared + "/bode.csv").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/bode.csv").c_str(), 4002, 4002), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"bode", "--points", "5", "-o", "shared/bode.csv"},
          std::vector<std::string>{"gen", "sine", "-o", "shared/bode.csv"}}) {
        SCOPED_TRACE(args[0]);
        const KelmRun run = RunKelm(args, measure.folder.path(), measure.env);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(
            run.err.find("shared/bode.csv: a symbolic link in a sticky world-writable folder"),
            std::string::npos)
            << run.err;
        EXPECT_EQ(testing::ReadBytes(precious), "keep\n");
    }
}

}  // namespace
}  // namespace kelm
