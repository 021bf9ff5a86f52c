/*
 * Runs one measurement on the card from start to finish, and an averaged run of several, on top of
 * a MeasurementSession. MeasureOnce turns the stimulus into kTransferSamples samples and a rate
 * code, stops a running card, loads the samples with the given settings, sends GO, waits the
 * recording time worked out from the sent settings, stops the card again, uploads the three rows
 * and copies them into the result. Each step's SessionResult goes through one failed lambda, so
 * the first failing step ends the call with its error. The cancel token is polled between transfer
 * blocks through Watch and during the wait through SleepingWait. MeasureAveraged repeats
 * MeasureOnce and writes the rounded mean of channels A and B back into the session's measured
 * rows.
 */
#include "session/measurement.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "analysis/recording_average.h"
#include "files/measurement_files.h"
#include "files/sample_rate_table.h"

namespace kelm {

namespace {

// A null token never cancels; the atomic load lets another thread or a signal handler set it at
// any time.
bool Cancelled(const CancelToken* cancel) { return cancel != nullptr && cancel->load(); }

// Between two blocks of a transfer: the phase's progress, then the cancel token.
card::BetweenBlocks Watch(MeasurementPhase phase, int samples, const MeasurementProgress& progress,
                          const CancelToken* cancel) {
    // progress is captured by reference, so the returned callback must not outlive the caller's
    // function; returning false ends the transfer as Cancelled. Example: 4096 of 8192 samples
    // reports 0.5.
    return [phase, samples, &progress, cancel](int done) {
        if (progress) progress(phase, static_cast<double>(done) / samples);
        return !Cancelled(cancel);
    };
}

// Copies only the first kTransferSamples of the row, so every recorded row has that length however
// long a SampleRow is.
std::vector<int16_t> Row(const MeasuredWave& measured, int row) {
    const SampleRow& samples = measured.rows[static_cast<std::size_t>(row)];
    return {samples.begin(), samples.begin() + kTransferSamples};
}

}  // namespace

// Example: loop_count 2 at 10240 Hz gives 8192 x 2 / 10240 = 1.6 seconds.
double RecordingSeconds(int16_t loop_count, double sample_rate_hz) {
    return kTransferSamples * static_cast<double>(loop_count) / sample_rate_hz;
}

RecordingWait SleepingWait(const CancelToken* cancel, std::function<void(double waited)> waited) {
    return [cancel, waited = std::move(waited)](double seconds) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        // A negative duration is clamped to zero, so the loop ends on its first pass after one
        // cancel check and one waited call.
        const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(std::max(seconds, 0.0)));
        // The cancel check comes before the end check, so a token that is already set returns
        // false even for a zero wait.
        while (true) {
            if (Cancelled(cancel)) return false;
            const auto now = Clock::now();
            if (waited) waited(std::chrono::duration<double>(now - start).count());
            if (now >= end) return true;
            // Sleeping the shorter of the time left and 20 ms means a cancel is seen within about
            // 20 ms.
            std::this_thread::sleep_for(
                std::min<Clock::duration>(end - now, std::chrono::milliseconds(20)));
        }
    };
}

// A file stimulus leaves samples empty and rate code 0; MeasureOnce reads the file and takes its
// rate code from there.
Stimulus Stimulus::File(std::string path) { return {std::move(path), {}, 0}; }

Stimulus Stimulus::Samples(std::span<const int16_t> samples, int16_t rate_code) {
    return {{}, {samples.begin(), samples.end()}, rate_code};
}

