/*
 * Tests the sample transfers between the card and the wave buffers. DownloadSamples sends one row
 * of an OutputWave, and UploadSignedSamples and UploadScaledSamples fill one row of a
 * MeasuredWave. Each transfer writes its start value to register 9, moves count samples from index
 * 0 through ports A, B and C, and ends with closing steps. The PortRecorder log is compared with
 * logs built from Mode1, Mode7 and Register9. Buffers are prefilled with kSentinel to show which
 * entries were touched. Later tests cover the 1024-sample block boundaries, the BetweenBlocks
 * hook, cancellation and scripted library failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "card/card.h"
#include "support/port_recorder.h"

namespace kelm::card {
namespace {

using kelm::testing::PortAccess;
using kelm::testing::PortRecorder;
using Log = std::vector<PortAccess>;

constexpr CardPorts kPorts{768, 769, 770, 771, 784};
constexpr int16_t kA = 768, kB = 769, kC = 770, kControl = 771, kBuffer = 784;
// None of the scripted uploads produces −5, so any entry still holding it was left alone.
constexpr int16_t kSentinel = -5;

Log operator+(Log left, const Log& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}
PortAccess W(int16_t port, int16_t value) { return PortAccess::Write(port, value); }
PortAccess R(int16_t port, int16_t value) { return PortAccess::Read(port, value); }
Log Mode1() { return {W(kBuffer, 21), W(kControl, 146), W(kBuffer, 53), W(kBuffer, 32)}; }
Log Mode7() { return {W(kBuffer, 21), W(kControl, 128), W(kBuffer, 63), W(kBuffer, 42)}; }
// Twelve writes of the start value to register 9: C 9, A value, C 41, C 9, between two Mode7 runs.
Log Register9(int16_t sent) {
    return Mode7() + Log{W(kC, 9), W(kA, sent), W(kC, 41), W(kC, 9)} + Mode7();
}

MeasuredWave FilledMeasured() {
    MeasuredWave measured;
    for (auto& row : measured.rows) row.fill(kSentinel);
    return measured;
}

// Returns head, then pattern repeated times times, then tail. It builds the per-sample port C
// writes of a full block.
std::vector<int16_t> Repeat(std::vector<int16_t> head, std::vector<int16_t> pattern, int times,
                            std::vector<int16_t> tail) {
    for (int i = 0; i < times; ++i) head.insert(head.end(), pattern.begin(), pattern.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(DownloadSamples, SendsLowByteOnAHighByteOnBUnderOneStrobe) {
    const struct {
        int16_t sample, a, b;
    } pairs[] = {{200, 200, 0},  {256, 0, 1},     {384, 128, 1},    {32767, 255, 127},
                 {-1, 255, 255}, {-200, 56, 255}, {-32768, 0, 128}, {0, 0, 0}};
    OutputWave output;
    output.rows[2].fill(kSentinel);
    for (std::size_t i = 0; i < std::size(pairs); ++i) output.rows[2][i] = pairs[i].sample;
    const OutputWave before = output;

    PortRecorder io;
    EXPECT_EQ(DownloadSamples(io, kPorts, 0, std::size(pairs), 2, output), CardStatus::Done);

    Log samples;
    for (const auto& p : pairs)
        samples = samples + Log{W(kA, p.a), W(kB, p.b), W(kC, 38), W(kC, 6)};
    // A download starts with Mode7 before Register9 and closes with one Mode7. The source row must
    // come back unchanged.
    EXPECT_EQ(io.accesses(), Mode7() + Register9(0) + samples + Mode7());
    EXPECT_EQ(output.rows, before.rows);
}

TEST(DownloadSamples, UsesTheRowsWriteAddress) {
    const struct {
        int16_t row, strobe_high, strobe_low;
    } cases[] = {{0, 34, 2}, {1, 36, 4}, {2, 38, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        OutputWave output;
        PortRecorder io;
        DownloadSamples(io, kPorts, 0, 2, c.row, output);
        EXPECT_EQ(io.WritesTo(kC), (std::vector<int16_t>{9, 41, 9, c.strobe_high, c.strobe_low,
                                                         c.strobe_high, c.strobe_low}));
    }
}

TEST(DownloadSamples, FullBlockPulsesPortCForEverySample) {
    OutputWave output;
    for (int i = 0; i < kBufferSamples; ++i) output.rows[2][i] = static_cast<int16_t>(i * 7);
    PortRecorder io;
    DownloadSamples(io, kPorts, 0, 8192, 2, output);
    EXPECT_EQ(io.WritesTo(kC), Repeat({9, 41, 9}, {38, 6}, 8192, {}));
    const std::vector<int16_t> a = io.WritesTo(kA), b = io.WritesTo(kB);
    ASSERT_EQ(a.size(), 8193u);  // register 9's value, then one low byte per sample
    ASSERT_EQ(b.size(), 8192u);
    // Sample 8191 is the last one sent; sample 8192 never moves.
    EXPECT_EQ(a.back() + 256 * b.back(), static_cast<uint16_t>(8191 * 7));
    // The total is 4 Mode7 writes, 12 Register9 writes, 4 per sample and 4 closing Mode7 writes,
    // which is 32788.
    EXPECT_EQ(io.accesses().size(), 4u + 12u + 4u * 8192u + 4u);
}

// Scripts each (lo, hi) pair as the card's answer and uploads them into row 2.
template <typename Upload>
MeasuredWave UploadPairs(const std::vector<int16_t>& bytes, Upload upload) {
    PortRecorder io;
    io.ScriptReads(bytes);
    MeasuredWave measured = FilledMeasured();
    // The count is the number of scripted byte pairs. The start is 0 and the hook is empty.
    upload(io, kPorts, 0, static_cast<int16_t>(bytes.size() / 2), 2, measured, {});
    return measured;
}

TEST(UploadSignedSamples, ReadsTwoBytesAsTwosComplement) {
    const struct {
        int16_t lo, hi, stored;
    } cases[] = {{255, 127, 32767}, {0, 128, -32768}, {255, 255, -1},
                 {0, 0, 0},         {1, 0, 1},        {56, 255, -200}};
    std::vector<int16_t> bytes;
    for (const auto& c : cases) bytes.insert(bytes.end(), {c.lo, c.hi});
    const MeasuredWave measured = UploadPairs(bytes, UploadSignedSamples);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(measured.rows[2][i], cases[i].stored);
    }
    EXPECT_EQ(measured.rows[2][std::size(cases)], kSentinel);
}

TEST(UploadScaledSamples, MapsRawToMinus8192To8192WithTiesToEven) {
    const struct {
        int raw;
        int16_t stored;
    } cases[] = {{0, 8192},   {1, 8192},   {2, 8192},      {3, 8191},     {6, 8190},
                 {32762, 2},  {32766, 0},  {32767, 0},     {32768, 0},    {32770, 0},
                 {32774, -2}, {32772, -1}, {65534, -8192}, {65535, -8192}};
    std::vector<int16_t> bytes;
    for (const auto& c : cases)
        bytes.insert(bytes.end(),
                     {static_cast<int16_t>(c.raw % 256), static_cast<int16_t>(c.raw / 256)});
    const MeasuredWave measured = UploadPairs(bytes, UploadScaledSamples);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].raw);
        EXPECT_EQ(measured.rows[2][i], cases[i].stored);
    }
}

TEST(UploadScaledSamples, NeverGrowsAsRawGrows) {
    PortRecorder io;
    // Even calls answer the low byte and odd calls the high byte of 8·(n / 2), so the last sample
    // reads raw 8191·8 = 65528.
    io.AnswerReads([n = 0](int16_t) mutable {
        // lo, hi of raw = 0, 8, 16, ... : every eighth raw value over the whole range
        const int raw = (n / 2) * 8;
        const int16_t byte = static_cast<int16_t>(n % 2 == 0 ? raw % 256 : raw / 256);
        ++n;
        return byte;
    });
    MeasuredWave measured;
    UploadScaledSamples(io, kPorts, 0, 8192, 0, measured);
    // Each sample must be no greater than the one before it.
    for (int i = 1; i < 8192; ++i) ASSERT_LE(measured.rows[0][i], measured.rows[0][i - 1]) << i;
    EXPECT_EQ(measured.rows[0][0], 8192);
    EXPECT_EQ(measured.rows[0][8191], -8190);  // raw 65528: f = -32760
}

TEST(Uploads, SetUpWithRegisterNineThenModeOneAndReadPortABeforeB) {
    PortRecorder io;
    io.ScriptReads({0x34, 0x12, 0xFF, 0xFF});
    MeasuredWave measured = FilledMeasured();
    EXPECT_EQ(UploadSignedSamples(io, kPorts, 0, 2, 1, measured), CardStatus::Done);
    // An upload starts with Register9 and then Mode1, with no leading Mode7. Each sample writes a
    // select value to C, reads A and then B, and writes a release value. The upload closes with 16
    // and 0 on C, then Mode7.
    const Log expected = Register9(0) + Mode1() +
                         Log{W(kC, 53), R(kA, 0x34), R(kB, 0x12), W(kC, 21),  //
                             W(kC, 53), R(kA, 0xFF), R(kB, 0xFF), W(kC, 21),  //
                             W(kC, 16), W(kC, 0)} +
                         Mode7();
    EXPECT_EQ(io.accesses(), expected);
    EXPECT_EQ(measured.rows[1][0], 0x1234);
    EXPECT_EQ(measured.rows[1][1], -1);
    EXPECT_EQ(measured.rows[1][2], kSentinel);
    EXPECT_EQ(measured.rows[0][0], kSentinel);
}

TEST(Uploads, FullBlockPortCPatternPerRow) {
    using UploadFn = CardResult (*)(PortIo&, const CardPorts&, int16_t, int16_t, int16_t,
                                    MeasuredWave&, const BetweenBlocks&);
    const struct {
        const char* name;
        UploadFn upload;
        int16_t row, select, release;
    } cases[] = {{"scaled A", UploadScaledSamples, 0, 51, 19},
                 {"scaled B", UploadScaledSamples, 1, 53, 21},
                 {"signed output", UploadSignedSamples, 2, 55, 23}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortRecorder io;
        MeasuredWave measured = FilledMeasured();
        c.upload(io, kPorts, 0, 8192, c.row, measured, {});
        EXPECT_EQ(io.WritesTo(kC), Repeat({9, 41, 9}, {c.select, c.release}, 8192, {16, 0}));
        const Log reads = io.reads();
        ASSERT_EQ(reads.size(), 2u * 8192u);
        for (std::size_t i = 0; i < reads.size(); ++i)
            ASSERT_EQ(reads[i].port, i % 2 == 0 ? kA : kB) << i;
        // A count of 8192 fills indices 0 to 8191 only, so index 8192 keeps the sentinel.
        EXPECT_EQ(measured.rows[c.row][8192], kSentinel);
        EXPECT_NE(measured.rows[c.row][8191], kSentinel);
    }
}

TEST(Transfers, StartValueGoesToRegisterNineOnlyAndSamplesStartAtZero) {
    PortRecorder io;
    io.ScriptReads({1, 0, 2, 0, 3, 0});
    MeasuredWave measured = FilledMeasured();
    UploadSignedSamples(io, kPorts, 5, 3, 0, measured);
    // Start 5 reaches port A only through register 9. Samples still land at index 0 onward, so
    // rows[0][3] keeps the sentinel.
    EXPECT_EQ(io.WritesTo(kA), (std::vector<int16_t>{5}));
    EXPECT_EQ(measured.rows[0][0], 1);
    EXPECT_EQ(measured.rows[0][2], 3);
    EXPECT_EQ(measured.rows[0][3], kSentinel);

    OutputWave output;
    output.rows[2][0] = 10;
    output.rows[2][5] = 50;
    PortRecorder down;
    DownloadSamples(down, kPorts, 5, 1, 2, output);
    // A download with start 5 sends rows[2][0] (10), not rows[2][5].
    EXPECT_EQ(down.WritesTo(kA), (std::vector<int16_t>{5, 10}));
}

TEST(Transfers, CountZeroOrLessRunsOnlySetUpAndClosing) {
    // Zero and negative counts still run the setup and closing writes, but move no sample.
    for (int16_t count : {0, -1, -32768}) {
        SCOPED_TRACE(count);
        OutputWave output;
        PortRecorder down;
        DownloadSamples(down, kPorts, 0, count, 2, output);
        EXPECT_EQ(down.accesses(), Mode7() + Register9(0) + Mode7());

        MeasuredWave measured = FilledMeasured();
        for (auto upload : {UploadSignedSamples, UploadScaledSamples}) {
            PortRecorder up;
            upload(up, kPorts, 0, count, 0, measured, {});
            EXPECT_EQ(up.accesses(), (Register9(0) + Mode1() + Log{W(kC, 16), W(kC, 0)} + Mode7()));
        }
        EXPECT_EQ(measured.rows[0][0], kSentinel);
    }
}

TEST(Transfers, CountAbove8193OrRowOutsideZeroToTwoIsRefusedWhole) {
    const struct {
        int16_t count, row;
    } cases[] = {{8194, 2}, {32767, 0}, {1, -1}, {1, 3}, {8192, 32767}, {0, -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << " row " << c.row);
        OutputWave output;
        MeasuredWave measured = FilledMeasured();
        const MeasuredWave before = measured;
        PortRecorder io;
        io.AnswerReads([](int16_t) -> int16_t { return 0x11; });
        EXPECT_EQ(DownloadSamples(io, kPorts, 0, c.count, c.row, output), CardStatus::Done);
        EXPECT_EQ(UploadSignedSamples(io, kPorts, 0, c.count, c.row, measured), CardStatus::Done);
        EXPECT_EQ(UploadScaledSamples(io, kPorts, 0, c.count, c.row, measured), CardStatus::Done);
        EXPECT_TRUE(io.accesses().empty());
        EXPECT_EQ(measured.rows, before.rows);
    }
}

TEST(Transfers, Count8193ReachesTheLastBufferSample) {
    PortRecorder io;
    io.AnswerReads([](int16_t port) -> int16_t { return port == kA ? 7 : 0; });
    MeasuredWave measured = FilledMeasured();
    // 8193 samples reach indices 0 to 8192, one more than a full 8192-sample run.
    UploadSignedSamples(io, kPorts, 0, 8193, 1, measured);
    EXPECT_EQ(measured.rows[1][8192], 7);
    EXPECT_EQ(io.reads().size(), 2u * 8193u);
}

// The three transfers, run with a hook between blocks; samples: how many moved.
struct TransferRun {
    // The result comes from aggregate initialisation. samples is counted afterwards from the log:
    // writes to B for a download, half the reads for an upload.
    CardResult result;
    int samples = 0;
};
using TransferUnderTest = TransferRun (*)(PortRecorder&, const BetweenBlocks&);
TransferRun RunDownload(PortRecorder& io, const BetweenBlocks& between) {
    OutputWave output;
    TransferRun run{DownloadSamples(io, kPorts, 0, 8192, 2, output, between)};
    run.samples = static_cast<int>(io.WritesTo(kB).size());
    return run;
}
TransferRun RunScaledUpload(PortRecorder& io, const BetweenBlocks& between) {
    MeasuredWave measured;
    TransferRun run{UploadScaledSamples(io, kPorts, 0, 8192, 0, measured, between)};
    run.samples = static_cast<int>(io.reads().size() / 2);
    return run;
}
TransferRun RunSignedUpload(PortRecorder& io, const BetweenBlocks& between) {
    MeasuredWave measured;
    TransferRun run{UploadSignedSamples(io, kPorts, 0, 8192, 2, measured, between)};
    run.samples = static_cast<int>(io.reads().size() / 2);
    return run;
}
const struct {
    const char* name;
    TransferUnderTest run;
    Log closing;  // the steps after the last sample
} kTransfers[] = {
    {"download", RunDownload, Mode7()},
    {"scaled upload", RunScaledUpload, Log{W(kC, 16), W(kC, 0)} + Mode7()},
    {"signed upload", RunSignedUpload, Log{W(kC, 16), W(kC, 0)} + Mode7()},
};

// True when the last tail.size() accesses equal tail. It is used to check a transfer's closing
// steps.
bool EndsWith(const Log& log, const Log& tail) {
    return log.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), log.end() - tail.size());
}

TEST(Transfers, AskBetweenBlocksAndStopThereWithTheirClosingSteps) {
    for (const auto& t : kTransfers) {
        SCOPED_TRACE(t.name);
        // A whole transfer asks between each two of its eight blocks, never after the last.
        PortRecorder whole;
        std::vector<int> asked;
        const TransferRun done = t.run(whole, [&asked](int samples) {
            asked.push_back(samples);
            return true;
        });
        EXPECT_EQ(done.result, CardStatus::Done);
        EXPECT_EQ(done.samples, 8192);
        // The hook receives the running total after each 1024-sample block, seven times for eight
        // blocks.
        EXPECT_EQ(asked, (std::vector<int>{1024, 2048, 3072, 4096, 5120, 6144, 7168}));

        // A no after two blocks: 2048 samples moved, then the closing steps as after any transfer.
        PortRecorder io;
        // The hook answers true at 1024 and false at 2048, so the transfer stops as Cancelled at
        // the second boundary.
        const TransferRun cancelled = t.run(io, [](int samples) { return samples < 2048; });
        EXPECT_EQ(cancelled.result, CardStatus::Cancelled);
        EXPECT_EQ(cancelled.samples, 2048);
        EXPECT_TRUE(EndsWith(io.accesses(), t.closing));
    }
}

TEST(Transfers, ALibraryThatFailsEndsTheTransferAtTheNextBlockWithItsWord) {
    for (const auto& t : kTransfers) {
        SCOPED_TRACE(t.name);
        PortRecorder io;
        io.FailAfter(3000, "/dev/kelm0: the card was removed");  // inside the first block
        bool asked = false;
        const TransferRun run = t.run(io, [&asked](int) { return asked = true; });
        EXPECT_EQ(run.result, CardStatus::Failed);
        EXPECT_EQ(run.result.reason, "/dev/kelm0: the card was removed");
        // Although the failure comes early, the first block of 1024 samples is finished before the
        // failure ends the transfer. The closing steps still run, and the library's reason text is
        // returned unchanged.
        EXPECT_EQ(run.samples, 1024);
        EXPECT_FALSE(asked) << "a failed library ends the transfer before the caller is asked";
        EXPECT_TRUE(EndsWith(io.accesses(), t.closing));
    }
}

TEST(Transfers, ALibraryFailureInTheLastBlockOrARegisterWriteIsReportedToo) {
    // After the last sample: the transfer is whole, and still failed.
    PortRecorder late;
    // A failure that arrives only near the end must still be reported as Failed, even though every
    // sample moved.
    late.FailAfter(4 * 8192, "gone");
    EXPECT_EQ(RunDownload(late, {}).result, CardStatus::Failed);

    PortRecorder io;
    io.FailAfter(0, "gone");
    EXPECT_EQ(WriteRegister(io, kPorts, 8, 7).reason, "gone");
    EXPECT_EQ(StopMeasurement(io, kPorts), CardStatus::Failed);
    int16_t value = 0;
    EXPECT_EQ(ReadRegister(io, kPorts, 8, value), CardStatus::Failed);
    // A failed read leaves 255 in value.
    EXPECT_EQ(value, 255);
    // GO stops at the first register that failed: the command is never sent on half the settings.
    PortRecorder go;
    go.FailAfter(5, "gone");
    EXPECT_EQ(StartMeasurement(go, kPorts, AcquisitionSettings{}), CardStatus::Failed);
    // Only the first register write, twelve accesses, happens before the start gives up.
    EXPECT_EQ(go.accesses().size(), 12u);
}

}  // namespace
}  // namespace kelm::card
