/*
 * Drives LoadOutputWave and SaveResults against a RecordingTransfers card and a recording message
 * box, using files built by WriteSectionFile under a fixed clock. Loading is checked for the
 * single download that reaches the card, the sample-rate code left behind and the one failure
 * message. Saving is checked for the order of the three uploads and the column order of the
 * written file. A failed open or a write cut off by a file size limit must leave no new file and
 * the old bytes intact. The last test saves over a waveform file and loads it back.
 */
#include "files/measurement_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/sample_transfers.h"
#include "file_size_limit.h"
#include "files/number_text.h"
#include "support/recording_message_box.h"
#include "temp_folder.h"

namespace kelm {
namespace {

using Shown = testing::RecordingMessageBox::Shown;

// The fixed time makes the Created line of every written head the same; SaveResults writes it as
// 02-03-2001 04:05:06.
const Clock kFixedClock = [] { return CreationTime{2001, 2, 3, 4, 5, 6}; };
// The only message box a failed load may show; a successful load shows none.
const Shown kLoadFailure{"データファイルの読込に失敗しました。", "ファイル読込エラー"};
// The only message box a failed save shows, whether the open or a write fails.
const Shown kSaveFailure{"結果ファイルの書込に失敗しました。", "ファイル書込エラー"};

// Stands in for the card: records every transfer and what a download carried, and fills the
// measured rows on upload with values that tell the rows apart.
class RecordingTransfers : public SampleTransfers {
public:
    // One transfer as the card saw it; kind is download, signed or scaled.
    struct Call {
        std::string kind;
        int start, count, row;
        friend bool operator==(const Call&, const Call&) = default;
    };

    // Row 2 gives 20000 - i, row 0 gives -i and row 1 gives 10000 - i, so each saved line tells
    // the rows apart; at i = 10 the rows give -1, 0 and 8192 instead. Example: row 2 at i = 8191
    // gives 11809, the first field of the last saved line.
    static int16_t Measured(int row, int i) {
        if (i == 10) return row == 2 ? -1 : row == 0 ? 0 : 8192;
        return static_cast<int16_t>(row * 10000 - i);
    }

    // Copies the downloaded span of the chosen output row, so a test compares what reached the
    // card rather than what the records hold afterwards.
    void DownloadSamples(int16_t start, int16_t count, int16_t row,
                         const OutputWave& output) override {
        calls.push_back({"download", start, count, row});
        downloaded.assign(output.rows[row].begin() + start,
                          output.rows[row].begin() + start + count);
    }
    void UploadSignedSamples(int16_t start, int16_t count, int16_t row,
                             MeasuredWave& measured) override {
        calls.push_back({"signed", start, count, row});
        Fill(start, count, row, measured);
    }
    // Signed and scaled uploads differ here only in the recorded kind; both fill the same values.
    void UploadScaledSamples(int16_t start, int16_t count, int16_t row,
                             MeasuredWave& measured) override {
        calls.push_back({"scaled", start, count, row});
        Fill(start, count, row, measured);
    }