MeasurementResult MeasureOnce(MeasurementSession& session, const Stimulus& stimulus,
                              const AcquisitionSettings& settings,
                              const MeasurementProgress& progress, const CancelToken* cancel,
                              const RecordingWait& wait) {
    MeasurementResult result;
    // Stores each step's result and answers true on failure, so each step reads as if
    // (failed(...)) return result.
    auto failed = [&result](SessionResult step) {
        result.session = std::move(step);
        return !result.session.ok();
    };
    // Checked before any file is read, so without a card nothing is read or sent.
    if (!session.card().detected()) {
        failed({SessionError::NoCard, {}, 0, {}, "no card was detected"});
        return result;
    }

    // The samples and their rate, before the card is touched: a file that cannot be read whole
    // is no measurement.
    std::vector<int16_t> samples = stimulus.samples;
    int16_t rate_code = stimulus.rate_code;
    if (!stimulus.waveform_path.empty()) {
        const auto read = std::make_unique<WaveformRead>();
        if (failed(ReadWaveform(stimulus.waveform_path, *read))) return result;
        samples.assign(read->samples.begin(), read->samples.end());
        // A file's rate code wins over the settings'; a file without one keeps
        // settings.SampleRateCode.
        rate_code = read->rate_code.value_or(settings.SampleRateCode);
    }
    // Short input is padded with zeros and long input is cut, which the fixed-size span passed to
    // Load needs.
    samples.resize(kTransferSamples, 0);

    // LOAD; the settings go in first so that the load's rate code lands over them.
    if (failed(session.StopIfRunning())) return result;
    // Assigned before Load, which then writes rate_code into SampleRateCode; in the other order
    // the stimulus's rate would be lost.
    session.records().settings = settings;
    if (failed(session.Load(
            std::span<const int16_t, kTransferSamples>(samples.data(), kTransferSamples), rate_code,
            Watch(MeasurementPhase::Transfer, kTransferSamples, progress, cancel))))
        return result;
    // Reports the transfer as finished even when the last block callback stopped short of 1.0.
    if (progress) progress(MeasurementPhase::Transfer, 1.0);
    // A cancel after the load ends here, before GO, so the card never starts and needs no stop.
    if (Cancelled(cancel)) {
        failed({SessionError::Cancelled, {}, 0, {}, "cancelled before GO"});
        return result;
    }

    // GO, the recording, STOP if it still records. The card is stopped on every way out from
    // here, a cancelled wait included.
    if (failed(session.Go())) return result;
    // Set as soon as GO succeeds, so the caller learns the card was started even when a later step
    // fails.
    result.started = true;
    const AcquisitionSettings& sent = session.records().settings;
    // The time uses the settings as sent, which carry the stimulus's rate code; an unknown code
    // gives zero seconds, and a loop count below 1 counts as 1.
    const SampleRateEntry* rate = SampleRateByCode(sent.SampleRateCode);
    const double seconds =
        rate != nullptr ? RecordingSeconds(std::max<int16_t>(sent.LoopCount, 1), rate->hertz) : 0;
    if (progress) progress(MeasurementPhase::Recording, 0.0);
    bool recorded = false;
    if (wait) {
        // A caller's wait gets only the seconds; the recording phase's progress is reported only
        // by the default wait.
        recorded = wait(seconds);
    } else {
        // The default wait reports waited / seconds capped at 1, and nothing at all when seconds
        // is 0.
        recorded = SleepingWait(cancel, [&progress, seconds](double waited) {
            if (progress && seconds > 0)
                progress(MeasurementPhase::Recording, std::min(waited / seconds, 1.0));
        })(seconds);
    }
    // The stop comes before the cancel check, so a cancelled wait still leaves the card stopped.
    if (failed(session.StopIfRunning())) return result;
    if (!recorded || Cancelled(cancel)) {
        failed({SessionError::Cancelled, {}, 0, {}, "cancelled while the card recorded"});
        return result;
    }
    if (progress) progress(MeasurementPhase::Recording, 1.0);

    // The upload moves three rows, so its fraction is counted over 3 x kTransferSamples samples.
    if (failed(session.Upload(
            Watch(MeasurementPhase::Upload, 3 * kTransferSamples, progress, cancel))))
        return result;
    if (progress) progress(MeasurementPhase::Upload, 1.0);

    const MeasuredWave& measured = session.records().measured;
    // The rows are copied out of the session's measured wave, so later steps on the records do not
    // change this result.
    result.recording = {sent, Row(measured, kChannelARow), Row(measured, kChannelBRow),
                        Row(measured, kOutputRow)};
    return result;
}

MeasurementResult MeasureAveraged(MeasurementSession& session, const Stimulus& stimulus,
                                  const AcquisitionSettings& settings, int recordings,
                                  const CancelToken* cancel, const RecordingWait& wait,
                                  const RecordingStart& started) {
    // Out-of-range counts are clamped rather than refused: 0 becomes 1.
    recordings = std::clamp(recordings, 1, analysis::kMaxAverages);
    analysis::RecordingAverage average(kTransferSamples);
    MeasurementResult result;
    for (int k = 1; k <= recordings; ++k) {
        // A cancel here drops the partial mean and the last recording; only started survives.
        if (started && !started(k, recordings)) {
            result.session = {SessionError::Cancelled, {}, 0, {}, "cancelled between recordings"};
            result.recording = {};
            return result;
        }
        // MeasureOnce returns a fresh result, so started is carried over by hand and stays true
        // once any recording sent GO.
        const bool was_started = result.started;
        result = MeasureOnce(session, stimulus, settings, {}, cancel, wait);
        result.started = result.started || was_started;
        if (!result.ok()) return result;
        // Only channels A and B are averaged; the output row stays the last recording's.
        average.Add(result.recording.channel_a, result.recording.channel_b);
    }
    // With one recording the result is MeasureOnce's unchanged, and the session rows already hold
    // that recording.
    if (recordings > 1) {
        result.recording.channel_a = average.RoundedMeanA();
        result.recording.channel_b = average.RoundedMeanB();
        // Writes the mean over measured rows A and B so that WriteResults saves it; the output row
        // there stays the last upload's.
        MeasuredWave& rows = session.records().measured;
        std::copy(result.recording.channel_a.begin(), result.recording.channel_a.end(),
                  rows.rows[kChannelARow].begin());
        std::copy(result.recording.channel_b.begin(), result.recording.channel_b.end(),
                  rows.rows[kChannelBRow].begin());
    }
    return result;
}

}  // namespace kelm
