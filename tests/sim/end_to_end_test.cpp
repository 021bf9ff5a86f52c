// The measurement program's own card layer, bound at run time to the built libDOVPCC.so: what
// LOAD, GO, STOP and SAVE do to a card, checked on the data and on the trace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "card/dovpcc_library.h"
#include "common/acquisition_settings.h"
#include "common/card_ports.h"
#include "common/sample_buffers.h"
#include "session/card.h"
#include "trace_file.h"

namespace kelm::sim::test {
namespace {

// A 300 Hz sine with a 3 kHz one on top, at 10.24 kHz: the 1 kHz low-pass keeps most of the
// first and takes most of the second. Samples 0-9 carry the ends of the 16-bit range.
OutputWave TestWave() {
    OutputWave wave;
    SampleRow& row = wave.rows[kOutputRow];
    for (int i = 0; i < kTransferSamples; ++i) {
        const double t = i / 10240.0;
        row[i] =
            static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * 300 * t) +
                                             8000 * std::sin(2 * std::numbers::pi * 3000 * t)));
    }
    const int16_t edges[] = {-32768, -32767, -1, 0, 1, 255, 256, 32766, 32767, -256};
    std::copy(std::begin(edges), std::end(edges), row.begin());
    return wave;
}

// Amplitude of one frequency in a row, by correlation over whole periods.
double Amplitude(const SampleRow& row, double hz, int from, int to) {
    double re = 0, im = 0;
    for (int i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * i / 10240.0;
        re += row[i] * std::cos(phase);
        im += row[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / (to - from);
}

TEST(SimulatedCardEndToEnd, LoadGoStopSaveThroughTheBindingIsCleanAndRecordsBothPaths) {
    TraceFile trace("end_to_end_measurement.trace");
    card::DovpccLibrary io;
    CardPorts ports;
    Card card(io, ports);
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.LoadProblem();
    EXPECT_EQ(ports.PortA, 768);
    EXPECT_EQ(ports.PortControl, 771);
    EXPECT_EQ(ports.BufferControl, 784);

    const OutputWave output = TestWave();
    card.DownloadSamples(0, kTransferSamples, kOutputRow, output);
    const AcquisitionSettings settings{.SampleRateCode = 49,
                                       .LoopCount = 1,
                                       .MemoryBlockStart = 0,
                                       .MemoryBlockEnd = 8,
                                       .ChannelInA = 1,
                                       .ChannelInB = 1};
    MeasuredWave measured;
    card.StartMeasurement(settings);
    int16_t status = -1;
    card.ReadRegister(8, status);
    EXPECT_EQ(status, 1);  // running
    card.StopMeasurement();
    card.ReadRegister(8, status);
    EXPECT_EQ(status, 0);
    card.UploadScaledSamples(0, kTransferSamples, kChannelARow, measured);
    card.UploadScaledSamples(0, kTransferSamples, kChannelBRow, measured);
    card.UploadSignedSamples(0, kTransferSamples, kOutputRow, measured);

    const SampleRow& out = output.rows[kOutputRow];
    const SampleRow& a = measured.rows[kChannelARow];
    const SampleRow& b = measured.rows[kChannelBRow];
    const double pole = std::exp(-2 * std::numbers::pi * 1000 / 10240.0);
    double low_passed = 0;
    double held = 0;  // the output sample before this one: the hold delays it by one period
    for (int i = 0; i < kTransferSamples; ++i) {
        ASSERT_EQ(measured.rows[kOutputRow][i], out[i]) << "sample " << i;
        ASSERT_EQ(a[i], std::nearbyint(out[i] / 4.0)) << "sample " << i;
        low_passed = pole * low_passed + (1 - pole) * held;
        held = out[i];
        ASSERT_NEAR(b[i], low_passed / 4, 2.0) << "sample " << i;
    }
    // The device under test passes 300 Hz nearly whole and cuts 3 kHz to about a third.
    const int from = 1024, to = 1024 + 5120;  // 150 periods of 300 Hz, 1500 of 3 kHz
    EXPECT_NEAR(Amplitude(a, 300, from, to), 3000, 30);
    EXPECT_NEAR(Amplitude(a, 3000, from, to), 2000, 30);
    EXPECT_GT(Amplitude(b, 300, from, to), 0.85 * 3000);
    EXPECT_LT(Amplitude(b, 3000, from, to), 0.5 * 2000);

    const std::vector<std::string> lines = trace.Lines();
    EXPECT_TRUE(trace.Violations().empty()) << trace.Joined(trace.Violations());
    // Three transfers of 8192 samples at four accesses each, plus the download's.
    EXPECT_GT(lines.size(), 4u * 4 * kTransferSamples);
}

TEST(SimulatedCardEndToEnd, AbsentCardIsNotDetectedAndNoCommandReachesAPort) {
    const AbsentCard absent;
    TraceFile trace("end_to_end_absent.trace");
    card::DovpccLibrary io;
    CardPorts ports;
    Card card(io, ports);
    EXPECT_EQ(card.Detect(), CardStatus::NoCard);
    EXPECT_EQ(io.LoadProblem(), "");
    EXPECT_FALSE(ports.detected());

    OutputWave output = TestWave();
    MeasuredWave measured;
    EXPECT_EQ(card.DownloadSamples(0, kTransferSamples, kOutputRow, output), CardStatus::NoCard);
    EXPECT_EQ(card.StartMeasurement(AcquisitionSettings{.SampleRateCode = 49}), CardStatus::NoCard);
    EXPECT_EQ(card.StopMeasurement(), CardStatus::NoCard);
    EXPECT_EQ(card.UploadScaledSamples(0, kTransferSamples, kChannelARow, measured),
              CardStatus::NoCard);
    EXPECT_EQ(card.UploadSignedSamples(0, kTransferSamples, kOutputRow, measured),
              CardStatus::NoCard);
    EXPECT_TRUE(trace.Lines().empty()) << trace.Joined(trace.Lines());
}

TEST(SimulatedCardEndToEnd, AWrongSequenceIsReportedAsAViolation) {
    TraceFile trace("end_to_end_wrong.trace");
    card::DovpccLibrary io;
    CardPorts ports;
    Card card(io, ports);
    ASSERT_EQ(card.Detect(), CardStatus::Done) << io.LoadProblem();
    // A sample to port A before any direction is set: the 8255 comes up with every port an
    // input.
    io.OutPortByte(ports.PortA, 200);
    // A strobe on port C in the mode the upload leaves behind, with no address on it.
    card.SetPortDirection(7);
    io.OutPortByte(ports.PortC, 32);
    EXPECT_EQ(trace.Violations(),
              (std::vector<std::string>{"! write to port A (768) while it is an input",
                                        "! strobe with no address on port C"}));
}

}  // namespace
}  // namespace kelm::sim::test
