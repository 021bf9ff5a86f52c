/*
 * Tests MeasurementSession against a PortRecorder that answers as the card. Each test drives LOAD,
 * GO, STOP, SAVE or the settings-file steps, then checks three things: the port writes, the shared
 * records and the files left on disk. DetectedSession runs DetectCard and clears the log first, so
 * the recorded accesses begin with the step under test. Helpers build waveform and results files
 * through WriteSectionFile and turn download traffic back into samples, so expectations compare
 * sample vectors instead of raw bytes. A session without a card is checked to refuse every step
 * while leaving ports, buffers and files as they were.
 */
#include "session/measurement_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/file_size_limit.h"
#include "files/measurement_files.h"
#include "files/number_text.h"
#include "files/temp_folder.h"
#include "support/port_recorder.h"

namespace kelm {
namespace {

// A fixed clock makes the Created line of every written file the same, so SaveTest can compare the
// head byte for byte.
const Clock kFixedClock = [] { return CreationTime{2001, 2, 3, 4, 5, 6}; };

// kSecond is only handed to AnswerCard; the tests themselves talk to the three consecutive ports
// from kBase.
constexpr int16_t kBase = 768, kSecond = 784;
constexpr int16_t kPortA = kBase, kPortB = kBase + 1, kPortC = kBase + 2;

// A recorder that answers as a card at 768 whose every sample reads lo = 1, hi = 0: raw 1,
// which an upload stores as 1 (signed: the output row) or 8192 (scaled: channels A and B).
struct RecordedCard {
    // AnswerCard lets DetectCard find a card at kBase.
    RecordedCard() {
        io.AnswerCard(kBase, kSecond);
        // Every read of port A answers 1, including reads of the control register, and every other
        // port answers 0.
        io.AnswerReads([](int16_t port) -> int16_t { return port == kPortA ? 1 : 0; });
    }
    testing::PortRecorder io;
};

// The samples a download sent: low bytes on port A after register 9's value, high bytes on B.
std::vector<int16_t> Downloaded(const testing::PortRecorder& io) {
    // Port A's first write is register 9's value, so lo runs one ahead of hi: sample i pairs lo[i
    // + 1] with hi[i], e.g. low 0xE0 with high 0xB1 gives 0xB1E0, which is -20000, the ramp's
    // first sample.
    const std::vector<int16_t> lo = io.WritesTo(kPortA);
    const std::vector<int16_t> hi = io.WritesTo(kPortB);
    std::vector<int16_t> samples;
    // A log that does not have exactly one more write on A than on B, such as one with no
    // download, yields an empty vector, so the comparison fails instead of pairing misaligned
    // bytes.
    if (lo.size() != hi.size() + 1) return samples;
    for (std::size_t i = 0; i < hi.size(); ++i)
        samples.push_back(static_cast<int16_t>(lo[i + 1] | (hi[i] << 8)));
    return samples;
}

// A session on a detected recorded card, its log cleared after the search.
struct DetectedSession {
    // DetectCard must succeed here because every card step refuses with NoCard before detection;
    // the log is cleared so tests count only their own accesses.
    DetectedSession() : session(card.io, kFixedClock) {
        EXPECT_TRUE(session.DetectCard().ok());
        card.io.ClearLog();
    }
    // Declared before session, so the recorder exists before the session is constructed with it.
    RecordedCard card;
    MeasurementSession session;
};

// A head with sample-rate code `rate` and a data section of `samples`, as the maker writes it.
std::string WaveformBytes(int16_t rate, const std::vector<int16_t>& samples) {
    // The head is {rate, 1, 0, 7, 1, 1}; only the rate code varies between callers.
    testing::TempFolder folder;
    const std::span<const int16_t> columns[] = {samples};
    // A full-length section is written as one column by WriteSectionFile; anything shorter gets a
    // head-only file here and its data lines appended below.
    if (samples.size() >= static_cast<std::size_t>(kTransferSamples)) {
        WriteSectionFile(folder.File("w.csv"), {rate, 1, 0, 7, 1, 1}, columns, kFixedClock);
    } else {
        WriteSectionFile(folder.File("w.csv"), {rate, 1, 0, 7, 1, 1}, {}, kFixedClock);
    }
    std::string bytes = testing::ReadBytes(folder.File("w.csv"));
    // Short sections are written by hand: a [Data] line, then each value through FormatValue on
    // its own CRLF line. An empty vector leaves the head alone, which is the "settings file
    // without data" case.
    if (!samples.empty() && samples.size() < static_cast<std::size_t>(kTransferSamples)) {
        bytes += "[Data]\r\n";
        for (int16_t s : samples) bytes += FormatValue(s) + "\r\n";
    }
    return bytes;
}

// Each index gets a different value, since the step 7 times 8191 stays under 65536, so a shifted
// or dropped sample changes the comparison.
std::vector<int16_t> Ramp(int count) {
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(i * 7 - 20000);
    return samples;
}

// The ramp for the first `from_file` samples, zeros after them.
std::vector<int16_t> RampThenZeros(int from_file) {
    std::vector<int16_t> samples = Ramp(kTransferSamples);
    // from_file must lie in 0..kTransferSamples; 0 gives all zeros, which is what the card
    // receives when nothing usable was read.
    std::fill(samples.begin() + from_file, samples.end(), 0);
    return samples;
}

// A results file at rate code 35 whose first column is the ramp and whose other two columns hold
// only 999, so a load that takes the first column yields exactly the ramp.
std::string ResultsBytes() {
    testing::TempFolder folder;
    const std::vector<int16_t> first = Ramp(kTransferSamples);
    const std::vector<int16_t> other(kTransferSamples, 999);
    const std::span<const int16_t> columns[] = {first, other, other};
    WriteSectionFile(folder.File("r.csv"), {35, 0, 0, 0, 0, 0}, columns, kFixedClock);
    return testing::ReadBytes(folder.File("r.csv"));
}

// Each case loads into a newly detected session whose rate code was 7 and whose output row held
// 99. A failed read still downloads: the samples read before the error, then zeros.
TEST(LoadTest, WhatReachesTheCardInEveryCase) {
    // The 50 ramp samples are followed by 32768, one past the int16 range, at index 50, then 1s to
    // full length; the expectation is OutOfRange with rate 49 and only the first 50 samples kept.
    std::string value_32768_at_50 = WaveformBytes(49, Ramp(50)) + " 32768\r\n";
    for (int i = 51; i < kTransferSamples; ++i) value_32768_at_50 += " 1\r\n";
    const std::vector<int16_t> ramp = Ramp(kTransferSamples);

    // In the last case the +8 skips "[Data]\r\n", so the data section comes first and [SampleRate]
    // 19 after it; the rate is still taken.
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
        DetectedSession run;
        SharedRecords& records = run.session.records();
        // Setting 7 and 99 beforehand shows whether Load replaced the rate code and cleared the
        // row.
        records.settings.SampleRateCode = 7;
        records.output.rows[kOutputRow].fill(99);  // LOAD clears the row first, sample 8192 too

        const SessionResult result = run.session.Load(path);
        // Any read error, whatever its kind, surfaces as SessionError::WaveformRead.
        EXPECT_EQ(result.error,
                  c.error == ReadError::None ? SessionError::None : SessionError::WaveformRead)
            << c.name;
        EXPECT_EQ(records.settings.SampleRateCode, c.rate) << c.name;
        // Index kTransferSamples lies past the transferred samples; it must read 0, which only a
        // clear of the whole row can give.
        EXPECT_EQ(records.output.rows[kOutputRow][kTransferSamples], 0) << c.name;
        EXPECT_EQ(Downloaded(run.card.io), c.samples) << c.name;
        if (c.error != ReadError::None) {
            EXPECT_EQ(result.path, path) << c.name;
        }
    }
}

// Failure results carry the operating system's text for an open error, and for a bad value its
// line counted from 1 and the value as written, leading space included.
TEST(LoadTest, FailuresSayWhereAndWhy) {
    testing::TempFolder folder;
    const std::string path = folder.File("input.csv");
    DetectedSession run;

    SessionResult result = run.session.Load(path);
    EXPECT_EQ(result.error, SessionError::WaveformRead);
    EXPECT_EQ(result.reason, "No such file or directory");

    testing::WriteBytes(path, "[SampleRate]\r\n 49\r\n[Data]\r\n 1\r\n 1e6\r\n");
    result = run.session.Load(path);
    EXPECT_EQ(result.line, 5);
    EXPECT_EQ(result.value, " 1e6");
    EXPECT_FALSE(result.reason.empty());
}

// Samples from memory go through the same clearing, rate setting and download as a file.
TEST(LoadTest, SamplesFromMemoryTakeTheSameWayToTheCard) {
    DetectedSession run;
    const std::vector<int16_t> ramp = Ramp(kTransferSamples);
    run.session.records().output.rows[kOutputRow][kTransferSamples] = 5;
    EXPECT_TRUE(
        run.session.Load(std::span<const int16_t, kTransferSamples>(ramp.data(), 8192), 51).ok());
    EXPECT_EQ(run.session.records().settings.SampleRateCode, 51);
    EXPECT_EQ(run.session.records().output.rows[kOutputRow][kTransferSamples], 0);
    EXPECT_EQ(Downloaded(run.card.io), ramp);
}

// GO writes the first four settings fields in order, then the start command; the measured rows are
// pre-filled with -5 so the clearing of A and B, and the untouched output row, are visible.
TEST(GoTest, ClearsTheChannelRowsThenStartsTheCard) {
    DetectedSession run;
    SharedRecords& records = run.session.records();
    records.settings = {16, 1, 0, 7, 1, 1};
    for (auto& row : records.measured.rows) row.fill(-5);

    EXPECT_TRUE(run.session.Go().ok());
    SampleRow zeros{}, untouched;
    untouched.fill(-5);
    EXPECT_EQ(records.measured.rows[kChannelARow], zeros);
    EXPECT_EQ(records.measured.rows[kChannelBRow], zeros);
    EXPECT_EQ(records.measured.rows[kOutputRow], untouched);
    // Registers 12, 13, 10, 11 then the control register 8 with command 7.
    EXPECT_EQ(run.card.io.WritesTo(kPortA), (std::vector<int16_t>{16, 1, 0, 7, 7}));

    // STOP is the single command write on port A.
    run.card.io.ClearLog();
    EXPECT_TRUE(run.session.Stop().ok());
    EXPECT_EQ(run.card.io.WritesTo(kPortA), std::vector<int16_t>{7});
}

// Without AnswerCard, the default PortRecorder answers that no card is present.
TEST(NoCardTest, EveryCardStepRefusesWithoutTouchingAPortABufferOrAFile) {
    testing::TempFolder folder;
    const std::string wave = folder.File("input.csv");
    testing::WriteBytes(wave, WaveformBytes(49, Ramp(kTransferSamples)));
    testing::PortRecorder io;  // answers "no card"
    MeasurementSession session(io, kFixedClock);
    EXPECT_EQ(session.DetectCard().error, SessionError::NoCard);
    io.ClearLog();
    SharedRecords& records = session.records();
    records.output.rows[kOutputRow].fill(1234);
    for (auto& row : records.measured.rows) row.fill(-5);
    // The copy is taken after filling, so any later change to the records shows in the
    // comparisons.
    const auto before = std::make_unique<SharedRecords>(records);
    const std::vector<int16_t> ramp = Ramp(kTransferSamples);

    EXPECT_EQ(session.Load(wave).error, SessionError::NoCard);
    EXPECT_EQ(session.Load(std::span<const int16_t, kTransferSamples>(ramp.data(), 8192), 3).error,
              SessionError::NoCard);
    EXPECT_EQ(session.Go().error, SessionError::NoCard);
    EXPECT_EQ(session.Stop().error, SessionError::NoCard);
    EXPECT_EQ(session.Upload().error, SessionError::NoCard);
    EXPECT_EQ(session.Save(folder.File("default.csv")).error, SessionError::NoCard);
    int16_t value = 0;
    Card& card = session.card();
    // The Card methods are refused directly as well, not only through the session.
    EXPECT_EQ(card.SetPortDirection(7), CardStatus::NoCard);
    EXPECT_EQ(card.WriteRegister(8, 7), CardStatus::NoCard);
    EXPECT_EQ(card.ReadRegister(8, value), CardStatus::NoCard);
    EXPECT_EQ(card.DownloadSamples(0, 8192, 2, records.output), CardStatus::NoCard);
    EXPECT_EQ(card.UploadScaledSamples(0, 8192, 0, records.measured), CardStatus::NoCard);
    EXPECT_EQ(card.UploadSignedSamples(0, 8192, 2, records.measured), CardStatus::NoCard);

    // Not even the control register is read once detection has failed.
    EXPECT_TRUE(io.accesses().empty());
    EXPECT_EQ(records.output.rows, before->output.rows);
    EXPECT_EQ(records.measured.rows, before->measured.rows);
    EXPECT_EQ(records.settings, before->settings);
    // Only the input file remains, so the refused Save created nothing.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"input.csv"});
}

// With settings all zero, the head written is all zeros.
TEST(SaveTest, UploadsThreeRowsThenWritesThemOutputChannelFirst) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    DetectedSession run;  // no settings loaded yet: all zero