    std::vector<Call> calls;
    std::vector<int16_t> downloaded;

private:
    // Writes Measured values into measured.rows[row] over [start, start + count), the span the
    // upload names.
    static void Fill(int start, int count, int row, MeasuredWave& measured) {
        for (int i = start; i < start + count; ++i) measured.rows[row][i] = Measured(row, i);
    }
};

// A head with sample-rate code `rate` and a data section of `samples`, as the maker writes it.
std::string WaveformBytes(int16_t rate, const std::vector<int16_t>& samples) {
    // A full-length section is written by WriteSectionFile with one column; for a shorter one the
    // head is written without data and the [Data] lines are appended below, one FormatValue per CR
    // LF line.
    testing::TempFolder folder;
    const std::span<const int16_t> columns[] = {samples};
    if (samples.size() >= static_cast<std::size_t>(kTransferSamples)) {
        WriteSectionFile(folder.File("w.csv"), {rate, 1, 0, 7, 1, 1}, columns, kFixedClock);
    } else {
        WriteSectionFile(folder.File("w.csv"), {rate, 1, 0, 7, 1, 1}, {}, kFixedClock);
    }
    std::string bytes = testing::ReadBytes(folder.File("w.csv"));
    // An empty sample list adds no [Data] heading at all, giving a settings-only file.
    if (!samples.empty() && samples.size() < static_cast<std::size_t>(kTransferSamples)) {
        bytes += "[Data]\r\n";
        for (int16_t s : samples) bytes += FormatValue(s) + "\r\n";
    }
    return bytes;
}

// Steps of 7 from -20000; from i = 7539 the sum exceeds 32767 and the int16_t conversion wraps, so
// every sample is a valid 16-bit value.
std::vector<int16_t> Ramp(int count) {
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 7 - 20000);
    return samples;
}

// The ramp for the first `from_file` samples, zeros after them.
std::vector<int16_t> RampThenZeros(int from_file) {
    // Matches a load that fails after from_file values: those stay in the row and the rest stays
    // cleared.
    std::vector<int16_t> samples = Ramp(kTransferSamples);
    std::fill(samples.begin() + from_file, samples.end(), 0);
    return samples;
}

// A three-column results file with sample-rate code 35, whose first column is the ramp and whose
// other two are all 999; loading it must take only the first column.
std::string ResultsBytes() {
    testing::TempFolder folder;
    const std::vector<int16_t> first = Ramp(kTransferSamples);
    const std::vector<int16_t> other(kTransferSamples, 999);
    const std::span<const int16_t> columns[] = {first, other, other};
    WriteSectionFile(folder.File("r.csv"), {35, 0, 0, 0, 0, 0}, columns, kFixedClock);
    return testing::ReadBytes(folder.File("r.csv"));
}

TEST(LoadOutputWaveTest, WhatReachesTheCardInEveryCase) {
    // A full-length file whose value at index 50 is 32768: the 50 ramp values, then 32768, then 1
    // up to the last index, so the line count is right and only the range fails.
    std::string value_32768_at_50 = WaveformBytes(49, Ramp(50)) + " 32768\r\n";
    for (int i = 51; i < kTransferSamples; ++i) value_32768_at_50 += " 1\r\n";
    const std::vector<int16_t> ramp = Ramp(kTransferSamples);

    // A load that fails part way still sets the rate read before the failure, as the 100-line and
    // 32768 cases show. The last case puts a data section with no head before the [SampleRate]
    // section, and that code is still taken; the 8 skips the [Data] CR LF heading.
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: no such file
        ReadError error;
        int16_t rate;  // SampleRateCode afterwards; it was 7 before
        std::vector<int16_t> samples;
    } cases[] = {
        {"waveform file", WaveformBytes(50, ramp), ReadError::None, 50, ramp},
        {"missing file", std::nullopt, ReadError::Open, 7, RampThenZeros(0)},
        {"data section of 100 lines", WaveformBytes(34, Ramp(100)), ReadError::MissingValueLine, 34,
         RampThenZeros(100)},
        {"32768 at index 50", value_32768_at_50, ReadError::OutOfRange, 49, RampThenZeros(50)},
        {"results file gives its first column", ResultsBytes(), ReadError::None, 35, ramp},
        {"settings file without data", WaveformBytes(51, {}), ReadError::None, 51,
         RampThenZeros(0)},
        {"sample rate after the data",
         "[Data]\r\n" + WaveformBytes(0, ramp).substr(WaveformBytes(0, ramp).find("[Data]") + 8) +
             "[SampleRate]\r\n 19\r\n",
         ReadError::None, 19, ramp},
    };
    for (const auto& c : cases) {
        testing::TempFolder folder;
        const std::string path = folder.File("input.csv");
        if (c.bytes) testing::WriteBytes(path, *c.bytes);
        auto records = std::make_unique<SharedRecords>();
        // Preset to 7 so a file that sets no rate, such as the missing one, shows the code left
        // unchanged.
        records->settings.SampleRateCode = 7;
        records->output.rows[kOutputRow].fill(99);  // LOAD clears the row first, sample 8192 too
        RecordingTransfers card;
        testing::RecordingMessageBox box;

        EXPECT_EQ(LoadOutputWave(path, *records, card, box), c.error) << c.name;
        EXPECT_EQ(records->settings.SampleRateCode, c.rate) << c.name;
        // The row is longer than the 8192 transferred samples; the element at index
        // kTransferSamples must also be cleared of the 99 fill.
        EXPECT_EQ(records->output.rows[kOutputRow][kTransferSamples], 0) << c.name;
        // Exactly one download of all 8192 samples of row 2, on success and on every failure
        // alike.
        EXPECT_EQ(card.calls, (std::vector<RecordingTransfers::Call>{{"download", 0, 8192, 2}}))
            << c.name;
        EXPECT_EQ(card.downloaded, c.samples) << c.name;
        // Every error shows kLoadFailure once; a settings file without data counts as success and
        // shows nothing.
        if (c.error == ReadError::None) {
            EXPECT_TRUE(box.shown.empty()) << c.name;
        } else {
            EXPECT_EQ(box.shown, std::vector<Shown>{kLoadFailure}) << c.name;
        }
    }
}

