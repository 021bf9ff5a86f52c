// Frequency responses measured on the simulated card through the built libDOVPCC.so, held
// against the card model's own transfer function: an RC low-pass (1 kHz) behind the output's
// hold, H(e^jw) = (1 - a) e^-jw / (1 - a e^-jw), a = exp(-2 pi 1000 / fs).

#include "session/frequency_response_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "card/dovpcc_library.h"
#include "sim/trace_file.h"
#include "support/port_recorder.h"

namespace kelm {
namespace {

constexpr double kPi = std::numbers::pi;

std::complex<double> Model(double f, double fs) {
    // a is the pole of the 1 kHz RC low-pass at rate fs, about 0.541 at 10240 Hz. At f = 0, z is 1
    // and the gain is (1 - a) / (1 - a) = 1, which the dc_gain check expects. The factor z is the
    // one-sample hold, and it accounts for part of the phase.
    const double a = std::exp(-2 * kPi * 1000 / fs);
    const std::complex<double> z = std::polar(1.0, -2 * kPi * f / fs);
    return (1 - a) * z / (1.0 - a * z);
}

// A session on the simulated card that records every wait asked of it instead of sleeping (the
// simulated card records at GO). With a trace, every port access is written and flushed: a
// second per measurement under the sanitizers, so only the single runs keep one.
struct SimulatedRun {
    explicit SimulatedRun(bool traced = true) {
        // Every SimulatedRun built with traced = true opens the same trace file name.
        if (traced) trace.emplace("frequency_response_run.trace");
    }
    // A run without a trace counts as clean, because nothing was checked.
    bool Clean() const { return !trace || trace->Violations().empty(); }
    std::string Violations() const { return trace ? trace->Joined(trace->Violations()) : ""; }

    std::optional<sim::test::TraceFile> trace;
    card::DovpccLibrary io;
    // session is constructed from io, so io must be declared before it to be built first.
    MeasurementSession session{io};
    std::vector<double> waits;
    // The wait records the requested duration instead of sleeping. Returning true lets the
    // measurement go on; the cancel test uses a wait that returns false.
    RecordingWait wait = [this](double seconds) {
        waits.push_back(seconds);
        return true;
    };

