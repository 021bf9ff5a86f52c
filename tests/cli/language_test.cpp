// kelm's language: every message on standard error and every --help in English when the
// environment asks for English, and today's Japanese bytes under the C locale or none at all.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "measure_folder.h"
#include "support/japanese_text.h"

namespace kelm {
namespace {

using testing::HasJapanese;
using testing::KelmProcess;
using testing::KelmRun;
using testing::MeasureFolder;
using testing::RunKelm;

// The one entry that asks for English; it is passed as the language list, and the server test uses
// its front() as its single language entry.
const std::vector<std::string> kEnglish{"LANG=en_US.UTF-8"};

// One failing invocation: name labels the SCOPED_TRACE, args go to kelm as they stand, and env
// holds extras such as the simulated card's absence.
struct LanguageCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;  // added to the folder's own and the language's
};

// A failure of each kind kelm reports: the table's messages (MessageId), the notes of its own
// and the parser's refusals.
const LanguageCase kFailures[] = {
    {"parser: no command", {}, {}},
    {"parser: unknown option", {"info", "--colour"}, {}},
    {"parser: option needs another", {"bode", "--transient-ok"}, {}},
    {"no card", {"info"}, {"DOVPCC_SIM_CARD=absent"}},
    {"no card to measure with", {"measure", "--wave", "wave.csv"}, {"DOVPCC_SIM_CARD=absent"}},
    {"unknown rate text", {"gen", "sine", "--rate", "10.25"}, {}},
    {"amplitude out of range", {"gen", "sine", "--amp", "40000"}, {}},
    {"waveform into a missing folder", {"gen", "sine", "-o", "missing/input.csv"}, {}},
    {"waveform file missing", {"measure", "--wave", "missing.csv"}, {}},
    {"settings file missing", {"measure", "--wave", "wave.csv", "--settings", "none.ini"}, {}},
    {"measure at an unknown rate", {"measure", "--wave", "wave.csv", "--rate", "7"}, {}},
    {"blocks without an end", {"measure", "--wave", "wave.csv", "--blocks", "3"}, {}},
    {"results into a missing folder", {"measure", "--wave", "wave.csv", "-o", "missing/r.csv"}, {}},
    {"bode over an upside-down range", {"bode", "--from", "3000", "--to", "100"}, {}},
    {"bode with one loop", {"bode", "--loops", "1"}, {}},
    {"bode with too many points", {"bode", "--from", "100", "--to", "102", "--points", "50"}, {}},
    {"bode against a bad resistor", {"bode", "--impedance", "--r-ref", "-5"}, {}},
    {"bode against a missing mask", {"bode", "--points", "5", "--mask", "none.csv"}, {}},
    {"bode CSV into a missing folder", {"bode", "--points", "5", "-o", "missing/b.csv"}, {}},
    {"bode of a missing results file", {"bode", "--results", "missing.csv"}, {}},
    {"bode of one loop", {"bode", "--results", "one_loop.csv"}, {}},
    {"bode of part of the memory", {"bode", "--results", "blocks_0_to_7.csv"}, {}},
    {"analyze a missing file", {"analyze", "missing.csv"}, {}},
    {"analyze a waveform file", {"analyze", "wave.csv"}, {}},
    {"export a missing file", {"export", "missing.csv", "--format", "csv"}, {}},
    {"export a waveform file", {"export", "wave.csv", "--format", "wav"}, {}},
    {"export onto itself", {"export", "one_loop.csv", "--format", "csv", "-o", "one_loop.csv"}, {}},
    {"serve on a port out of range", {"serve", "--port", "70000"}, {}},
    {"calibrate without an action", {"calibrate"}, {}},
};

// The folder every case runs in: a waveform, and two results files not in steady state.
struct LanguageFolder : MeasureFolder {
    // Adds two results files to the base folder's wave.csv for the bode cases "bode of one loop"
    // and "bode of part of the memory". EXPECT_EQ is used because a fatal assertion cannot return
    // out of a constructor; a failed run is reported and the dependent cases then fail on their
    // own.
    LanguageFolder() {
        for (const auto& [name, args] :
             {std::pair<const char*, std::vector<std::string>>{"one_loop.csv", {}},
              {"blocks_0_to_7.csv", {"--loops", "2", "--blocks", "0:7"}}}) {
            // The output name comes before the per-file extras, so one_loop.csv is measured with
            // the folder's settings alone.
            std::vector<std::string> measure{"measure", "--wave", "wave.csv", "-o", name};
            measure.insert(measure.end(), args.begin(), args.end());
            // env is the base folder's HOME entry, so both runs see the same .kelm/KELM.ini (1
            // loop, blocks 0 to 8).
            const KelmRun run = RunKelm(measure, folder.path(), env);
            EXPECT_EQ(run.status, 0) << run.err;
        }
    }
    // Order is the folder's HOME, then the case's own entries, then the language. For example, "no
    // card" under English gives {"HOME=…", "DOVPCC_SIM_CARD=absent", "LANG=en_US.UTF-8"}. An empty
    // language list adds nothing, which is the "unset" run.
    std::vector<std::string> Env(const LanguageCase& c,
                                 const std::vector<std::string>& language) const {
        std::vector<std::string> all = env;
        all.insert(all.end(), c.env.begin(), c.env.end());
        all.insert(all.end(), language.begin(), language.end());
        return all;
    }
    // Runs the case to completion in the folder and returns its status, standard output and
    // standard error.
    KelmRun Run(const LanguageCase& c, const std::vector<std::string>& language) const {
        return RunKelm(c.args, folder.path(), Env(c, language));
    }
};

TEST(KelmLanguage, EveryFailureIsReportedInEnglishWhenEnglishIsAskedFor) {
    const LanguageFolder folder;
    // Counts the cases whose unset-language message contains Japanese; English runs must never
    // contain any.
    int translated = 0;
    for (const LanguageCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        // Both at once: each waits mostly for its own start.
        KelmProcess english_run(c.args, folder.folder.path(), folder.Env(c, kEnglish));
        // Both processes are started before either is waited on, so their start-up times overlap.
        KelmProcess unset_run(c.args, folder.folder.path(), folder.Env(c, {}));
        const KelmRun english = english_run.Wait();
        const KelmRun unset = unset_run.Wait();
        EXPECT_NE(english.status, 0);
        // The language must change only the text, never the exit status.
        EXPECT_EQ(english.status, unset.status);
        EXPECT_NE(english.err, "");
        EXPECT_FALSE(HasJapanese(english.err)) << english.err;
        // The floor of 20 out of the 29 cases allows for refusals, such as the parser's, that have
        // no Japanese form.
        if (HasJapanese(unset.err)) ++translated;
    }
    // Most failures are messages of the table, Japanese in the original.
    EXPECT_GE(translated, 20);
}

TEST(KelmLanguage, TheTableSpeaksInTheLanguageTheEnvironmentAsks) {
    const LanguageFolder folder;
    // 10.25 is not in the rate list, so gen fails inside the message table before writing
    // anything.
    const LanguageCase rate{"", {"gen", "sine", "--rate", "10.25"}, {}};
    // The detail after the table's message is the same in every language; only the prefix is
    // translated.
    const std::string rest =
        " 10.25: not a text of the rate list (2048, 1024, 512, 256, 204.8, "
        "102.4, 51.2, 25.6, 20.48, 10.24, 5.12, 2.56)\n";
    // The C locale selects Japanese, the same as ja_JP.UTF-8 does.
    EXPECT_EQ(folder.Run(rate, {"LANG=C"}).err,
              "kelm: 入力エラー: サンプリングレートを正しく入力してください。" + rest);
    EXPECT_EQ(folder.Run(rate, {"LANG=ja_JP.UTF-8"}).err,
              "kelm: 入力エラー: サンプリングレートを正しく入力してください。" + rest);
    EXPECT_EQ(folder.Run(rate, kEnglish).err,
              "kelm: Input Error: Enter a valid sample rate." + rest);
    // KELM_LANGUAGE=ja wins over an English LANG.
    EXPECT_EQ(folder.Run(rate, {"LANG=en_US.UTF-8", "KELM_LANGUAGE=ja"}).err,
              folder.Run(rate, {"LANG=C"}).err);
    // blocks_0_to_7.csv covers only part of the memory, so bode refuses it. The two checks below
    // look for the same detail in each language, with full-width parentheses in the Japanese one.
    const LanguageCase blocks{"", {"bode", "--results", "blocks_0_to_7.csv"}, {}};
    EXPECT_NE(folder.Run(blocks, kEnglish)
                  .err.find("(memory blocks 0-7). It is not a steady-state recording"),
              std::string::npos);
    EXPECT_NE(folder.Run(blocks, {}).err.find("（ブロック0〜7）"), std::string::npos);
}

TEST(KelmLanguage, EveryHelpIsEnglishWhenEnglishIsAskedFor) {
    const LanguageFolder folder;
    // Thirteen invocations. The empty list becomes a bare "kelm --help", so its trace reads
    // "--help".
    const std::vector<std::vector<std::string>> commands{{},
                                                         {"info"},
                                                         {"gen"},
                                                         {"measure"},
                                                         {"bode"},
                                                         {"analyze"},
                                                         {"export"},
                                                         {"serve"},
                                                         {"calibrate"},
                                                         {"calibrate", "thru"},
                                                         {"calibrate", "inputs"},
                                                         {"calibrate", "set"},
                                                         {"calibrate", "show"}};
    // Taken by value, so push_back leaves the table untouched.
    for (std::vector<std::string> args : commands) {
        args.push_back("--help");
        const LanguageCase c{"", args, {}};
        SCOPED_TRACE(args.front());
        const KelmRun english = folder.Run(c, kEnglish);
        // Help is a success: status 0 and text on standard output.
        EXPECT_EQ(english.status, 0);
        EXPECT_NE(english.out, "");
        // Both streams are joined, so a Japanese line on either one fails the case.
        EXPECT_FALSE(HasJapanese(english.out + english.err)) << english.out;
    }
    // The window's button the help of gen names, as each language's window shows it.
    const LanguageCase gen{"", {"gen", "--help"}, {}};
    // gen's help quotes the button label exactly as the window shows it in each language.
    EXPECT_NE(folder.Run(gen, {"LANG=C"}).out.find("Kelm_gen's \"ファイル作成\" does"),
              std::string::npos);
    EXPECT_NE(folder.Run(gen, kEnglish).out.find("Kelm_gen's \"Make File\" does"),
              std::string::npos);
}

TEST(KelmLanguage, TheServersLogIsEnglishWhenEnglishIsAskedFor) {
    // An empty card value and "absent" are both started; each must still log in English.
    for (const char* card : {"DOVPCC_SIM_CARD=", "DOVPCC_SIM_CARD=absent"}) {
        SCOPED_TRACE(card);
        testing::TempFolder folder;
        // Gets only the card entry and LANG, with no HOME.
        KelmProcess serve({"serve", "--port", "0"}, folder.path(), {card, kEnglish.front()});
        // The log's listening line comes once the server is up; then it is told to stop.
        std::string log;
        // Polls every 50 ms for up to 200 tries, about 10 s, until the listening line appears.
        for (int i = 0; i < 200 && log.find("listening on") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            log = serve.ErrSoFar();
        }
        ASSERT_NE(log.find("listening on"), std::string::npos) << log;
        // SIGTERM is the stop request, and the server is expected to exit 0 after it.
        kill(serve.pid(), SIGTERM);
        KelmRun run = serve.Wait();
        EXPECT_EQ(run.status, 0) << run.err;
        // The port library's answer is its own name for itself (the simulated card's is
        // Japanese), shown as it gives it, like a path.
        const std::size_t named = run.err.find("kelm serve: card: ");
        // Deletes from "kelm serve: card: " up to, but not including, the newline. If no newline
        // follows, find returns npos, and erase clamps the huge count to the end of the string.
        if (named != std::string::npos) run.err.erase(named, run.err.find('\n', named) - named);
        EXPECT_NE(run.err.find("stopped"), std::string::npos) << run.err;
        EXPECT_FALSE(HasJapanese(run.err)) << run.err;
    }
}

}  // namespace
}  // namespace kelm
