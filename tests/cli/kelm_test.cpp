// kelm end to end: the built program run as a script runs it, on the simulated card.

#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "exit_case.h"
#include "files/measurement_files.h"
#include "files/temp_folder.h"
#include "kelm_process.h"
#include "measure_folder.h"

namespace kelm {
namespace {

using testing::ExitCase;
using testing::KelmRun;
using testing::kSettings;
using testing::MeasureFolder;
using testing::RunExitCase;
using testing::RunKelm;
using testing::TempFolder;

// Lines split at CR LF, the line ends of every section file.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    // Each piece ends just before the next CR LF, and a last piece without one is kept as it is.
    // Bytes ending in CR LF give no empty last line, because the loop stops when at reaches the
    // size. For example, "a\r\nb" gives {"a","b"}, "a\r\n" gives {"a"}, and empty bytes give no
    // lines.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        // Skips both bytes of CR LF; a lone LF stays inside its line.
        at = end + 2;
    }
    return lines;
}

// Each exit status from a real cause, with the message it prints.
TEST(Kelm, ExitStatusesComeFromRealCauses) {
    // The cases pair 0 with success, 1 with file failures, 2 with refused arguments and 3 with a
    // missing card. Each in_err is a fragment searched for in standard error, except "", which
    // demands that standard error be empty.
    const ExitCase cases[] = {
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
         "ファイル書込エラー: 結果ファイルの書込に失敗しました。 missing/input.csv: No such file "
         "or directory"},
        {"gen into a folder", {"gen", "sine", "-o", "."}, {}, 1, ".: Is a directory"},
        {"gen to an empty name",
         {"gen", "sine", "-o", ""},
         {},
         1,
         "書込に失敗しました。 No such file or directory"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new empty folder for each case, so a case that writes input.csv cannot make a later
        // refusal look as if it wrote something.
        TempFolder folder;
        const KelmRun run = RunExitCase(c, folder.path());
        // "Success" is the text glibc gives for errno 0; it appearing would mean a message quoting
        // errno after a call that did not fail.
        EXPECT_EQ(run.err.find("Success"), std::string::npos) << run.err;
        // A refused or failed command leaves nothing behind.
        if (c.status != 0) {
            EXPECT_TRUE(folder.Names().empty());
        }
    }
}

