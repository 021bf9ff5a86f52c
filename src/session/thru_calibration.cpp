/*
 * Finds, measures and stores a rate's thru calibration. FindThruCalibration reads the rate's file
 * and refuses one that is damaged or was made at another rate. ThruCalibrationRequest builds the
 * thru stimulus and MeasureFrequencyResponse runs it. StoreThruCalibration then checks every
 * point's signal to noise before writing the curve to the path the finder reads.
 */
#include "session/thru_calibration.h"

#include <cstdio>
#include <utility>

#include "analysis/calibration.h"
#include "files/section_writer.h"

namespace kelm {

ThruCalibrationUse FindThruCalibration(const SampleRateEntry& rate) {
    ThruCalibrationUse use;
    use.path = ThruCalibrationPath(rate.text);
    CalibrationRead<ThruCalibration> read = ReadThruCalibration(use.path);
    // A missing file is no problem: the result holds the path but neither a calibration nor a
    // problem.
    if (read.missing) return use;
    if (!read.calibration) {
        use.problem = read.reason;
        return use;
    }
    // Any non-empty text from OtherRateProblem refuses the file whole.
    use.problem = OtherRateProblem(read.calibration->rate_hz, rate.hertz);
    if (!use.problem.empty()) return use;
    use.calibration = std::move(read.calibration);
    return use;
}

std::string CalibrationTimeNow() {
    const CreationTime now = LocalClockNow();
    char text[32];
    // Zero-padded fields give a fixed-width stamp that sorts as text; 32 bytes hold it with room
    // to spare.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

FrequencyResponseRequest ThruCalibrationRequest(const SampleRateEntry& rate, int averages) {
    FrequencyResponseRequest request;
    request.rate_code = rate.code;
    request.stimulus = analysis::ThruCalibrationStimulus(rate.hertz);
    request.averages = averages;
    return request;
}

ThruCalibrationRun StoreThruCalibration(const SampleRateEntry& rate, int averages,
                                        FrequencyResponseRun run) {
    ThruCalibrationRun made;
    made.path = ThruCalibrationPath(rate.text);
    made.run = std::move(run);
    // A failed run keeps its own error in run.error, and nothing is counted or written.
    if (made.run.error != RunError::None) {
        made.error = ThruCalibrationError::Run;
        return made;
    }
    // The dense low end has no unexcited bins near it, so its signal to noise is not known:
    // only a known poor one counts against the wiring.
    for (const analysis::ResponsePoint& point : made.run.response.points) {
        // The bool adds as 0 or 1, so flagged counts the points below the floor.
        made.flagged += point.snr_db < analysis::kFlagBelowSnrDb;
    }
    // An empty response or a single flagged point refuses the whole curve, so a file is written
    // only when every point passed.
    if (made.run.response.points.empty() || made.flagged > 0) {
        made.error = ThruCalibrationError::Unusable;
        return made;
    }

    ThruCalibration calibration;
    calibration.rate_hz = rate.hertz;
    calibration.made = CalibrationTimeNow();
    calibration.averages = averages;
    // Frequencies and responses are stored side by side, one pair per point, in the run's order.
    for (const analysis::ResponsePoint& point : made.run.response.points) {
        calibration.frequency_hz.push_back(point.frequency_hz);
        calibration.response.push_back(point.response);
    }
    made.write_reason = WriteThruCalibration(made.path, calibration);
    if (!made.write_reason.empty()) {
        made.error = ThruCalibrationError::Write;
        return made;
    }
    // The calibration is set only after the write succeeded.
    made.calibration = std::move(calibration);
    return made;
}

ThruCalibrationRun MeasureThruCalibration(MeasurementSession& session, const SampleRateEntry& rate,
                                          int averages, const RecordingWait& wait,
                                          const RunProgress& progress, const CancelToken* cancel,
                                          const AverageProgress& average_progress) {
    return StoreThruCalibration(
        rate, averages,
        MeasureFrequencyResponse(session, ThruCalibrationRequest(rate, averages), wait, progress,
                                 cancel, average_progress));
}

}  // namespace kelm
