#include "session/frequency_response_run.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "files/sample_rate_table.h"

namespace kelm {

namespace {

constexpr int16_t kControlRegister = 8;  // reads 1 while a measurement runs

// Puts the session's settings back however the run ends.
class SettingsKeeper {
public:
    explicit SettingsKeeper(MeasurementSession& session)
        : session_(session), kept_(session.records().settings) {}
    ~SettingsKeeper() { session_.records().settings = kept_; }
    SettingsKeeper(const SettingsKeeper&) = delete;
    SettingsKeeper& operator=(const SettingsKeeper&) = delete;

private:
    MeasurementSession& session_;
    AcquisitionSettings kept_;
};

bool Running(MeasurementSession& session) {
    int16_t control = 0;
    return session.card().ReadRegister(kControlRegister, control) == CardStatus::Done &&
           control == 1;
}

// GO and STOP both write the one toggle command: STOP only a card that runs, so that a card
// that ended by itself is not started again, and never GO a running one.
SessionResult StopIfRunning(MeasurementSession& session) {
    if (!Running(session)) return {};
    return session.Stop();
}

// One measurement of `samples`: LOAD from memory, GO, wait, STOP, upload. Cancelled when the
// wait was; the card is stopped either way.
enum class Step { Done, Failed, Cancelled };

Step Measure(MeasurementSession& session, std::span<const int16_t> samples, int16_t rate_code,
             int16_t loops, double seconds, const RecordingWait& wait, FrequencyResponseRun& run) {
    if (run.session = StopIfRunning(session); !run.session.ok()) return Step::Failed;
    if (run.session = session.Load(samples.first<kTransferSamples>(), rate_code);
        !run.session.ok()) {
        return Step::Failed;
    }
    AcquisitionSettings& settings = session.records().settings;
    settings.LoopCount = loops;
    settings.MemoryBlockStart = 0;
    settings.MemoryBlockEnd = 8;
    if (run.session = session.Go(); !run.session.ok()) return Step::Failed;
    ++run.measurements;
    const bool waited = !wait || wait(seconds);
    if (run.session = StopIfRunning(session); !run.session.ok()) return Step::Failed;
    if (!waited) return Step::Cancelled;
    if (run.session = session.Upload(); !run.session.ok()) return Step::Failed;
    return Step::Done;
}

std::span<const int16_t> Row(const MeasuredWave& measured, int row) {
    return std::span<const int16_t>(measured.rows[row]).first(kTransferSamples);
}

}  // namespace

double RecordingSeconds(int16_t loop_count, double sample_rate_hz) {
    return kTransferSamples * static_cast<double>(loop_count) / sample_rate_hz;
}

RecordingWait SleepingWait(const std::atomic<bool>* cancel) {
    return [cancel](double seconds) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(seconds));
        while (true) {
            if (cancel != nullptr && cancel->load()) return false;
            const auto now = Clock::now();
            if (now >= end) return true;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(end - now, std::chrono::milliseconds(20)));
        }
    };
}

FrequencyResponseRun MeasureFrequencyResponse(MeasurementSession& session,
                                              const FrequencyResponseRequest& request,
                                              const RecordingWait& wait,
                                              const RunProgress& progress,
                                              const AverageProgress& average_progress) {
    FrequencyResponseRun run;
    const SampleRateEntry* rate = SampleRateByCode(request.rate_code);
    if (rate == nullptr) {
        run.error = RunError::RateCode;
        return run;
    }
    if (request.loop_count < 2 || request.loop_count > 255) {
        run.error = RunError::LoopCount;
        return run;
    }
    if (request.averages < 1 || request.averages > analysis::kMaxAverages) {
        run.error = RunError::Averages;
        return run;
    }
    analysis::StimulusRequest stimulus = request.stimulus;
    stimulus.sample_rate_hz = rate->hertz;
    run.stimulus_problem = analysis::CheckStimulusRequest(stimulus);
    if (run.stimulus_problem != analysis::StimulusProblem::None) {
        run.error = RunError::Stimulus;
        return run;
    }
    if (!session.card().detected()) {
        if (run.session = session.DetectCard(); !run.session.ok()) {
            run.error = RunError::Session;
            return run;
        }
    }

    const SettingsKeeper keeper(session);
    const std::vector<int> bins = analysis::StimulusBins(stimulus);
    const double seconds = RecordingSeconds(request.loop_count, stimulus.sample_rate_hz);
    const MeasuredWave& measured = session.records().measured;
    std::vector<analysis::BinEstimate> estimates;

    const bool single = stimulus.mode == analysis::StimulusMode::Single;
    const int total = single ? 1 : static_cast<int>(bins.size());
    for (int done = 0; done < total; ++done) {
        if (progress && !progress(done, total)) {
            run.error = RunError::Cancelled;
            break;
        }
        const std::vector<int16_t> samples =
            single ? analysis::MultisineStimulus(bins, stimulus.amplitude)
                   : analysis::SineStimulus(bins[done], stimulus.amplitude);
        analysis::RecordingAverage average(kTransferSamples);
        for (int k = 1; k <= request.averages && run.error == RunError::None; ++k) {
            if (average_progress && !average_progress(k, request.averages)) {
                run.error = RunError::Cancelled;
                break;
            }
            const Step step = Measure(session, samples, request.rate_code, request.loop_count,
                                      seconds, wait, run);
            if (step == Step::Failed) {
                run.error = RunError::Session;
                return run;
            }
            if (step == Step::Cancelled) {
                run.error = RunError::Cancelled;
                break;
            }
            average.Add(Row(measured, kChannelARow), Row(measured, kChannelBRow));
        }
        run.averaged = average.count();
        if (average.count() > 0) {
            const std::span<const int> measured_bins =
                single ? std::span<const int>(bins) : std::span<const int>(&bins[done], 1);
            const std::vector<double> mean_a = average.MeanA(), mean_b = average.MeanB();
            std::vector<analysis::BinEstimate> now = analysis::EstimateBins(
                std::span<const double>(mean_a), std::span<const double>(mean_b), measured_bins,
                stimulus.sample_rate_hz);
            estimates.insert(estimates.end(), now.begin(), now.end());
        }
        if (run.error != RunError::None) break;
        if (done + 1 == total && progress) progress(total, total);
    }
    run.response = analysis::BuildResponse(std::move(estimates));
    return run;
}

}  // namespace kelm