TEST(Kelm, MeasureExitStatusesComeFromRealCauses) {
    const ExitCase cases[] = {
        {"a waveform file that is not there",
         {"measure", "--wave", "missing.csv"},
         {},
         1,
         "ファイル読込エラー: データファイルの読込に失敗しました。 missing.csv: No such file or "
         "directory"},
        {"a waveform file with a value out of range",
         {"measure", "--wave", "too_large.csv"},
         {},
         1,
         "データファイルの読込に失敗しました。 too_large.csv: line 4: \" 32768\": the value does "
         "not "
         "fit in -32768 to 32767"},
        {"a settings file that is not there",
         {"measure", "--wave", "wave.csv", "--settings", "none.ini"},
         {},
         1,
         "ファイル読込エラー: 設定ファイルの読込に失敗しました。 none.ini: No such file or "
         "directory"},
        {"a results file in a missing folder",
         {"measure", "--wave", "wave.csv", "-o", "missing/results.csv"},
         {},
         1,
         "ファイル書込エラー: 結果ファイルの書込に失敗しました。 missing/results.csv: No such "
         "file"},
        {"an unknown rate text",
         {"measure", "--wave", "wave.csv", "--rate", "7"},
         {},
         2,
         "設定エラー: サンプルレートを選択してください。 7: "},
        {"blocks without an end",
         {"measure", "--wave", "wave.csv", "--blocks", "3"},
         {},
         2,
         "--blocks 3"},
        {"channels that are none of a and b",
         {"measure", "--wave", "wave.csv", "--channels", "a,c"},
         {},
         2,
         "--channels a,c"},
        {"channels ending in a comma",
         {"measure", "--wave", "wave.csv", "--channels", "a,"},
         {},
         2,
         "--channels a,: give a, b, a,b or none"},
        {"no channels at all",
         {"measure", "--wave", "wave.csv", "--channels", ""},
         {},
         2,
         "--channels : give a, b, a,b or none"},
        {"no card",
         {"measure", "--wave", "wave.csv"},
         {"DOVPCC_SIM_CARD=absent"},
         3,
         "PCカードエラー: PCcardが見あたりません"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // MeasureFolder provides .kelm and wave.csv, and its env is passed to every run of the
        // case.
        MeasureFolder measure;
        testing::WriteBytes(measure.folder.File("too_large.csv"),
                            "[SampleRate]\r\n 49\r\n[Data]\r\n 32768\r\n");
        RunExitCase(c, measure.folder.path(), measure.env);
        // Three names whatever the outcome: no case may create a results file, not even the one
        // aimed at a missing folder.
        EXPECT_EQ(measure.folder.Names().size(), 3u);  // .kelm, wave.csv, too_large.csv
    }
}

// Options override the settings file's fields under the settings dialog's range rules; the rate
// comes from --rate, else from the waveform file; the settings file stays as it was.
TEST(Kelm, MeasureWritesTheResultsWithTheSettingsAndOverrides) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Indexes 2 to 11: the rate code, the loop count, the first and last memory block, and the
        // flags of channels A and B, each under its section name.
        std::vector<std::string> head;  // lines 3 to 12 of the results file
        const char* in_err;
    };
    // Traced from the cases: with no options the rate code 16 comes from wave.csv, and the
    // settings give loops 1, blocks 0 to 8 and both channels. --rate 1024 gives code 17,
    // --channels b gives flags 0 and 1, and none gives 0 and 0. Values above 127 become 127 and
    // values below 0 become 1, each with a warning, so -3:8.5 gives blocks 1 to 8.
    const Case cases[] = {
        {"the settings file, the waveform's rate",
         {},
         {"[SampleRate]", " 16", "[LoopCount]", " 1", "[MemoryBlock]", " 0", " 8", "[Channelin]",
          " 1", " 1"},
         ""},
        {"every option",
         {"--rate", "1024", "--loops", "2", "--blocks", "2:6", "--channels", "b"},
         {"[SampleRate]", " 17", "[LoopCount]", " 2", "[MemoryBlock]", " 2", " 6", "[Channelin]",
          " 0", " 1"},
         ""},
        {"the dialog's range rules",
         {"--loops", "200", "--blocks", "-3:8.5", "--channels", "none"},
         {"[SampleRate]", " 16", "[LoopCount]", " 127", "[MemoryBlock]", " 1", " 8", "[Channelin]",
          " 0", " 0"},
         "--loops 200 is taken as 127"},
        // Each rule's ends: 0 and 127 are kept without a word, one past them is not.
        {"the lowest values kept",
         {"--loops", "0", "--blocks", "0:0"},
         {"[SampleRate]", " 16", "[LoopCount]", " 0", "[MemoryBlock]", " 0", " 0", "[Channelin]",
          " 1", " 1"},
         ""},
        {"the highest values kept",
         {"--loops", "127", "--blocks", "127:127"},
         {"[SampleRate]", " 16", "[LoopCount]", " 127", "[MemoryBlock]", " 127", " 127",
          "[Channelin]", " 1", " 1"},
         ""},
        {"one past the highest",
         {"--loops", "128", "--blocks", "128:128"},
         {"[SampleRate]", " 16", "[LoopCount]", " 127", "[MemoryBlock]", " 127", " 127",
          "[Channelin]", " 1", " 1"},
         "--loops 128 is taken as 127 (0 to 127)\nkelm: --blocks start 128 is taken as 127 (0 to "
         "127)\nkelm: --blocks end 128 is taken as 127 (0 to 127)\n"},
        {"one past the lowest",
         {"--loops", "-1", "--blocks", "-1:-1"},
         {"[SampleRate]", " 16", "[LoopCount]", " 1", "[MemoryBlock]", " 1", " 1", "[Channelin]",
          " 1", " 1"},
         "--loops -1 is taken as 1 (0 to 127)\nkelm: --blocks start -1 is taken as 1 (0 to "
         "127)\nkelm: --blocks end -1 is taken as 1 (0 to 127)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasureFolder measure;
        // A case's options follow the three fixed arguments, so a case with none measures with the
        // settings file alone.
        std::vector<std::string> args{"measure", "--wave", "wave.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const KelmRun run = RunKelm(args, measure.folder.path(), measure.env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // in_err is a fragment, so a case naming one warning may print others too; "" demands a
        // silent run.
        if (*c.in_err == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
        }
        // Without -o the results go to default.csv.
        const std::vector<std::string> lines =
            CrLfLines(testing::ReadBytes(measure.folder.File("default.csv")));
        // 13 head lines plus one line per sample. The count is exact because a final CR LF adds no
        // empty line.
        ASSERT_EQ(lines.size(), 13u + 8192u);
        // Skips the first two lines and the [Data] line at index 12.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 12), c.head);
        // The output channel read back is the waveform, sample for sample.
        const std::vector<std::string> wave =
            CrLfLines(testing::ReadBytes(measure.folder.File("wave.csv")));
        // wave.csv has the same 13-line head, so line i of both files holds sample i - 13.
        ASSERT_EQ(wave.size(), lines.size());
        for (std::size_t i = 13; i < lines.size(); ++i)
            ASSERT_EQ(lines[i].substr(0, lines[i].find(',')), wave[i]) << "line " << i + 1;
        // Byte for byte the settings that MeasureFolder wrote, so overrides and range warnings
        // never write back to the file.
        EXPECT_EQ(testing::ReadBytes(measure.folder.File(".kelm/KELM.ini")), kSettings);
    }
}

// The lines of the simulated card's trace that equal line.
int CountLines(const std::string& path, const std::string& line) {
    // A trace that cannot be opened counts 0, the same as a trace without the line.
    int count = 0;
    std::ifstream in(path);
    for (std::string read; std::getline(in, read);) count += read == line ? 1 : 0;
    return count;
}

// Waits until the trace holds line, for at most 60 s.
bool WaitForTraceLine(const std::string& path, const std::string& line) {
    // 6000 tries with 10 ms of sleep each give the 60 s bound. The trace is reread whole each
    // time, since it grows while kelm runs.
    for (int tries = 0; tries < 6000; ++tries) {
        if (CountLines(path, line) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Port C (770) takes 8 + 32 for every write of the control register: GO and STOP, one each.
const std::string kControlWrite = "W 770 40";
// Port C takes 3 + 48 before each sample of an upload of channel A.
const std::string kUploadRead = "W 770 51";

TEST(Kelm, AnInterruptDuringTheRecordingStopsTheCardAndWritesNothing) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        MeasureFolder measure;
        TempFolder trace_folder;
        const std::string trace = trace_folder.File("card.trace");
        // A copy of the folder's env, so the trace entry belongs to this run only.
        std::vector<std::string> env = measure.env;
        env.push_back("DOVPCC_SIM_TRACE=" + trace);
        // 127 loops at 2.56 kHz: a recording of 406 s.
        testing::KelmProcess kelm(
            {"measure", "--wave", "wave.csv", "--rate", "2.56", "--loops", "127"},
            measure.folder.path(), env);
        // The first control write is GO, so the recording is under way when the signal is sent.
        // After 60 s without it, the test fails here instead of signalling a run that never
        // started.
        ASSERT_TRUE(WaitForTraceLine(trace, kControlWrite));
        ASSERT_EQ(kill(kelm.pid(), signal), 0);
        const KelmRun run = kelm.Wait();

        // Status 4 marks an interrupt, set apart from the 0 to 3 of the other tests.
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        // Exactly two control writes, GO before the signal and STOP after it, so kelm stopped the
        // card rather than leaving it recording.
        EXPECT_EQ(CountLines(trace, kControlWrite), 2) << "GO, then STOP";
        // No upload line, so no sample of channel A was read back after the interrupt.
        EXPECT_EQ(CountLines(trace, kUploadRead), 0) << "nothing uploaded";
        EXPECT_EQ(measure.folder.Names().size(), 2u);  // .kelm and wave.csv: no results file
    }
}

// The simulated card behind a slow bus: about 300 us per port access, so a transfer of 8192
// samples lasts ten seconds or more and a signal lands inside it.
std::vector<std::string> SlowCard(std::vector<std::string> env, const std::string& trace) {
    // The dynamic loader searches LD_LIBRARY_PATH first, so the library kelm loads is found in the
    // slow card's folder.
    env.push_back("LD_LIBRARY_PATH=" KELM_SLOW_CARD_DIR);
    env.push_back("DOVPCC_SLOW_US=300");
    // The env is taken by value, and the caller's copy is returned with three entries added.
    env.push_back("DOVPCC_SIM_TRACE=" + trace);
    return env;
}

TEST(Kelm, ASignalDuringATransferIsSeenBetweenBlocksOfSamplesAndWritesNothing) {
    // LOAD's download comes before GO, so an interrupt during it leaves no control write. SAVE's
    // upload follows the recording, by which time GO and STOP have both been written.
    const struct {
        const char* name;
        int signal;
        std::string in_transfer;  // the trace line to wait for: one sample of the transfer
        int commands;             // writes of the control register: GO and STOP, or none
    } cases[] = {
        // Port C takes 6 + 32 for each sample of LOAD's download.
        {"Ctrl-C during the download", SIGINT, "W 770 38", 0},
        {"a closed terminal during the download", SIGHUP, "W 770 38", 0},
        {"Ctrl-C during SAVE's upload", SIGINT, kUploadRead, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeasureFolder measure;
        TempFolder trace_folder;
        const std::string trace = trace_folder.File("card.trace");
        // The waveform's rate, 2048 kHz: a recording of 4 ms.
        testing::KelmProcess kelm({"measure", "--wave", "wave.csv", "-o", "default.csv"},
                                  measure.folder.path(), SlowCard(measure.env, trace));
        // Waits for one sample of the transfer, then signals while the slow bus still holds most
        // samples back.
        ASSERT_TRUE(WaitForTraceLine(trace, c.in_transfer));
        ASSERT_EQ(kill(kelm.pid(), c.signal), 0);
        const KelmRun run = kelm.Wait();

        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        // Fewer than 8192 sample lines means kelm left the transfer early instead of finishing it
        // before exiting.
        EXPECT_LT(CountLines(trace, c.in_transfer), 8192) << "the transfer ended early";
        EXPECT_EQ(CountLines(trace, kControlWrite), c.commands);
        EXPECT_EQ(measure.folder.Names().size(), 2u);  // .kelm and wave.csv: no results file
    }
}

TEST(Kelm, ACardPulledDuringTheUploadsEndsWithTheLibrarysWordAndNoFile) {
    MeasureFolder measure;
    std::vector<std::string> env = measure.env;
    env.push_back("LD_LIBRARY_PATH=" KELM_SLOW_CARD_DIR);
    // The slow library without a delay: only its count of port accesses matters here.
    env.push_back("DOVPCC_SLOW_US=0");
    // The control register's read, LOAD's download and GO make about 32900 accesses; the
    // uploads follow.
    env.push_back("DOVPCC_PULLED_AFTER=40000");
    const KelmRun run =
        RunKelm({"measure", "--wave", "wave.csv", "-o", "default.csv"}, measure.folder.path(), env);
    // A card lost during the uploads is a card error, status 3, and standard error holds both the
    // card error message and the library's own words.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("PCカードエラー: PCカードとの通信に失敗しました。"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the card was removed"), std::string::npos) << run.err;
    EXPECT_EQ(measure.folder.Names().size(), 2u);  // .kelm and wave.csv: no results file
}

TEST(Kelm, HelpDescribesEveryCommandAndOption) {
    TempFolder folder;
    const KelmRun top = RunKelm({"--help"}, folder.path());
    // A plain substring search, so each name only needs to appear somewhere in the top-level help.
    for (const char* command : {"info", "gen", "measure", "bode", "export", "analyze"})
        EXPECT_NE(top.out.find(command), std::string::npos) << command;
    const KelmRun gen = RunKelm({"gen", "--help"}, folder.path());
    EXPECT_EQ(gen.status, 0);
    // 10.24 is the rate text the gen test below uses.
    for (const char* option : {"WAVE", "--freq", "--rate", "--amp", "--output", "10.24"})
        EXPECT_NE(gen.out.find(option), std::string::npos) << option;
    // As the synthesis gives it: the phase of sample i is 2 pi (f + 1 + i) i / fs.
    EXPECT_NE(gen.out.find("rises 2 Hz per sample"), std::string::npos) << gen.out;
}

TEST(Kelm, InfoNamesTheLibraryAndThePortsInTextAndJson) {
    TempFolder folder;
    const KelmRun text = RunKelm({"info"}, folder.path());
    ASSERT_EQ(text.status, 0) << text.err;
    // Ports are printed in decimal with the hexadecimal in brackets.
    EXPECT_NE(text.out.find("base: 768 (0x300)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("second: 784 (0x310)"), std::string::npos) << text.out;

    const KelmRun json_run = RunKelm({"info", "--json"}, folder.path());
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    const nlohmann::json json = nlohmann::json::parse(json_run.out);
    // With DOVPCC_SIM_CARD=absent the JSON is still printed on standard output, with card false,
    // even though the status is 3.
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
    // One folder for all three waves: each run writes the default input.csv over the last one.
    TempFolder folder;
    struct Case {
        const char* wave;
        std::vector<std::pair<int, const char*>> samples;  // index, data line
    };
    // At 10240 / 100 = 102.4 samples per period, sample 1 of sine is 20000 sin(2π·100/10240) =
    // 1226, and the sign turns between samples 51 and 52. Square follows that sign, and turns back
    // between 102 and 103. Sweep sample 1 is 20000 sin(2π·102/10240) = 1251.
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
        // The title keeps its trailing space.
        EXPECT_EQ(lines[0], "Kelm Output file ");
        // rfind from position 0 checks only a prefix: the line starts with "Created:".
        EXPECT_EQ(lines[1].rfind("Created:", 0), 0u);
        const std::vector<std::string> head(lines.begin() + 2, lines.begin() + 13);
        // Rate code 49 for 10.24 kHz, and zeros for loops, blocks and both channels.
        EXPECT_EQ(head, (std::vector<std::string>{"[SampleRate]", " 49", "[LoopCount]", " 0",
                                                  "[MemoryBlock]", " 0", " 0", "[Channelin]", " 0",
                                                  " 0", "[Data]"}));
        for (const auto& [index, line] : c.samples)
            EXPECT_EQ(lines[13 + static_cast<std::size_t>(index)], line) << "sample " << index;
    }
}

// A results file of kelm measure: an 80 Hz square at 10.24 kHz (a whole number of periods in
// 8192 samples, so its odd harmonics fall on bins), two loops of the whole memory.
void MeasureSquare(const MeasureFolder& measure) {
    // 10240 / 80 = 128 samples per period, so 8192 samples hold exactly 64 periods.
    const KelmRun gen =
        RunKelm({"gen", "square", "--freq", "80", "--rate", "10.24", "-o", "square.csv"},
                measure.folder.path(), measure.env);
    ASSERT_EQ(gen.status, 0) << gen.err;
    // Two loops over blocks 0 to 8, the whole memory; the steady-state refusal test edits exactly
    // this head.
    const KelmRun run = RunKelm(
        {"measure", "--wave", "square.csv", "--loops", "2", "--blocks", "0:8", "-o", "results.csv"},
        measure.folder.path(), measure.env);
    // A failed ASSERT here returns only from this function, and the calling test goes on running.
    ASSERT_EQ(run.status, 0) << run.err;
}

// The simulated card's channel B is a first-order low-pass with its corner at 1 kHz: the
// summary, parsed back, finds it, measured and from a results file alike.
TEST(Kelm, BodeFindsTheSimulatedCardsCornerInItsJsonSummary) {
    MeasureFolder measure;
    MeasureSquare(measure);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double corner_tolerance_hz;
    };
    const Case cases[] = {
        {"measured, single mode", {"bode", "--json"}, 10},
        {"a results file", {"bode", "--results", "results.csv", "--rate", "10.24", "--json"}, 50},
        {"a results file at the rate of its code",
         {"bode", "--results", "results.csv", "--json"},
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KelmRun run = RunKelm(c.args, measure.folder.path(), measure.env);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json json = nlohmann::json::parse(run.out);
        EXPECT_NEAR(json["corner_hz"].get<double>(), 1000, c.corner_tolerance_hz);
        // A first-order low-pass passes DC at 0 dB; the -3 dB point lies near the corner, hence
        // above 900 Hz.
        EXPECT_NEAR(json["dc_gain_db"].get<double>(), 0, 0.5);
        EXPECT_GT(json["minus3db_hz"].get<double>(), 900);
        EXPECT_GE(json["points"].get<int>(), 10);
        EXPECT_GE(json["flagged"].get<int>(), 0);
        EXPECT_LE(json["flagged"].get<int>(), json["points"].get<int>());
    }
}

// A recording of one loop, or of part of the memory, is no steady state: its corner is off by a
// few percent, so it is analysed only when asked for.
TEST(Kelm, BodeRefusesAResultsFileNotInSteadyStateUnlessToldOtherwise) {
    MeasureFolder measure;
    MeasureSquare(measure);
    const std::string good = testing::ReadBytes(measure.folder.File("results.csv"));
    // Copies the good file, replaces the first occurrence of from and writes the copy under name.
    // A failed ASSERT_NE returns only from the lambda.
    const auto with_head = [&](const std::string& name, const std::string& from,
                               const std::string& to) {
        std::string bytes = good;
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
        testing::WriteBytes(measure.folder.File(name), bytes);
    };
    // Only the head changes and the samples stay those of a steady recording, so the refusal can
    // rest only on the head.
    with_head("one_loop.csv", "[LoopCount]\r\n 2\r\n", "[LoopCount]\r\n 1\r\n");
    with_head("blocks_0_to_7.csv", "[MemoryBlock]\r\n 0\r\n 8\r\n",
              "[MemoryBlock]\r\n 0\r\n 7\r\n");
    // Both recordings end with 1, a file-read error; --transient-ok without --results is a refused
    // argument and ends with 2.
    const ExitCase refused[] = {
        {"one loop",
         {"bode", "--results", "one_loop.csv"},
         {},
         1,
         "ファイル読込エラー: "
         "結果ファイルはループ回数1で記録されています。定常状態の記録ではないため、"
         "周波数応答が数%ずれます。 one_loop.csv: recorded with LoopCount 1, one pass that is not "
         "in "
         "steady state; --transient-ok analyses it anyway"},
        {"blocks 0 to 7",
         {"bode", "--results", "blocks_0_to_7.csv", "--json"},
         {},
         1,
         "ファイル読込エラー: 結果ファイルはメモリの一部（ブロック0〜7）だけに記録されています。"
         "定常状態の記録ではないため、周波数応答が数%ずれます。 blocks_0_to_7.csv: recorded in "
         "memory blocks 0 to 7, not the whole memory (0 to 8); --transient-ok analyses it "
         "anyway"},
        {"--transient-ok without --results", {"bode", "--transient-ok"}, {}, 2, "--transient-ok"},
    };
    for (const ExitCase& c : refused) {
        SCOPED_TRACE(c.name);
        // A refusal prints nothing on standard output, not even with --json.
        EXPECT_EQ(RunExitCase(c, measure.folder.path(), measure.env).out, "");
    }
    // The same two files are accepted with --transient-ok and give at least one point.
    for (const char* name : {"one_loop.csv", "blocks_0_to_7.csv"}) {
        SCOPED_TRACE(name);
        const KelmRun run = RunKelm({"bode", "--results", name, "--transient-ok", "--json"},
                                    measure.folder.path(), measure.env);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_GT(nlohmann::json::parse(run.out)["points"].get<int>(), 0);
    }
}

TEST(Kelm, BodeWritesItsCsvToStandardOutputOrTheFile) {
    MeasureFolder measure;
    // Without -o the CSV goes to standard output, starting with its header line.
    const KelmRun out = RunKelm({"bode", "--points", "12"}, measure.folder.path(), measure.env);
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out.rfind("frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,"
                            "snr_db,flagged",
                            0),
              0u)
        << out.out;
    const KelmRun file =
        RunKelm({"bode", "--points", "12", "-o", "bode.csv"}, measure.folder.path(), measure.env);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    // The same measurement twice gives the same curve.
    EXPECT_EQ(testing::ReadBytes(measure.folder.File("bode.csv")), out.out);
    // 12 points plus the header make 13 LF-ended lines.
    std::size_t lines = 0;
    for (const char ch : out.out) lines += ch == '\n';
    EXPECT_EQ(lines, 13u);
}

TEST(Kelm, BodeExitStatusesComeFromRealCauses) {
    // Without --rate, bode here runs at 10.24 kHz: rate / 8192 = 1.25 Hz is the lowest --from, and
    // half the rate, 5120 Hz, is refused as --to. At --rate 2048 the lowest tone is 2048000 / 8192
    // = 250 Hz, so the default 20 Hz is raised rather than refused, and -o /dev/null keeps the
    // folder's count unchanged.
    const ExitCase cases[] = {
        {"bode at an unknown rate text",
         {"bode", "--rate", "7"},
         {},
         2,
         "入力エラー: サンプリングレートを正しく入力してください。 7"},
        {"bode over an upside-down range",
         {"bode", "--from", "3000", "--to", "100"},
         {},
         2,
         "入力エラー: 周波数範囲を正しく入力してください"},
        {"bode from 0 Hz",
         {"bode", "--from", "0"},
         {},
         2,
         "入力エラー: "
         "周波数範囲を正しく入力してください(下限≦上限、上限はサンプリングレートの半分未"
         "満)。 --from 0: the lowest frequency is at least rate / 8192, 1.25 Hz"},
        {"bode from below 0 Hz", {"bode", "--from", "-5"}, {}, 2, "--from -5: the lowest"},
        {"bode from 1e-300 Hz", {"bode", "--from", "1e-300"}, {}, 2, "--from 1e-300: the lowest"},
        {"bode to half the rate",
         {"bode", "--to", "5120"},
         {},
         2,
         "--to 5120: the highest frequency lies below half the rate, 5120 Hz"},
        {"bode to above half the rate", {"bode", "--to", "9000"}, {}, 2, "--to 9000: the highest"},
        {"bode at 2048 kHz from the default 20 Hz, raised to the lowest tone",
         {"bode", "--rate", "2048", "--to", "100000", "--points", "5", "-o", "/dev/null"},
         {},
         0,
         ""},
        {"bode of a results file whose rate code is no rate",
         {"bode", "--results", "no_rate.csv"},
         {},
         1,
         "ファイル読込エラー: ファイルのサンプルレートのコードがレート表にありません。 "
         "no_rate.csv: "
         "code 7; --rate gives the rate instead"},
        {"bode of a results file without a stimulus in channel A",
         {"bode", "--results", "silent.csv", "--rate", "10.24"},
         {},
         1,
         "ファイル読込エラー: 結果ファイルのチャンネルAに刺激信号がありません。 silent.csv"},
        {"bode of a results file that is not there",
         {"bode", "--results", "missing.csv", "--rate", "10.24"},
         {},
         1,
         "ファイル読込エラー: データファイルの読込に失敗しました。 missing.csv: No such file"},
        {"bode of a results file whose lines end in LF alone",
         {"bode", "--results", "lf_only.csv"},
         {},
         1,
         "ファイル読込エラー: データファイルの読込に失敗しました。 lf_only.csv: line 1: the lines "
         "end in LF alone; a section file's lines end in CR LF"},
        {"bode of a results file with a data line over 4096 bytes",
         {"bode", "--results", "long_line.csv"},
         {},
         1,
         "ファイル読込エラー: データファイルの読込に失敗しました。 long_line.csv: line 14: the "
         "line "
         "is longer than 4096 bytes"},
        {"bode without a card",
         {"bode"},
         {"DOVPCC_SIM_CARD=absent"},
         3,
         "PCカードエラー: PCcardが見あたりません"},
    };
    MeasureFolder measure;
    MeasureSquare(measure);
    // lf_only is the good file with every CR removed; long_line keeps its CR LF line ends.
    std::string lf_only, long_line = testing::ReadBytes(measure.folder.File("results.csv"));
    for (const char c : long_line)
        if (c != '\r') lf_only += c;
    testing::WriteBytes(measure.folder.File("lf_only.csv"), lf_only);
    long_line.insert(long_line.find("[Data]\r\n") + 8, std::string(5000, ' '));
    testing::WriteBytes(measure.folder.File("long_line.csv"), long_line);
    const Clock clock = [] { return CreationTime{2025, 1, 2, 3, 4, 5}; };
    // Default-constructed with {}, so channel A holds no stimulus, which is what silent.csv is
    // refused for.
    const MeasuredWave silent{};
    // The expected message shows code 7 is not in the rate table. 0x31 is 49, the 10.24 kHz code,
    // so silent.csv passes the rate check and fails on its data alone.
    ASSERT_TRUE(
        WriteResultsFile(measure.folder.File("no_rate.csv"), {7, 2, 0, 8, 1, 1}, silent, clock)
            .ok());
    ASSERT_TRUE(
        WriteResultsFile(measure.folder.File("silent.csv"), {0x31, 2, 0, 8, 1, 1}, silent, clock)
            .ok());
    // Counted after every prepared file is written, so each case must leave the folder exactly as
    // it found it.
    const std::size_t files = measure.folder.Names().size();
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KelmRun run = RunExitCase(c, measure.folder.path(), measure.env);
        // Every case, the no-card one included, prints only on standard error.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(measure.folder.Names().size(), files) << "nothing written";
    }
}

// Ctrl-C during a stepped sweep: the card stops at once, nothing is written, exit status 4.
TEST(Kelm, AnInterruptDuringASteppedSweepStopsTheCardAndWritesNothing) {
    MeasureFolder measure;
    TempFolder trace_folder;
    const std::string trace = trace_folder.File("card.trace");
    std::vector<std::string> env = measure.env;
    env.push_back("DOVPCC_SIM_TRACE=" + trace);
    // 6.4 s per point at 2.56 kHz with 2 loops: 40 points would take over 4 minutes.
    testing::KelmProcess kelm({"bode", "--mode", "stepped", "--rate", "2.56", "--from", "20",
                               "--to", "1000", "--points", "40", "-o", "bode.csv"},
                              measure.folder.path(), env);
    // The first GO, that of the first point; the signal lands inside its 6.4 s recording.
    ASSERT_TRUE(WaitForTraceLine(trace, kControlWrite));
    ASSERT_EQ(kill(kelm.pid(), SIGINT), 0);
    const KelmRun run = kelm.Wait();

    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    // Two control writes, the first point's GO and its STOP, so no later point started.
    EXPECT_EQ(CountLines(trace, kControlWrite), 2) << "GO, then STOP";
    // bode.csv must not exist at all, not merely be empty.
    EXPECT_FALSE(std::filesystem::exists(measure.folder.File("bode.csv")));
    EXPECT_EQ(measure.folder.Names().size(), 2u);  // .kelm and wave.csv
}

// A long recording shows its progress on standard error when that is a terminal, and the line is
// wiped at the end; without a terminal nothing is drawn (the other tests see an empty stderr).
TEST(Kelm, ProgressIsDrawnOnlyOnATerminal) {
    MeasureFolder measure;
    int terminal = -1, side = -1;
    // kelm gets side as its standard error, and the test reads whatever is drawn through terminal.
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    // 2 loops at 5.12 kHz: 3.2 s of recording.
    testing::KelmProcess kelm({"measure", "--wave", "wave.csv", "--rate", "5.12", "--loops", "2"},
                              measure.folder.path(), measure.env, side);
    // Once the test's copy is closed, reading terminal ends after kelm exits. On Linux that read
    // fails with EIO rather than returning 0, and either way ends the loop.
    close(side);
    std::string drawn;
    char buffer[256];
    // Reads before Wait while kelm runs, so a full terminal buffer never blocks kelm's writes.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) drawn.append(buffer, got);
    close(terminal);
    const KelmRun run = kelm.Wait();
    ASSERT_EQ(run.status, 0) << drawn;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(drawn.find("\rkelm: measuring, 0.0 s of 3.2 s"), std::string::npos) << drawn;
    // find and rfind differ only when the text occurs at least twice, that is, when the line was
    // drawn again.
    EXPECT_NE(drawn.find("s of 3.2 s"), drawn.rfind("s of 3.2 s")) << "redrawn in place: " << drawn;
    // CR, then ESC [ K, which erases to the end of the line.
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\x1b[K") << "wiped at the end: " << drawn;
}

// kelm runs where no window system is: nothing of Qt is loaded with it.
TEST(Kelm, LinksNothingOfQt) {
    // ldd lists the shared libraries the program resolves, and a nonzero pclose status fails the
    // test before the search.
    FILE* pipe = popen("ldd " KELM_PROGRAM, "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) libraries += buffer;
    ASSERT_EQ(pclose(pipe), 0) << libraries;
    // libc must appear, so an empty or failed listing cannot pass the Qt check.
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    // Case-sensitive: any "Qt" anywhere in the listing fails.
    EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
}

}  // namespace
}  // namespace kelm
