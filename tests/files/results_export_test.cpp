/*
 * Exports a generated results file to each registered format and checks the output by reading it
 * back with outside readers: sigrok-cli for the session format, libsndfile for WAV, and a plain
 * split with two number readers for CSV. Each export goes through Exported, which writes the
 * fixture's bytes into a fresh temporary folder and calls ExportResultsFile once. Expected rates
 * come from RateByFormula, which computes them apart from the rate table, so the exporter is
 * checked against a separate rule. The failure tests check the error value and a non-empty
 * message, and they check that the folder afterwards holds only the unchanged results file.
 */
#include "files/results_export.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "decimal_comma_locale.h"
#include "file_size_limit.h"
#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "files/sigrok_session_exporter.h"
#include "results_fixture.h"
#include "support/run_command.h"
#include "temp_folder.h"

namespace kelm {
namespace {

// Rate in Hz of a code by the card's rule: 2048 kHz / 10^(decade - 1) / 2^divider.
int32_t RateByFormula(int16_t code) {
    // Divides by 10 once for each decade above 1, then shifts right by the divider. For code 0x31
    // that is 2048000 to 204800 to 20480, then 20480 >> 1 = 10240.
    int32_t hz = 2048000;
    for (int decade = code >> 4; decade > 1; --decade) hz /= 10;
    return hz >> (code & 0x0f);
}

// A separator at the very end of the text adds no empty last part, so a CSV ending in a newline
// gives one entry per line, and empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Returns the registered entry itself, not a copy. Callers pass only names that the FormatNames
// test shows are registered.
const ExportFormat& Format(std::string_view name) { return *ExportFormatByName(name); }

// A results file with rate code `code` in a fresh folder, exported to `name` in `format`.
struct Exported {
    // Declared first because members are built in declaration order, and results and target take
    // their paths from the folder.
    testing::TempFolder folder;
    std::string results;
    std::string target;
    ExportResult result;

