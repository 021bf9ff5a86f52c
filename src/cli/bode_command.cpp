#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"
#include "cli/card_report.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/session_report.h"
#include "files/atomic_text_file.h"
#include "files/response_csv.h"
#include "files/sample_rate_table.h"
#include "session/frequency_response_run.h"
#include "session/measurement_session.h"
#include "session/port_library.h"
#include "session/results_analysis.h"

namespace kelm::cli {
namespace {

// A JSON number, or null where there is none (no fit, no -3 dB point).
nlohmann::ordered_json NumberOrNull(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

// The CSV to the -o file (atomically) or to standard output; the JSON summary to standard output.
ExitStatus WriteResponse(const BodeOptions& options, const analysis::FrequencyResponse& response,
                         Console& console) {
    const std::string csv = FormatResponseCsv(response.points);
    if (!options.output.empty()) {
        const WriteResult written = WriteWholeFile(options.output, csv);
        if (!written.ok()) {
            ReportFailure(console, MessageId::MeasurementsFileWrite, options.output,
                          written.system_error != 0 ? std::strerror(written.system_error) : "");
            return ExitStatus::FileError;
        }
    }
    if (options.json) {
        int flagged = 0;
        for (const analysis::ResponsePoint& point : response.points) flagged += point.flagged;
        nlohmann::ordered_json json;
        json["corner_hz"] = NumberOrNull(
            response.fit ? std::optional<double>(response.fit->corner_hz) : std::nullopt);
        json["dc_gain_db"] = NumberOrNull(
            response.fit ? std::optional<double>(20 * std::log10(response.fit->dc_gain))
                         : std::nullopt);
        json["minus3db_hz"] = NumberOrNull(response.minus_3db_hz);
        json["points"] = response.points.size();
        json["flagged"] = flagged;
        console.out << json.dump() << '\n';
    } else if (options.output.empty()) {
        console.out << csv;
    }
    console.out.flush();
    if (!console.out) {
        ReportNote(console, "standard output could not be written");
        return ExitStatus::FileError;
    }
    return ExitStatus::Success;
}

// bode --results: the analysis of a results file, at the given rate or else at the rate of the
// file's own code.
ExitStatus AnalyzeResults(const BodeOptions& options, const SampleRateEntry* given_rate,
                          Console& console) {
    ResultsAnalysisOptions analysis_options;
    if (given_rate != nullptr) analysis_options.rate_hz = given_rate->hertz;
    analysis_options.transient_ok = options.transient_ok;
    const ResultsAnalysis analysis = AnalyzeResultsFile(options.results, analysis_options);
    std::string reason = Reason(analysis);
    switch (analysis.error) {
        case ResultsAnalysisError::None:
            return WriteResponse(options, analysis.response, console);
        case ResultsAnalysisError::Read:
            ReportFailure(console, MessageId::DataFileRead, options.results, reason);
            return ExitStatus::FileError;
        case ResultsAnalysisError::UnknownRate:
            reason += "; --rate gives the rate instead";
            break;
        case ResultsAnalysisError::LoopCountOne:
        case ResultsAnalysisError::PartialMemory:
            reason += "; --transient-ok analyses it anyway";
            break;
        case ResultsAnalysisError::NoStimulus:
            break;
    }
    ReportFailure(console, MessageIdFor(analysis.error), options.results, reason,
                  FillValue(analysis));
    return ExitStatus::FileError;
}

}  // namespace

ExitStatus RunBode(const BodeOptions& options, Console& console) {
    const bool from_file = !options.results.empty() && !options.rate_given;
    const SampleRateEntry* rate = from_file ? nullptr : SampleRateByText(options.rate);
    if (rate == nullptr && !from_file) {
        ReportFailure(console, MessageId::BadSampleRate, options.rate,
                      "not a text of the rate list (" + RateTexts() + ")");
        return ExitStatus::UsageError;
    }
    if (!options.results.empty()) return AnalyzeResults(options, rate, console);

    FrequencyResponseRequest request;
    request.rate_code = rate->code;
    request.loop_count = static_cast<int16_t>(options.loops);
    request.stimulus.lower_hz = options.from;
    request.stimulus.upper_hz = options.to;
    request.stimulus.points = options.points;
    request.stimulus.amplitude = options.amplitude;
    request.stimulus.mode = options.mode == "stepped" ? analysis::StimulusMode::Stepped
                                                      : analysis::StimulusMode::Single;
    request.stimulus.sample_rate_hz = rate->hertz;
    if (const analysis::StimulusProblem problem = analysis::CheckStimulusRequest(request.stimulus);
        problem != analysis::StimulusProblem::None) {
        ReportFailure(console, analysis::MessageIdFor(problem));
        return ExitStatus::UsageError;
    }
    if (options.loops < 2 || options.loops > 255) {
        ReportFailure(console, MessageId::BadLoopCount, std::to_string(options.loops));
        return ExitStatus::UsageError;
    }

    InstallInterruptHandlers();
    PortLibrary library;
    MeasurementSession session(library.io());
    if (!session.DetectCard().ok()) {
        ReportNoCard(console, library);
        return ExitStatus::NoCard;
    }

    ProgressLine progress(console);
    const bool stepped = request.stimulus.mode == analysis::StimulusMode::Stepped;
    const FrequencyResponseRun run = MeasureFrequencyResponse(
        session, request, [](double seconds) { return WaitUnlessInterrupted(seconds, {}); },
        [&](int done, int total) {
            if (stepped) {
                char text[64];
                std::snprintf(text, sizeof text, "kelm: point %d of %d", done, total);
                progress.Show(text);
            }
            return !InterruptRequested();
        },
        &InterruptToken());
    progress.Clear();
    switch (run.error) {
        case RunError::None:
            break;
        case RunError::Cancelled:
            ReportNote(console, "interrupted: the card was stopped, nothing was written");
            return ExitStatus::Interrupted;
        case RunError::Session:
            return ReportSessionFailure(console, run.session, library);
        case RunError::RateCode:
        case RunError::LoopCount:
        case RunError::Stimulus:
            ReportFailure(console, MessageId::BadFrequencyRange);
            return ExitStatus::UsageError;
    }
    // An interrupt after the last measurement still ends as one: nothing is written.
    if (InterruptRequested()) {
        ReportNote(console, "interrupted: the card was stopped, nothing was written");
        return ExitStatus::Interrupted;
    }
    return WriteResponse(options, run.response, console);
}

}  // namespace kelm::cli
