// kelm end to end: the built program run as a script runs it, on the simulated card.

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/temp_folder.h"
#include "kelm_process.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

// Lines split at CR LF, the line ends of every section file.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Each exit status from a real cause, with the message it prints.
TEST(Kelm, ExitStatusesComeFromRealCauses) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* in_err;  // a text standard error must hold ("" for nothing at all)
    };
    const Case cases[] = {
        {"no command", {}, {}, 2, "A subcommand is required"},
        {"unknown command", {"play"}, {}, 2, "play"},
        {"unknown option", {"info", "--colour"}, {}, 2, "--colour"},
        {"unknown wave", {"gen", "noise"}, {}, 2, "noise"},
        {"help", {"--help"}, {}, 0, ""},
        {"info on a card", {"info"}, {}, 0, ""},
        {"info without a card",
         {"info"},
         {"DOVPCC_SIM_CARD=absent"},
         3,
         "PCカードエラー: PCcardが見あたりません"},
        {"gen with an unknown rate text",
         {"gen", "sine", "--rate", "10.25"},
         {},
         2,
         "入力エラー: サンプリングレートを正しく入力してください。 10.25"},
        {"gen with an amplitude out of range",
         {"gen", "sine", "--amp", "40000"},
         {},
         2,
         "入力エラー: 波高値は-32767から32767の範囲で入力してください。 40000"},
        {"gen into a missing folder",
         {"gen", "sine", "-o", "missing/input.csv"},
         {},
         1,
         "ファイル書込エラー: 結果ファイルの書込に失敗しました。 missing/input.csv: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const KelmRun run = RunKelm(c.args, folder.path(), c.env);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.in_err == '\0')
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
        // A refused or failed command leaves nothing behind.
        if (c.status != 0) {
            EXPECT_TRUE(folder.Names().empty());
        }
    }
}

TEST(Kelm, HelpDescribesEveryCommandAndOption) {
    TempFolder folder;
    const KelmRun top = RunKelm({"--help"}, folder.path());
    for (const char* command : {"info", "gen"})
        EXPECT_NE(top.out.find(command), std::string::npos) << command;
    const KelmRun gen = RunKelm({"gen", "--help"}, folder.path());
    EXPECT_EQ(gen.status, 0);
    for (const char* option : {"WAVE", "--freq", "--rate", "--amp", "--output", "10.24"})
        EXPECT_NE(gen.out.find(option), std::string::npos) << option;
}

TEST(Kelm, InfoNamesTheLibraryAndThePortsInTextAndJson) {
    TempFolder folder;
    const KelmRun text = RunKelm({"info"}, folder.path());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("base: 768 (0x300)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("second: 784 (0x310)"), std::string::npos) << text.out;

    const KelmRun json_run = RunKelm({"info", "--json"}, folder.path());
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    const nlohmann::json json = nlohmann::json::parse(json_run.out);
    EXPECT_EQ(json["card"], true);
    EXPECT_EQ(json["base"], 768);
    EXPECT_EQ(json["second"], 784);
    EXPECT_NE(json["library"].get<std::string>().find("libDOVPCC.so"), std::string::npos);

    const KelmRun absent = RunKelm({"info", "--json"}, folder.path(), {"DOVPCC_SIM_CARD=absent"});
    EXPECT_EQ(absent.status, 3);
    EXPECT_EQ(nlohmann::json::parse(absent.out)["card"], false);
}

// The samples of the maker's own worked example: 100 Hz at 10.24 kHz, amplitude 20000.
TEST(Kelm, GenWritesTheMakersWaveformFile) {
    TempFolder folder;
    struct Case {
        const char* wave;
        std::vector<std::pair<int, const char*>> samples;  // index, data line
    };
    const Case cases[] = {
        {"sine",
         {{0, " 0"},
          {1, " 1226"},
          {2, " 2448"},
          {3, " 3661"},
          {25, " 19986"},
          {51, " 245"},
          {52, "-981"}}},
        {"square",
         {{0, " 20000"}, {51, " 20000"}, {52, "-20000"}, {102, "-20000"}, {103, " 20000"}}},
        {"sweep", {{0, " 0"}, {1, " 1251"}, {2, " 2521"}, {3, " 3805"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wave);
        const KelmRun run = RunKelm(
            {"gen", c.wave, "--freq", "100", "--rate", "10.24", "--amp", "20000"}, folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        const std::vector<std::string> lines =
            CrLfLines(testing::ReadBytes(folder.File("input.csv")));
        ASSERT_EQ(lines.size(), 13u + 8192u);
        EXPECT_EQ(lines[0], "Kelm Output file ");
        EXPECT_EQ(lines[1].rfind("Created:", 0), 0u);
        const std::vector<std::string> head(lines.begin() + 2, lines.begin() + 13);
        EXPECT_EQ(head, (std::vector<std::string>{"[SampleRate]", " 49", "[LoopCount]", " 0",
                                                  "[MemoryBlock]", " 0", " 0", "[Channelin]", " 0",
                                                  " 0", "[Data]"}));
        for (const auto& [index, line] : c.samples)
            EXPECT_EQ(lines[13 + static_cast<std::size_t>(index)], line) << "sample " << index;
    }
}

// kelm runs where no window system is: nothing of Qt is loaded with it.
TEST(Kelm, LinksNothingOfQt) {
    FILE* pipe = popen("ldd " KELM_PROGRAM, "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) libraries += buffer;
    ASSERT_EQ(pclose(pipe), 0) << libraries;
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
}

}  // namespace
}  // namespace kelm