    Exported(int16_t code, const ExportFormat& format, const std::string& name)
        : results(folder.File("default.csv")), target(folder.File(name)) {
        testing::WriteBytes(results, testing::ResultsFileBytes(code));
        result = ExportResultsFile(results, format, target);
    }
};

TEST(ResultsExportTest, RatesOfTheTableAsSigrokWritesThem) {
    // One text per table row, in table order. Trailing zeros are dropped, and the unit changes
    // from MHz to kHz below 1 MHz.
    const std::string sigrok_texts[] = {"2.048 MHz", "1.024 MHz", "512 kHz",  "256 kHz",
                                        "204.8 kHz", "102.4 kHz", "51.2 kHz", "25.6 kHz",
                                        "20.48 kHz", "10.24 kHz", "5.12 kHz", "2.56 kHz"};
    for (std::size_t row = 0; row < SampleRateTable.size(); ++row) {
        const int16_t code = SampleRateTable[row].code;
        EXPECT_EQ(SigrokRateText(RateByFormula(code)), sigrok_texts[row]) << code;
    }
    // Below 1 kHz the unit is Hz, and a whole number of MHz is written with no decimal part.
    EXPECT_EQ(SigrokRateText(500), "500 Hz");
    EXPECT_EQ(SigrokRateText(1000000), "1 MHz");
}

TEST(ResultsExportTest, FormatNames) {
    for (const ExportFormat& format : ExportFormats()) {
        // The pointers must be equal, so a lookup by name returns the table entry itself.
        EXPECT_EQ(ExportFormatByName(format.name), &format);
        EXPECT_NE(format.exporter, nullptr) << format.name;
    }
    ASSERT_NE(ExportFormatByName("csv:semicolon"), nullptr);
    EXPECT_EQ(ExportFormatByName("csv:semicolon")->extension, ".csv");
    // Names match case-sensitively, and an unknown name gives null rather than a default format.
    EXPECT_EQ(ExportFormatByName("CSV"), nullptr);
    EXPECT_EQ(ExportFormatByName("xlsx"), nullptr);
    EXPECT_EQ(ExportFormatNamesText(), "sr, wav, csv or csv:semicolon");
}

TEST(ResultsExportTest, SigrokCliShowsThreeAnalogChannelsAtTheRateOfEveryCode) {
    for (const SampleRateEntry& entry : SampleRateTable) {
        const Exported exported(entry.code, Format("sr"), "m.sr");
        ASSERT_EQ(exported.result.error, ExportError::None);
        int status = 0;
        // Needs sigrok-cli on the PATH. The path is single-quoted for the shell, and stderr is
        // merged so that a failure shows sigrok-cli's own message.
        const std::string shown =
            testing::RunCommand("sigrok-cli -i '" + exported.target + "' --show 2>&1", status);
        ASSERT_EQ(status, 0) << shown;
        // sigrok-cli prints the rate as a plain number of Hz, for example 10240 for code 0x31, not
        // in the SigrokRateText form.
        EXPECT_NE(shown.find("Samplerate: " + std::to_string(RateByFormula(entry.code)) + "\n"),
                  std::string::npos)
            << shown;
        // The channel names and their order OUT, A, B are fixed, and each channel is analog.
        EXPECT_NE(shown.find("Channels: 3\n- OUT (counts): analog\n- A (counts): analog\n"
                             "- B (counts): analog\n"),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find("Analog sample count: 8192"), std::string::npos) << shown;
    }
}

TEST(ResultsExportTest, SigrokCliCsvGivesTheValuesOfTheResultsFile) {
    // Code 0x31 is 10240 Hz. Only the values are compared here, so one code is enough.
    const Exported exported(0x31, Format("sr"), "m.sr");
    ASSERT_EQ(exported.result.error, ExportError::None);
    int status = 0;
    const std::string csv =
        testing::RunCommand("sigrok-cli -i '" + exported.target + "' -O csv", status);
    ASSERT_EQ(status, 0);
    // sigrok-cli 0.7 prints the first channels' packets on their own ("OUT: 1.2 kV DC") and the
    // rows "out,a,b" once the last channel has come; the rows are the values to compare.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(csv, '\n')) {
        const std::vector<std::string> fields = Split(line, ',');
        // Keeps only lines of three fields whose first field is an integer, which drops header
        // lines and any text with units or decimals.
        if (fields.size() == 3 && fields[0].find_first_not_of("-0123456789") == std::string::npos)
            rows.push_back(fields);
    }
    // On a count mismatch, prints the start of the output, enough to see which lines were dropped.
    ASSERT_EQ(rows.size(), 8192u) << csv.substr(0, 2000);
    for (int i = 0; i < 8192; ++i) {
        // Values must come back as integer counts. For example, row 3 is 8188,-3,-9889.
        ASSERT_EQ(rows[i][0], std::to_string(testing::OutputSample(i))) << i;
        ASSERT_EQ(rows[i][1], std::to_string(testing::ChannelASample(i))) << i;
        ASSERT_EQ(rows[i][2], std::to_string(testing::ChannelBSample(i))) << i;
    }
}

TEST(ResultsExportTest, LibsndfileReadsTheWavBack) {
    for (const SampleRateEntry& entry : SampleRateTable) {
        const Exported exported(entry.code, Format("wav"), "m.wav");
        ASSERT_EQ(exported.result.error, ExportError::None);
        SF_INFO info{};
        SNDFILE* sound = sf_open(exported.target.c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, RateByFormula(entry.code));
        EXPECT_EQ(info.channels, 3);
        EXPECT_EQ(info.frames, 8192);
        // A WAV of 32-bit float samples, so each count is stored scaled into -1..1 rather than as
        // PCM.
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Frames are interleaved: frame i holds output, A and B at 3i, 3i+1 and 3i+2.
        std::vector<float> samples(3 * 8192);
        EXPECT_EQ(sf_readf_float(sound, samples.data(), 8192), 8192);
        sf_close(sound);
        for (int i = 0; i < 8192; ++i) {
            // Exact: a 16-bit count over 32768 is a float without rounding.
            ASSERT_EQ(samples[3 * i], testing::OutputSample(i) / 32768.0f) << i;
            ASSERT_EQ(samples[3 * i + 1], testing::ChannelASample(i) / 32768.0f) << i;
            ASSERT_EQ(samples[3 * i + 2], testing::ChannelBSample(i) / 32768.0f) << i;
        }
        EXPECT_EQ(samples[3], -1.0f);  // -32768 at sample 1: full scale
    }
}

// Reads an exported CSV by a plain split, each field by the project's number reader and by
// from_chars, and checks every row against the results file. Beside ";" the decimal mark is ",",
// as the spreadsheets of decimal-comma locales read it.
void CheckCsv(const std::string& bytes, char separator, int32_t rate_hz) {
    // Semicolon files use the decimal comma. Comma files must use the point, since a comma there
    // would split the field.
    const char decimal = separator == ';' ? ',' : '.';
    // Lines end in LF alone, and the last line ends in one too, so Split yields exactly the header
    // plus 8192 rows.
    ASSERT_EQ(bytes.find('\r'), std::string::npos);
    ASSERT_EQ(bytes.back(), '\n');
    const std::vector<std::string> lines = Split(bytes, '\n');
    ASSERT_EQ(lines.size(), 8193u);
    const std::string s(1, separator);
    EXPECT_EQ(lines[0], "time_s" + s + "output" + s + "a" + s + "b");
    for (int i = 0; i < 8192; ++i) {
        const std::vector<std::string> fields = Split(lines[i + 1], separator);
        ASSERT_EQ(fields.size(), 4u) << lines[i + 1];
        // The other decimal mark must not appear at all, so a file that mixes marks fails here
        // rather than by a parse that stops early.
        ASSERT_EQ(fields[0].find(decimal == ',' ? '.' : ','), std::string::npos) << fields[0];
        std::string time = fields[0];
        // from_chars reads only a point, whatever the locale, so the file's mark is turned into a
        // point first.
        std::replace(time.begin(), time.end(), decimal, '.');
        double seconds = -1;
        const auto parsed = std::from_chars(time.data(), time.data() + time.size(), seconds);
        // The whole field must be consumed; any trailing text would stop the parse short.
        ASSERT_EQ(parsed.ptr, time.data() + time.size()) << fields[0];
        // Exact equality: the text must give back the double i / rate_hz, for example 3 / 10240
        // for sample 3 at code 0x31.
        ASSERT_EQ(seconds, static_cast<double>(i) / rate_hz) << fields[0];
        // The project's reader must agree with from_chars on the point form.
        ASSERT_EQ(ParseNumber(time), seconds) << fields[0];
        // Times are written in plain decimal, never with an exponent.
        ASSERT_EQ(fields[0].find_first_of("eE"), std::string::npos) << fields[0];
        ASSERT_EQ(ParseNumber(fields[1]), testing::OutputSample(i)) << i;
        ASSERT_EQ(ParseNumber(fields[2]), testing::ChannelASample(i)) << i;
        ASSERT_EQ(ParseNumber(fields[3]), testing::ChannelBSample(i)) << i;
    }
}

TEST(ResultsExportTest, CsvReadsBackByAPlainSplitWithEitherSeparator) {
    for (const auto& [format, separator] :
         {std::pair{Format("csv"), ','}, std::pair{Format("csv:semicolon"), ';'}}) {
        const Exported exported(0x31, format, "m.csv");
        ASSERT_EQ(exported.result.error, ExportError::None);
        const std::string bytes = testing::ReadBytes(exported.target);
        CheckCsv(bytes, separator, 10240);
        const std::string s(1, separator);
        const std::string time = separator == ';' ? "0,00029296875" : "0.00029296875";
        // Sample 3 at 10.24 kHz: the exact time, no exponent, no rounding.
        EXPECT_NE(bytes.find("\n" + time + s + "8188" + s + "-3" + s + "-9889\n"),
                  std::string::npos);
    }
}

TEST(ResultsExportTest, CsvIsTheSameInADecimalCommaLocale) {
    // Exported before the locale changes, to serve as the reference. Code 0x21 is 204800 >> 1 =
    // 102400 Hz.
    const Exported plain(0x21, Format("csv"), "m.csv");
    ASSERT_EQ(plain.result.error, ExportError::None);
    auto locale = testing::DecimalCommaLocale::TryEnter();
    // Skips rather than fails where the locale is not installed, so the comparison runs only on
    // hosts that have it.
    if (!locale) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const Exported in_locale(0x21, Format("csv"), "m.csv");
    ASSERT_EQ(in_locale.result.error, ExportError::None);
    const std::string bytes = testing::ReadBytes(in_locale.target);
    // Byte-for-byte equal: the locale must change neither the decimal marks nor any other text of
    // the export.
    EXPECT_EQ(bytes, testing::ReadBytes(plain.target));
    CheckCsv(bytes, ',', 102400);
}

TEST(ResultsExportTest, BadInputGivesAnErrorValueAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::string results_bytes;
        std::string target;  // in the test's folder
        ExportResult expected;
    };
    ReadResult short_data;
    short_data.error = ReadError::ShortData;
    short_data.line = 113;
    const Case cases[] = {
        {"data_section_100_lines",
         testing::ResultsFileBytes(0x31, 100),
         "out",
         {ExportError::ReadResults, short_data, 0, ""}},
        {"rate_code_0", testing::ResultsFileBytes(0), "out", {ExportError::UnknownRate, {}, 0, ""}},
        {"rate_code_0x14",
         testing::ResultsFileBytes(0x14),
         "out",
         {ExportError::UnknownRate, {}, 0x14, ""}},
        {"missing_folder",
         testing::ResultsFileBytes(0x31),
         "no_such_folder/out",
         {ExportError::Open, {}, 0, "No such file or directory"}},
        {"target_is_a_folder",
         testing::ResultsFileBytes(0x31),
         ".",
         {ExportError::Open, {}, 0, "Is a directory"}},
        {"target_is_the_results_file",
         testing::ResultsFileBytes(0x31),
         "default.csv",
         {ExportError::SameFile, {}, 0, ""}},
    };
    // Every case runs against every format, each in its own folder, and must give the same result
    // whatever the format.
    for (const ExportFormat& format : ExportFormats()) {
        for (const auto& c : cases) {
            const std::string label = c.name + std::string(" ") + std::string(format.name);
            testing::TempFolder folder;
            const std::string results = folder.File("default.csv");
            testing::WriteBytes(results, c.results_bytes);
            // The target is joined onto the folder, so "." names the folder itself and
            // "default.csv" names the results file.
            const ExportResult result = ExportResultsFile(results, format, folder.File(c.target));
            EXPECT_EQ(result.error, c.expected.error) << label;
            EXPECT_EQ(result.read.error, c.expected.read.error) << label;
            EXPECT_EQ(result.read.line, c.expected.read.line) << label;
            EXPECT_EQ(result.rate_code, c.expected.rate_code) << label;
            EXPECT_EQ(result.reason, c.expected.reason) << label;
            // Every failure must produce some message text.
            EXPECT_FALSE(ExportFailureMessage(result).message.empty()) << label;
            // Nothing beside the results file, which is unchanged.
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"default.csv"}) << label;
            // Even when the target names the results file, its bytes must stay as written.
            EXPECT_EQ(testing::ReadBytes(results), c.results_bytes) << label;
        }
    }
}

TEST(ResultsExportTest, ReadOnlyOrFullTargetKeepsTheOldFile) {
    testing::TempFolder folder;
    const std::string results = folder.File("default.csv");
    testing::WriteBytes(results, testing::ResultsFileBytes(0x31));
    const std::string target = folder.File("m.sr");
    testing::WriteBytes(target, "old export");

    // A read-only target must fail as Open, and its old contents must stay.
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_EQ(ExportResultsFile(results, Format("sr"), target).error, ExportError::Open);
    // Write permission comes back before the size-limit part, so the failures there come from the
    // limit and not from the permissions.
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    {
        const testing::FileSizeLimit limit(4096);  // every export is far larger
        for (const ExportFormat& format : ExportFormats()) {
            // For each format, writing past the limit must fail as Write.
            EXPECT_EQ(ExportResultsFile(results, format, target).error, ExportError::Write)
                << format.name;
        }
    }
    // The old contents survive both failures, so an export must not cut or overwrite the target
    // before all of it has been written.
    EXPECT_EQ(testing::ReadBytes(target), "old export");
    EXPECT_EQ(folder.Names().size(), 2u);  // default.csv and m.sr, no temporary file
}

}  // namespace
}  // namespace kelm