TEST(SaveResultsTest, UploadsThreeRowsThenWritesThemOutputChannelFirst) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    auto records = std::make_unique<SharedRecords>();  // no settings loaded yet: all zero
    RecordingTransfers card;
    testing::RecordingMessageBox box;

    EXPECT_EQ(SaveResults(path, *records, card, box, kFixedClock), WriteError::None);
    EXPECT_TRUE(box.shown.empty());
    // Rows 0 and 1 are uploaded scaled and row 2 signed, in this order, each with all 8192
    // samples.
    EXPECT_EQ(card.calls,
              (std::vector<RecordingTransfers::Call>{
                  {"scaled", 0, 8192, 0}, {"scaled", 0, 8192, 1}, {"signed", 0, 8192, 2}}));

    const std::string bytes = testing::ReadBytes(path);
    // With settings all zero every head value is 0, and the clock gives the Created line in
    // month-day-year order.
    EXPECT_EQ(bytes.substr(0, bytes.find("[Data]")),
              "Kelm Output file \r\nCreated:02-03-2001 04:05:06 \r\n[SampleRate]\r\n 0\r\n"
              "[LoopCount]\r\n 0\r\n[MemoryBlock]\r\n 0\r\n 0\r\n[Channelin]\r\n 0\r\n 0\r\n");
    // Columns go row 2, row 0, row 1: the first data line is Measured at i = 0, that is 20000, 0,
    // 10000.
    EXPECT_NE(bytes.find("[Data]\r\n 20000, 0, 10000\r\n"), std::string::npos);
    // Index 10 gives the special values, and index 11 shows a minus sign taking the place of the
    // blank, as FormatValue writes -11.
    EXPECT_NE(bytes.find("\r\n-1, 0, 8192\r\n 19989,-11, 9989\r\n"), std::string::npos);
    // The last line is i = 8191: 20000 - 8191, -8191 and 10000 - 8191.
    EXPECT_TRUE(bytes.ends_with("\r\n 11809,-8191, 1809\r\n"));
}

TEST(SaveResultsTest, BadNameThenGoodNameUploadsEachTime) {
    testing::TempFolder folder;
    auto records = std::make_unique<SharedRecords>();
    RecordingTransfers card;
    testing::RecordingMessageBox box;

    // The folder has no missing subfolder, so the open fails; the three uploads still happen.
    EXPECT_EQ(SaveResults(folder.File("missing/default.csv"), *records, card, box, kFixedClock),
              WriteError::Open);
    EXPECT_EQ(box.shown, std::vector<Shown>{kSaveFailure});
    EXPECT_EQ(card.calls.size(), 3u);
    EXPECT_EQ(records->measured.rows[kChannelBRow][10], 8192);  // the uploads stay

    EXPECT_EQ(SaveResults(folder.File("default.csv"), *records, card, box, kFixedClock),
              WriteError::None);
    // Success adds no message, the second save uploads all three rows again, and the failed
    // attempt left nothing else in the folder.
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(card.calls.size(), 6u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"default.csv"});
}

TEST(SaveResultsTest, DiskFullHalfWayLeavesTheOldFileByteForByte) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    const std::string old_bytes = ResultsBytes();
    testing::WriteBytes(path, old_bytes);
    auto records = std::make_unique<SharedRecords>();
    RecordingTransfers card;
    testing::RecordingMessageBox box;
    WriteError error;
    {
        const testing::FileSizeLimit limit(100 * 1024);  // a results file is about 140 KB
        error = SaveResults(path, *records, card, box, kFixedClock);
    }
    // The limit's scope ended above, so these reads are not bound by it.
    EXPECT_EQ(error, WriteError::Write);
    EXPECT_EQ(box.shown, std::vector<Shown>{kSaveFailure});
    // The old results stay byte for byte and no partial or temporary file is left beside them.
    EXPECT_TRUE(testing::ReadBytes(path) == old_bytes);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"default.csv"});
}

TEST(SaveResultsTest, SavingOverTheWaveformFileThenLoadingTakesTheOutputColumn) {
    testing::TempFolder folder;
    const std::string path = folder.File("same.csv");
    testing::WriteBytes(path, WaveformBytes(49, Ramp(kTransferSamples)));
    auto records = std::make_unique<SharedRecords>();
    // Rate code 17 differs from the file's 49, so the load below shows the code came from the
    // saved head.
    records->settings = {17, 1, 0, 7, 1, 1};
    RecordingTransfers card;
    testing::RecordingMessageBox box;
    ASSERT_EQ(SaveResults(path, *records, card, box, kFixedClock), WriteError::None);

    // Reset so the load must set the code again from the file.
    records->settings.SampleRateCode = 0;
    EXPECT_EQ(LoadOutputWave(path, *records, card, box), ReadError::None);
    EXPECT_EQ(records->settings.SampleRateCode, 17);
    // The loaded output row is the saved first column, Measured for row 2, not the waveform's
    // ramp.
    for (int i = 0; i < kTransferSamples; ++i) {
        ASSERT_EQ(records->output.rows[kOutputRow][i], RecordingTransfers::Measured(2, i)) << i;
    }
    EXPECT_TRUE(box.shown.empty());
}

}  // namespace
}  // namespace kelm