    // Register 8 reads 1 after Go in the tests and 0 once a run has stopped the card. The initial
    // -1 shows up if the read leaves value untouched.
    int16_t ControlRegister() {
        int16_t value = -1;
        session.card().ReadRegister(8, value);
        return value;
    }
};

// Forty points from 20 Hz to 4000 Hz are expected, each within 0.1 dB and 1 degree of Model and
// none flagged. The fitted corner must lie within 10 Hz of 1 kHz and the DC gain within 0.01 of 1.
void ExpectWithinTheModel(const FrequencyResponseRun& run, double fs) {
    ASSERT_EQ(run.error, RunError::None);
    ASSERT_EQ(run.response.points.size(), 40u);
    for (const analysis::ResponsePoint& p : run.response.points) {
        const std::complex<double> h = Model(p.frequency_hz, fs);
        EXPECT_NEAR(p.gain_db, 20 * std::log10(std::abs(h)), 0.1) << p.frequency_hz << " Hz";
        EXPECT_NEAR(p.phase_deg, std::arg(h) * 180 / kPi, 1.0) << p.frequency_hz << " Hz";
        EXPECT_FALSE(p.flagged) << p.frequency_hz << " Hz, " << p.snr_db << " dB";
    }
    EXPECT_NEAR(run.response.points.front().frequency_hz, 20.0, 1e-9);
    EXPECT_NEAR(run.response.points.back().frequency_hz, 4000.0, 1e-9);
    ASSERT_TRUE(run.response.fit.has_value());
    EXPECT_NEAR(run.response.fit->corner_hz, 1000.0, 10.0);
    EXPECT_NEAR(run.response.fit->dc_gain, 1.0, 0.01);
}

TEST(FrequencyResponseRun, SingleModeMatchesTheModelInOneMeasurement) {
    SimulatedRun t;
    // These settings are deliberately unlike the run's own, so that the check at the end shows the
    // run put them back.
    t.session.records().settings = {.SampleRateCode = 0x10,
                                    .LoopCount = 1,
                                    .MemoryBlockStart = 3,
                                    .MemoryBlockEnd = 4,
                                    .ChannelInA = 1,
                                    .ChannelInB = 0};
    const AcquisitionSettings before = t.session.records().settings;
    std::vector<std::pair<int, int>> progress;
    const FrequencyResponseRun run =
        MeasureFrequencyResponse(t.session, {}, t.wait, [&](int done, int total) {
            progress.emplace_back(done, total);
            return true;
        });
    ExpectWithinTheModel(run, 10240.0);
    EXPECT_EQ(run.measurements, 1);
    // The single wait is 2 * 8192 / 10240 = 1.6 s, the same as RecordingSeconds(2, 10240.0) below.
    // It uses loop count 2 from the default request, not the LoopCount of 1 set above. Progress is
    // reported before and after the one measurement.
    EXPECT_EQ(t.waits, std::vector<double>{2 * 8192 / 10240.0});
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    // The program's settings are as they were, the card is stopped, the protocol clean.
    EXPECT_EQ(t.session.records().settings, before);
    EXPECT_EQ(t.ControlRegister(), 0);
    EXPECT_TRUE(t.Clean()) << t.Violations();
}

TEST(FrequencyResponseRun, SteppedModeMatchesTheModelOnePointPerMeasurement) {
    SimulatedRun t(false);
    FrequencyResponseRequest request;
    // Stepped mode records once per point, so with three loops each of the 40 waits is 3 * 8192 /
    // 10240 = 2.4 s.
    request.loop_count = 3;
    request.stimulus.mode = analysis::StimulusMode::Stepped;
    int calls = 0;
    const FrequencyResponseRun run =
        MeasureFrequencyResponse(t.session, request, t.wait, [&](int done, int total) {
            // Progress arrives once before the first point and once after each, 41 calls in all,
            // with done counting up from 0.
            EXPECT_EQ(done, calls++);
            EXPECT_EQ(total, 40);
            return true;
        });
    ExpectWithinTheModel(run, 10240.0);
    EXPECT_EQ(run.measurements, 40);
    EXPECT_EQ(calls, 41);
    EXPECT_EQ(t.waits, std::vector<double>(40, 3 * 8192 / 10240.0));
    EXPECT_EQ(t.ControlRegister(), 0);
    EXPECT_TRUE(t.Clean()) << t.Violations();
}

TEST(FrequencyResponseRun, OtherRatesFollowTheModelToo) {
    for (const auto& [code, fs, lower, upper] :
         {std::tuple{0x30, 20480.0, 50.0, 8000.0}, std::tuple{0x22, 51200.0, 100.0, 20000.0}}) {
        SimulatedRun t(false);
        FrequencyResponseRequest request;
        request.rate_code = static_cast<int16_t>(code);
        request.stimulus.lower_hz = lower;
        request.stimulus.upper_hz = upper;
        const FrequencyResponseRun run = MeasureFrequencyResponse(t.session, request, t.wait);
        ASSERT_EQ(run.error, RunError::None) << fs;
        for (const analysis::ResponsePoint& p : run.response.points) {
            EXPECT_NEAR(p.gain_db, 20 * std::log10(std::abs(Model(p.frequency_hz, fs))), 0.1)
                << fs << " / " << p.frequency_hz << " Hz";
        }
        ASSERT_TRUE(run.response.fit.has_value());
        EXPECT_NEAR(run.response.fit->corner_hz, 1000.0, 10.0) << fs;
    }
}

TEST(FrequencyResponseRun, ACardLeftRunningIsStoppedFirstNotToggledOff) {
    SimulatedRun t;
    ASSERT_TRUE(t.session.DetectCard().ok());
    t.session.records().settings = {.SampleRateCode = 0x31, .LoopCount = 1, .MemoryBlockEnd = 8};
    // Go leaves the card running, and register 8 confirms it is 1 before the run starts.
    ASSERT_TRUE(t.session.Go().ok());
    ASSERT_EQ(t.ControlRegister(), 1);
    const FrequencyResponseRun run = MeasureFrequencyResponse(t.session, {}, t.wait);
    ExpectWithinTheModel(run, 10240.0);
    EXPECT_EQ(t.ControlRegister(), 0);
}

TEST(FrequencyResponseRun, CancellingKeepsThePointsSoFarAndStopsTheCard) {
    SimulatedRun t(false);
    FrequencyResponseRequest request;
    request.stimulus.mode = analysis::StimulusMode::Stepped;
    // By the progress callback, between points...
    FrequencyResponseRun run = MeasureFrequencyResponse(t.session, request, t.wait,
                                                        [](int done, int) { return done < 3; });
    EXPECT_EQ(run.error, RunError::Cancelled);
    EXPECT_EQ(run.measurements, 3);
    EXPECT_EQ(run.response.points.size(), 3u);
    EXPECT_EQ(t.ControlRegister(), 0);

    // ...and by the wait, during a measurement: that point is not kept.
    int waits = 0;
    // The fifth wait refuses, so five measurements started but only the four that finished keep
    // their points.
    run = MeasureFrequencyResponse(t.session, request, [&](double) { return ++waits < 5; });
    EXPECT_EQ(run.error, RunError::Cancelled);
    EXPECT_EQ(run.measurements, 5);
    EXPECT_EQ(run.response.points.size(), 4u);
    EXPECT_EQ(t.ControlRegister(), 0);
    EXPECT_TRUE(t.Clean()) << t.Violations();
}

// The ideal card records the same data every time, so K averages give exactly one's curve; what
// averaging does to noise is tested on a noisy card model from the command line.
TEST(FrequencyResponseRun, AveragesRecordKTimesPerPointAndCancelKeepsThePartialMean) {
    SimulatedRun t(false);
    FrequencyResponseRequest request;
    request.stimulus.mode = analysis::StimulusMode::Stepped;
    request.stimulus.points = 3;
    const FrequencyResponseRun once = MeasureFrequencyResponse(t.session, request, t.wait);
    request.averages = 4;
    std::vector<std::pair<int, int>> seen;
    FrequencyResponseRun run =
        MeasureFrequencyResponse(t.session, request, t.wait, {}, nullptr, [&](int k, int averages) {
            seen.emplace_back(k, averages);
            return true;
        });
    ASSERT_EQ(run.error, RunError::None);
    EXPECT_EQ(run.measurements, 12);
    EXPECT_EQ(run.averaged, 4);
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen.front(), std::make_pair(1, 4));
    EXPECT_EQ(seen.back(), std::make_pair(4, 4));
    ASSERT_EQ(run.response.points.size(), once.response.points.size());
    for (std::size_t i = 0; i < run.response.points.size(); ++i) {
        EXPECT_EQ(run.response.points[i].response, once.response.points[i].response);
    }

