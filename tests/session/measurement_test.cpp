// The whole measurement as one step on a recorded card: the port accesses of the window's
// commands in their order, the wait the settings give, cancellation between blocks of samples,
// and a card that fails half way.

#include "session/measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "files/temp_folder.h"
#include "support/port_recorder.h"

namespace kelm {
namespace {

using testing::PortAccess;

const Clock kFixedClock = [] { return CreationTime{2001, 2, 3, 4, 5, 6}; };
constexpr int16_t kBase = 768, kSecond = 784;
constexpr int16_t kPortA = kBase, kPortB = kBase + 1, kPortC = kBase + 2;
constexpr int16_t kRate10240 = 0x31;

// A card at 768, idle at the start (its control register's first read gives 0), whose every
// later read on port A gives 1: the control register says it records, each sample is raw 1.
struct RecordedSession {
    RecordedSession() : session(io, kFixedClock) {
        io.AnswerCard(kBase, kSecond);
        io.AnswerReads([](int16_t port) -> int16_t { return port == kPortA ? 1 : 0; });
        EXPECT_TRUE(session.DetectCard().ok());
        io.ClearLog();
        io.ScriptReads({0});
    }
    testing::PortRecorder io;
    MeasurementSession session;
};

std::vector<int16_t> Ramp() {
    std::vector<int16_t> samples(kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) samples[i] = static_cast<int16_t>(i * 7 - 20000);
    return samples;
}

const AcquisitionSettings kSettings{0, 2, 0, 8, 1, 0};

int Count(const std::vector<int16_t>& values, int16_t value) {
    return static_cast<int>(std::count(values.begin(), values.end(), value));
}

TEST(MeasureOnce, MakesTheAccessesOfTheWindowsCommandsAndWaitsTheRecordingTime) {
    const std::vector<int16_t> ramp = Ramp();

    // The same steps one by one, as the windows and the command line made them.
    RecordedSession reference;
    reference.session.StopIfRunning();
    reference.session.records().settings = kSettings;
    reference.session.Load(std::span<const int16_t, kTransferSamples>(ramp.data(), 8192),
                           kRate10240);
    reference.session.Go();
    reference.session.StopIfRunning();
    reference.session.Upload();

    RecordedSession run;
    std::vector<double> waits;
    std::vector<std::pair<MeasurementPhase, double>> seen;
    const MeasurementResult result = MeasureOnce(
        run.session, Stimulus::Samples(ramp, kRate10240), kSettings,
        [&seen](MeasurementPhase phase, double fraction) { seen.emplace_back(phase, fraction); },
        nullptr,
        [&waits](double seconds) {
            waits.push_back(seconds);
            return true;
        });

    ASSERT_TRUE(result.ok()) << result.session.reason;
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(run.io.accesses() == reference.io.accesses());
    EXPECT_EQ(waits, std::vector<double>{8192.0 * 2 / 10240});
    // The recording: what the card gave, with the settings it was given.
    AcquisitionSettings sent = kSettings;
    sent.SampleRateCode = kRate10240;
    EXPECT_EQ(result.recording.settings, sent);
    EXPECT_EQ(run.session.records().settings, sent);
    EXPECT_EQ(result.recording.channel_a, std::vector<int16_t>(kTransferSamples, 8192));
    EXPECT_EQ(result.recording.channel_b, std::vector<int16_t>(kTransferSamples, 8192));
    EXPECT_EQ(result.recording.output, std::vector<int16_t>(kTransferSamples, 1));
    // Progress: each phase in order, rising to 1.
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(static_cast<int>(seen[i].first), static_cast<int>(seen[i - 1].first));
        if (seen[i].first == seen[i - 1].first) {
            EXPECT_GE(seen[i].second, seen[i - 1].second);
        }
    }
    EXPECT_EQ(seen.front(), std::make_pair(MeasurementPhase::Transfer, 1024.0 / 8192));
    EXPECT_EQ(seen.back(), std::make_pair(MeasurementPhase::Upload, 1.0));
}

TEST(MeasureOnce, ACancelIsSeenBetweenBlocksAndTheCardIsStoppedOnceStarted) {
    const std::vector<int16_t> ramp = Ramp();
    const struct {
        const char* name;
        MeasurementPhase phase;  // the cancel comes in this phase's first progress call
        bool started;
        int samples_downloaded;
        int samples_uploaded;
    } cases[] = {
        {"during the download", MeasurementPhase::Transfer, false, 1024, 0},
        {"during the recording", MeasurementPhase::Recording, true, 8192, 0},
        {"during the upload", MeasurementPhase::Upload, true, 8192, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedSession run;
        CancelToken cancel{false};
        const MeasurementResult result = MeasureOnce(
            run.session, Stimulus::Samples(ramp, kRate10240), kSettings,
            [&](MeasurementPhase phase, double) {
                if (phase == c.phase) cancel = true;
            },
            &cancel, SleepingWait(&cancel));

        EXPECT_EQ(result.session.error, SessionError::Cancelled);
        EXPECT_EQ(result.started, c.started);
        EXPECT_TRUE(result.recording.channel_a.empty());
        EXPECT_EQ(static_cast<int>(run.io.WritesTo(kPortB).size()), c.samples_downloaded);
        EXPECT_EQ(static_cast<int>(run.io.reads().size()) - (c.started ? 2 : 1),
                  2 * c.samples_uploaded)
            << "reads of the control register aside";
        // The control register gets 7 (port C 8 + 32) for GO and STOP: never GO alone.
        const int commands = Count(run.io.WritesTo(kPortC), 40);
        EXPECT_EQ(commands, c.started ? 2 : 0);
    }
}

// Averaging is whole measurements one after another: a cancel before the second recording ends
// it there, after one GO and its STOP, and keeps nothing of the first.
TEST(MeasureAveraged, ACancelBetweenRecordingsKeepsNothingAndLeavesTheCardStopped) {
    const std::vector<int16_t> ramp = Ramp();
    RecordedSession run;
    std::vector<int> asked;
    const MeasurementResult result = MeasureAveraged(
        run.session, Stimulus::Samples(ramp, kRate10240), kSettings, 4, nullptr,
        [](double) { return true; },
        [&](int recording, int recordings) {
            asked.push_back(recording);
            EXPECT_EQ(recordings, 4);
            return recording < 2;
        });
    EXPECT_EQ(result.session.error, SessionError::Cancelled);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.recording.channel_a.empty());
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(Count(run.io.WritesTo(kPortC), 40), 2) << "one GO and one STOP";
}

TEST(MeasureOnce, ACardThatFailsHalfWayGivesNoRecordingAndNoFile) {
    const std::vector<int16_t> ramp = Ramp();
    // Accesses: the control register's read (11), the download (32788), GO (60), the read and
    // STOP (23), then three uploads of 32790 each.
    const struct {
        const char* name;
        std::size_t fail_after;
        bool started;
    } cases[] = {
        {"during the download", 10000, false},
        {"during the first upload", 40000, true},
        {"during the last upload", 32900 + 2 * 32800 + 10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedSession run;
        run.io.FailAfter(c.fail_after, "/dev/kelm0: the card was removed");
        const MeasurementResult result =
            MeasureOnce(run.session, Stimulus::Samples(ramp, kRate10240), kSettings, {}, nullptr,
                        [](double) { return true; });
        EXPECT_EQ(result.session.error, SessionError::CardFailed);
        EXPECT_EQ(result.session.reason, "/dev/kelm0: the card was removed");
        EXPECT_EQ(result.started, c.started);
        EXPECT_TRUE(result.recording.output.empty());
    }

    // SAVE on a card pulled during its uploads writes nothing.
    testing::TempFolder folder;
    RecordedSession save;
    save.io.FailAfter(50000, "/dev/kelm0: the card was removed");
    const SessionResult saved = save.session.Save(folder.File("default.csv"));
    EXPECT_EQ(saved.error, SessionError::CardFailed);
    EXPECT_EQ(saved.reason, "/dev/kelm0: the card was removed");
    EXPECT_TRUE(folder.Names().empty());
}

TEST(MeasureOnce, AWaveformFileIsReadWholeBeforeTheCardIsTouched) {
    testing::TempFolder folder;
    RecordedSession missing;
    const MeasurementResult unread =
        MeasureOnce(missing.session, Stimulus::File(folder.File("missing.csv")), kSettings, {},
                    nullptr, [](double) { return true; });
    EXPECT_EQ(unread.session.error, SessionError::WaveformRead);
    EXPECT_EQ(unread.session.path, folder.File("missing.csv"));
    EXPECT_TRUE(missing.io.accesses().empty());

    // A results file written by SAVE plays its output column at its own rate code.
    RecordedSession saving;
    saving.session.records().settings = {kRate10240, 1, 0, 8, 1, 1};
    ASSERT_TRUE(saving.session.Save(folder.File("results.csv")).ok());
    RecordedSession run;
    const MeasurementResult result =
        MeasureOnce(run.session, Stimulus::File(folder.File("results.csv")), kSettings, {}, nullptr,
                    [](double) { return true; });
    ASSERT_TRUE(result.ok()) << result.session.reason;
    EXPECT_EQ(result.recording.settings.SampleRateCode, kRate10240);
    for (int i = 0; i < kTransferSamples; ++i)
        ASSERT_EQ(run.session.records().output.rows[kOutputRow][i], 1) << i;
}

TEST(MeasureOnce, WithoutACardNothingIsTouched) {
    testing::PortRecorder io;
    MeasurementSession session(io, kFixedClock);
    const MeasurementResult result =
        MeasureOnce(session, Stimulus::Samples(Ramp(), kRate10240), kSettings);
    EXPECT_EQ(result.session.error, SessionError::NoCard);
    EXPECT_FALSE(result.started);
    EXPECT_TRUE(io.accesses().empty());
}

}  // namespace
}  // namespace kelm
