/*
 * Runs one frequency-response request on the card from the command line. It returns nothing on
 * success, with the curve in run, and otherwise a reported exit status. The card is detected
 * first. The session's run then calls back for waits, point progress and average progress, and
 * each of these callbacks checks the interrupt flag, so an interrupt stops the run between steps.
 * The point and total counts pass from the point callback to the average callback through shared
 * locals.
 */
#include "cli/response_run.h"

#include <cstdio>

#include "analysis/stimulus.h"
#include "cli/card_report.h"
#include "cli/interrupt.h"
#include "common/messages.h"
#include "session/measurement_session.h"
#include "session/port_library.h"

namespace kelm::cli {

std::optional<ExitStatus> MeasureResponseOnCard(const FrequencyResponseRequest& request,
                                                Console& console, FrequencyResponseRun& run,
                                                MeasuredWave* last) {
    InstallInterruptHandlers();
    PortLibrary library;
    MeasurementSession session(library.io());
    if (!session.DetectCard().ok()) {
        ReportNoCard(console, library);
        return ExitStatus::NoCard;
    }

    ProgressLine progress(console);
    const bool stepped = request.stimulus.mode == analysis::StimulusMode::Stepped;
    // Filled by the point callback so the average callback can name the current point; point is
    // one ahead of done.
    int point = 0, points = 0;
    run = MeasureFrequencyResponse(
        session, request, [](double seconds) { return WaitUnlessInterrupted(seconds, {}); },
        [&](int done, int total) {
            point = done + 1;
            points = total;
            // Runs that are not stepped, or have a single point, show no point line.
            if (stepped && total > 1) {
                char text[64];
                std::snprintf(text, sizeof text, "kelm: point %d of %d", done, total);
                progress.Show(text);
            }
            return !InterruptRequested();
        },
        &InterruptToken(),
        [&](int average, int averages) {
            // With one average per point, no average line is shown.
            if (averages > 1) {
                char text[80];
                if (stepped && points > 1) {
                    std::snprintf(text, sizeof text, "kelm: point %d of %d, average %d of %d",
                                  point, points, average, averages);
                } else {
                    std::snprintf(text, sizeof text, "kelm: average %d of %d", average, averages);
                }
                progress.Show(text);
            }
            return !InterruptRequested();
        });
    // Cleared before any note, so the messages below do not mix with the progress text.
    progress.Clear();
    // Assigned before the error checks, so last receives whatever recording the session holds even
    // when the run failed.
    if (last != nullptr) *last = session.records().measured;
    // An interrupt after the last measurement still ends as one: nothing is written.
    if (run.error == RunError::Cancelled || InterruptRequested()) {
        ReportNote(console, "interrupted: the card was stopped, nothing was written");
        return ExitStatus::Interrupted;
    }
    // Each refused request (rate code, loop count, averages, stimulus) ends as a usage error with
    // the same message.
    switch (run.error) {
        case RunError::None:
            return std::nullopt;
        case RunError::Session:
            return ReportSessionFailure(console, run.session, library);
        case RunError::Cancelled:
        case RunError::RateCode:
        case RunError::LoopCount:
        case RunError::Averages:
        case RunError::Stimulus:
            break;
    }
    ReportFailure(console, MessageId::BadFrequencyRange);
    return ExitStatus::UsageError;
}

}  // namespace kelm::cli