    // Cancelled before the third recording of the second point: the first point whole and the
    // second from its two recordings.
    int calls = 0;
    run = MeasureFrequencyResponse(t.session, request, t.wait, {}, nullptr,
                                   [&](int, int) { return ++calls < 7; });
    EXPECT_EQ(run.error, RunError::Cancelled);
    EXPECT_EQ(run.measurements, 6);
    EXPECT_EQ(run.averaged, 2);
    EXPECT_EQ(run.response.points.size(), 2u);
    EXPECT_EQ(t.ControlRegister(), 0);
}

TEST(FrequencyResponseRun, RefusedRequestsTouchNoPort) {
    struct Case {
        std::string name;
        FrequencyResponseRequest request;
        RunError error;
        analysis::StimulusProblem problem = analysis::StimulusProblem::None;
    };
    FrequencyResponseRequest bad_code, one_loop, too_many_loops, high_range, no_average,
        too_many_averages;
    // Rate code 0x34 must be refused.
    bad_code.rate_code = 0x34;
    no_average.averages = 0;
    too_many_averages.averages = 257;
    one_loop.loop_count = 1;
    too_many_loops.loop_count = 256;
    // Half of 10240 Hz is 5120 Hz, so a 6000 to 7000 Hz range cannot be measured.
    high_range.stimulus.lower_hz = 6000;  // above half of 10.24 kHz
    high_range.stimulus.upper_hz = 7000;
    const Case cases[] = {
        {"rate code", bad_code, RunError::RateCode},
        {"one loop", one_loop, RunError::LoopCount},
        {"256 loops", too_many_loops, RunError::LoopCount},
        {"range", high_range, RunError::Stimulus, analysis::StimulusProblem::Range},
        {"no average", no_average, RunError::Averages},
        {"257 averages", too_many_averages, RunError::Averages},
    };
    for (const Case& c : cases) {
        kelm::testing::PortRecorder io;
        // The recorder answers as a card would, so these cases fail only on validation. The empty
        // access list shows that validation happens before any port is touched.
        io.AnswerCard(768, 784);
        MeasurementSession session(io);
        const FrequencyResponseRun run = MeasureFrequencyResponse(session, c.request, {});
        EXPECT_EQ(run.error, c.error) << c.name;
        EXPECT_EQ(run.stimulus_problem, c.problem) << c.name;
        EXPECT_TRUE(io.accesses().empty()) << c.name;
    }

    // Without AnswerCard no card is found, so the run ends with a session error and makes no
    // measurement.
    kelm::testing::PortRecorder absent;
    MeasurementSession session(absent);
    const FrequencyResponseRun run = MeasureFrequencyResponse(session, {}, {});
    EXPECT_EQ(run.error, RunError::Session);
    EXPECT_EQ(run.session.error, SessionError::NoCard);
    EXPECT_EQ(run.measurements, 0);
}

TEST(FrequencyResponseRun, SleepingWaitSleepsAndEndsEarlyOnCancel) {
    std::atomic<bool> cancel = false;
    const RecordingWait wait = SleepingWait(&cancel);
    const auto start = std::chrono::steady_clock::now();
    // A wait that is not cancelled sleeps at least its full duration and returns true.
    EXPECT_TRUE(wait(0.05));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    cancel = true;
    const auto cancelled = std::chrono::steady_clock::now();
    // With the flag set, a 60 s wait returns false within 5 s.
    EXPECT_FALSE(wait(60.0));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
    // Two loops at 10240 Hz give 2 * 8192 / 10240 = 1.6 s, the duration the recording waits above
    // are built from.
    EXPECT_DOUBLE_EQ(RecordingSeconds(2, 10240.0), 1.6);
}

}  // namespace
}  // namespace kelm
