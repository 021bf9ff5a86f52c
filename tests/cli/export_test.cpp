// kelm export end to end: a results file in each format, and each refusal with its status.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "files/section_writer.h"
#include "files/temp_folder.h"
#include "kelm_process.h"

namespace kelm {
namespace {

using testing::KelmRun;
using testing::RunKelm;
using testing::TempFolder;

// A results file at 10.24 kHz (code 49) and a waveform file beside it.
struct ExportFolder {
    // Both files get the same fixed creation time from the clock lambda, so their bytes do not
    // depend on when the test runs; a failed write is reported by EXPECT_EQ, and the constructor
    // still finishes.
    ExportFolder() {
        std::vector<int16_t> output(8192), a(8192), b(8192);
        // output ramps from -4096 to 4095. a is output divided by 4, truncated toward zero, so
        // -4095 gives -1023, and b is its negation, which keeps the three channels distinct.
        for (int i = 0; i < 8192; ++i) {
            output[i] = static_cast<int16_t>(i - 4096);
            a[i] = static_cast<int16_t>(output[i] / 4);
            b[i] = static_cast<int16_t>(-a[i]);
        }
        const auto clock = [] { return CreationTime{2024, 1, 2, 3, 4, 5}; };
        // The three channels are written in this order, which is the column order of the CSV
        // header checked below: time_s, output, a, b.
        const std::span<const int16_t> results[] = {output, a, b};
        EXPECT_EQ(WriteSectionFile(folder.File("results.csv"), {49, 1, 0, 8, 1, 1}, results, clock),
                  WriteError::None);
        const std::span<const int16_t> wave[] = {output};
        // One channel, with zeros after the rate code. The export tests refuse this file as not a
        // results file.
        EXPECT_EQ(WriteSectionFile(folder.File("wave.csv"), {49, 0, 0, 0, 0, 0}, wave, clock),
                  WriteError::None);
    }
    TempFolder folder;
};

TEST(KelmExport, WritesEachFormatBesideTheResultsFile) {
    struct Case {
        const char* format;
        const char* file;
        std::string starts_with;
    };
    // The CSV export gets a "-export" suffix, so it never lands on results.csv. WAV starts with
    // RIFF and sr starts with PK, the first bytes of a ZIP archive.
    const Case cases[] = {
        {"csv", "results-export.csv", "time_s,output,a,b\n"},
        {"csv:semicolon", "results-export.csv", "time_s;output;a;b\n"},
        {"wav", "results.wav", "RIFF"},
        {"sr", "results.sr", "PK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A fresh folder for each format, so the count of three names below holds results.csv,
        // wave.csv and this one export only.
        ExportFolder exports;
        const KelmRun run =
            RunKelm({"export", "results.csv", "--format", c.format}, exports.folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // A successful export prints nothing on either stream.
        EXPECT_EQ(run.out + run.err, "");
        const std::string bytes = testing::ReadBytes(exports.folder.File(c.file));
        EXPECT_EQ(bytes.substr(0, c.starts_with.size()), c.starts_with);
        // A second written file, or an export under a different name next to a kept one, would
        // raise this count.
        EXPECT_EQ(exports.folder.Names().size(), 3u);
    }
}

TEST(KelmExport, ExitStatusesComeFromRealCauses) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* in_err;
    };
    // As the cases pair them, files that cannot be read or written end with 1, and refused
    // arguments such as an unknown format or unit end with 2.
    const Case cases[] = {
        {"a results file that is not there",
         {"export", "missing.csv", "--format", "sr"},
         1,
         "ファイル読込エラー: 結果ファイルの読込に失敗しました。 missing.csv: No such file"},
        {"a waveform file",
         {"export", "wave.csv", "--format", "csv"},
         1,
         "結果ファイルではありません。"},
        {"onto the results file itself",
         {"export", "results.csv", "--format", "csv", "-o", "results.csv"},
         2,
         "エクスポート先が結果ファイルと同じです。"},
        {"into a missing folder",
         {"export", "results.csv", "--format", "wav", "-o", "missing/results.wav"},
         1,
         "ファイル書込エラー: "},
        {"an unknown format", {"export", "results.csv", "--format", "mp3"}, 2, "mp3"},
        {"volts without a calibration",
         {"export", "results.csv", "--format", "csv", "--units", "volts"},
         2,
         "kelm: no calibration: run kelm calibrate"},
        {"an unknown unit", {"export", "results.csv", "--format", "csv", "--units", "mV"}, 2, "mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportFolder exports;
        // HOME is the folder, which holds no calibration.
        const KelmRun run =
            RunKelm(c.args, exports.folder.path(), {"HOME=" + exports.folder.path()});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // Only results.csv and wave.csv remain, so a refused or failed export must leave no
        // partial or empty file.
        EXPECT_EQ(exports.folder.Names().size(), 2u) << "nothing written";
    }
}

}  // namespace
}  // namespace kelm
