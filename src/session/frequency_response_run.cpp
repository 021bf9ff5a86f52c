/*
 * Measures a frequency response. The request is checked first: rate code, loop count, average
 * count and stimulus, with the card detected if that has not happened yet. After that, either one
 * multisine point or one sine point per bin is measured, each averaged over request.averages
 * recordings and turned into bin estimates that BuildResponse combines. Cancelling keeps the
 * estimates gathered so far, a session failure returns without a response, and the session's
 * settings are put back on every exit after the checks.
 */
#include "session/frequency_response_run.h"

#include <span>
#include <utility>
#include <vector>

#include "files/sample_rate_table.h"

namespace kelm {

namespace {

// Puts the session's settings back however the run ends.
class SettingsKeeper {
public:
    // Copies the settings when constructed and writes them back in the destructor, so the early
    // return, the cancel break and the normal end all restore them.
    explicit SettingsKeeper(MeasurementSession& session)
        : session_(session), kept_(session.records().settings) {}
    ~SettingsKeeper() { session_.records().settings = kept_; }
    SettingsKeeper(const SettingsKeeper&) = delete;
    SettingsKeeper& operator=(const SettingsKeeper&) = delete;

private:
    MeasurementSession& session_;
    AcquisitionSettings kept_;
};

}  // namespace

FrequencyResponseRun MeasureFrequencyResponse(MeasurementSession& session,
                                              const FrequencyResponseRequest& request,
                                              const RecordingWait& wait,
                                              const RunProgress& progress,
                                              const CancelToken* cancel,
                                              const AverageProgress& average_progress) {
    FrequencyResponseRun run;
    // A rate code that is not in the table gives RateCode.
    const SampleRateEntry* rate = SampleRateByCode(request.rate_code);
    if (rate == nullptr) {
        run.error = RunError::RateCode;
        return run;
    }
    // Loop counts from 2 to 255 are accepted.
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
    // Detects only when no card is known yet; a failed detection comes back in run.session.
    if (!session.card().detected()) {
        if (run.session = session.DetectCard(); !run.session.ok()) {
            run.error = RunError::Session;
            return run;
        }
    }

    // Constructed after all the checks, so a rejected request never touches the settings.
    const SettingsKeeper keeper(session);
    const std::vector<int> bins = analysis::StimulusBins(stimulus);
    // The whole memory, blocks 0 to 8, played loop_count times; the channel enables as they are.
    AcquisitionSettings settings = session.records().settings;
    settings.LoopCount = request.loop_count;
    settings.MemoryBlockStart = 0;
    settings.MemoryBlockEnd = 8;
    std::vector<analysis::BinEstimate> estimates;

    const bool single = stimulus.mode == analysis::StimulusMode::Single;
    // With five bins, a sweep measures five points of one sine each, while single mode measures
    // once with all five bins in one multisine.
    const int total = single ? 1 : static_cast<int>(bins.size());
    for (int done = 0; done < total; ++done) {
        // Asked before each point; false cancels before that point is measured.
        if (progress && !progress(done, total)) {
            run.error = RunError::Cancelled;
            break;
        }
        const std::vector<int16_t> samples =
            single ? analysis::MultisineStimulus(bins, stimulus.amplitude)
                   : analysis::SineStimulus(bins[done], stimulus.amplitude);
        // The point's recordings, averaged sample by sample; a cancel keeps the mean so far.
        analysis::RecordingAverage average(kTransferSamples);
        // The loop condition also stops the averaging once an error is set.
        for (int k = 1; k <= request.averages && run.error == RunError::None; ++k) {
            if (average_progress && !average_progress(k, request.averages)) {
                run.error = RunError::Cancelled;
                break;
            }
            const MeasurementResult measured = MeasureOnce(
                session, Stimulus::Samples(samples, request.rate_code), settings, {}, cancel,
                wait ? wait : [](double) { return true; });
            // Counts every recording that started, including one that then failed.
            run.measurements += measured.started ? 1 : 0;
            if (measured.session.error == SessionError::Cancelled) {
                run.error = RunError::Cancelled;
                break;
            }
            // A session failure returns before BuildResponse, so run.response is left empty.
            if (!measured.ok()) {
                run.session = measured.session;
                run.error = RunError::Session;
                return run;
            }
            average.Add(measured.recording.channel_a, measured.recording.channel_b);
        }
        // Holds the count of the most recent point only, which after a cancel may be fewer than
        // requested.
        run.averaged = average.count();
        if (average.count() > 0) {
            // A sweep point estimates only its own bin, bins[done].
            const std::span<const int> measured_bins =
                single ? std::span<const int>(bins) : std::span<const int>(&bins[done], 1);
            const std::vector<double> mean_a = average.MeanA(), mean_b = average.MeanB();
            std::vector<analysis::BinEstimate> now = analysis::EstimateBins(
                std::span<const double>(mean_a), std::span<const double>(mean_b), measured_bins,
                stimulus.sample_rate_hz);
            estimates.insert(estimates.end(), now.begin(), now.end());
        }
        if (run.error != RunError::None) break;
        // Reported only after the last point finishes without error; its return value is ignored.
        if (done + 1 == total && progress) progress(total, total);
    }
    // After a cancel, this builds the response from the points estimated so far.
    run.response = analysis::BuildResponse(std::move(estimates));
    return run;
}

}  // namespace kelm