    EXPECT_TRUE(run.session.Save(path).ok());
    // Each upload selects its row's read address on port C first: rows 0, 1, 2.
    std::vector<int16_t> selects;
    // Port C also gets other writes, so only the three read-address selects are kept; 3 × 8192
    // means one select per sample per row.
    for (int16_t value : run.card.io.WritesTo(kPortC))
        if (value == 51 || value == 53 || value == 55) selects.push_back(value);
    EXPECT_EQ(selects.size(), 3u * 8192u);

    const std::string bytes = testing::ReadBytes(path);
    // The head up to [Data] is compared exactly, trailing spaces after the title and Created lines
    // included.
    EXPECT_EQ(bytes.substr(0, bytes.find("[Data]")),
              "Kelm Output file \r\nCreated:02-03-2001 04:05:06 \r\n[SampleRate]\r\n 0\r\n"
              "[LoopCount]\r\n 0\r\n[MemoryBlock]\r\n 0\r\n 0\r\n[Channelin]\r\n 0\r\n 0\r\n");
    // Output channel (signed: 1), then channels A and B (scaled: 8192).
    EXPECT_NE(bytes.find("[Data]\r\n 1, 8192, 8192\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\r\n 1, 8192, 8192\r\n"));
}

// A path in a folder that does not exist fails only at writing; the uploads already happened.
TEST(SaveTest, BadNameThenGoodNameUploadsEachTime) {
    testing::TempFolder folder;
    DetectedSession run;
    const std::string bad = folder.File("missing/default.csv");

    const SessionResult failed = run.session.Save(bad);
    EXPECT_EQ(failed.error, SessionError::ResultsWrite);
    EXPECT_EQ(failed.path, bad);
    EXPECT_EQ(failed.reason, "No such file or directory");
    EXPECT_EQ(run.session.records().measured.rows[kChannelBRow][10], 8192);  // the uploads stay
    const std::size_t reads = run.card.io.reads().size();
    // Three rows, two reads per sample (low and high byte), 8192 samples each.
    EXPECT_EQ(reads, 3u * 2u * 8192u);

    EXPECT_TRUE(run.session.Save(folder.File("default.csv")).ok());
    // The second Save uploads all three rows again instead of reusing the first upload.
    EXPECT_EQ(run.card.io.reads().size(), 2 * reads);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"default.csv"});
}

