// kelm's standard output: a command whose output is lost (a full disk, a closed descriptor) does
// not end with status 0.

#include <gtest/gtest.h>

#include <string>

#include "files/temp_folder.h"
#include "kelm_process.h"

namespace kelm {
namespace {

using testing::KelmRun;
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

}  // namespace
}  // namespace kelm