// FileSizeLimit caps file writes for this scope, so the write fails part way. The old file must
// still match byte for byte, and no other file may be left.
TEST(SaveTest, DiskFullHalfWayLeavesTheOldFileByteForByte) {
    testing::TempFolder folder;
    const std::string path = folder.File("default.csv");
    const std::string old_bytes = ResultsBytes();
    testing::WriteBytes(path, old_bytes);
    DetectedSession run;
    SessionResult result;
    {
        const testing::FileSizeLimit limit(100 * 1024);  // a results file is about 140 KB
        result = run.session.Save(path);
    }
    EXPECT_EQ(result.error, SessionError::ResultsWrite);
    EXPECT_TRUE(testing::ReadBytes(path) == old_bytes);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"default.csv"});
}

// Saving over the waveform file replaces it with a results file; loading that takes the output
// column (all raw 1) and the saved rate code 17.
TEST(SaveTest, SavingOverTheWaveformFileThenLoadingTakesTheOutputColumn) {
    testing::TempFolder folder;
    const std::string path = folder.File("same.csv");
    testing::WriteBytes(path, WaveformBytes(49, Ramp(kTransferSamples)));
    DetectedSession run;
    run.session.records().settings = {17, 1, 0, 7, 1, 1};
    ASSERT_TRUE(run.session.Save(path).ok());

    run.session.records().settings.SampleRateCode = 0;
    EXPECT_TRUE(run.session.Load(path).ok());
    EXPECT_EQ(run.session.records().settings.SampleRateCode, 17);
    for (int i = 0; i < kTransferSamples; ++i)
        ASSERT_EQ(run.session.records().output.rows[kOutputRow][i], 1) << i;
}

// The settings record round-trips through the file; reading a missing file or writing into a
// missing folder each reports its own error and path, and no settings step touches a port.
TEST(SettingsTest, LoadAndSaveTheSessionsRecord) {
    testing::TempFolder folder;
    const std::string path = folder.File("KELM.ini");
    DetectedSession run;
    run.session.records().settings = {49, 3, 1, 6, 1, 0};
    ASSERT_TRUE(run.session.SaveSettings(path).ok());
    run.session.records().settings = {};
    ASSERT_TRUE(run.session.LoadSettings(path).ok());
    EXPECT_EQ(run.session.records().settings, (AcquisitionSettings{49, 3, 1, 6, 1, 0}));

    const SessionResult missing = run.session.LoadSettings(folder.File("none.ini"));
    EXPECT_EQ(missing.error, SessionError::SettingsRead);
    EXPECT_EQ(missing.path, folder.File("none.ini"));
    const SessionResult unwritable = run.session.SaveSettings(folder.File("no/KELM.ini"));
    EXPECT_EQ(unwritable.error, SessionError::SettingsWrite);
    EXPECT_TRUE(run.card.io.accesses().empty());
}

}  // namespace
}  // namespace kelm
