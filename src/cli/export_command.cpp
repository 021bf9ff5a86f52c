/*
 * Runs the export command. It finds the format by name, picks a target beside the results file
 * when -o is absent, and hands reading and writing to ExportResultsFile. The result's error then
 * picks the message and the status: 0 on success; 2 for an unknown format, a missing calibration
 * or a target that is the results file; 1 otherwise.
 */
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "cli/session_report.h"
#include "files/results_export.h"

namespace kelm::cli {

std::string DefaultExportName(const std::string& results_path, const std::string& format_name) {
    const ExportFormat* format = ExportFormatByName(format_name);
    // An unknown format name falls back to .out here; RunExport refuses such a name before calling
    // this.
    const std::string extension(format != nullptr ? format->extension : ".out");
    std::filesystem::path name(results_path);
    name.replace_extension(extension);
    // A CSV export of results.csv must not be results.csv itself.
    if (name == std::filesystem::path(results_path)) {
        name = std::filesystem::path(results_path).replace_extension();
        name += "-export" + extension;
    }
    return name.string();
}

ExitStatus RunExport(const ExportOptions& options, Console& console) {
    const ExportFormat* format = ExportFormatByName(options.format);
    if (format == nullptr) {
        ReportNote(console, "--format " + options.format + ": give " + ExportFormatNamesText());
        return ExitStatus::UsageError;
    }
    // An explicit -o is used as given, and "-" becomes standard output through DataTarget.
    const std::string target = options.output.empty()
                                   ? DefaultExportName(options.results, options.format)
                                   : options.output;
    // Any units text other than volts means counts.
    const ExportUnits units = options.units == "volts" ? ExportUnits::Volts : ExportUnits::Counts;
    const ExportResult result =
        ExportResultsFile(options.results, *format, DataTarget(target), units);
    if (result.error == ExportError::None) return ExitStatus::Success;
    if (result.error == ExportError::Calibration) {
        // An empty reason means no calibration exists yet, a usage error that points at both
        // calibrate steps. A reason means a calibration file could not be used, status 1.
        if (result.reason.empty()) {
            ReportNote(console,
                       "no calibration: run kelm calibrate set --output-volts V and "
                       "kelm calibrate inputs --rate R; nothing was written");
            return ExitStatus::UsageError;
        }
        ReportNote(console, "calibration " + result.reason + "; nothing was written");
        return ExitStatus::FileError;
    }

    const ExportFailureText text = ExportFailureMessage(result);
    // Read failures name the results file, with the read's detail. A same-file clash names the
    // target. The rest fall through and name the target with the writer's reason.
    switch (result.error) {
        case ExportError::ReadResults:
            ReportFailure(console, text.title, text.message, options.results,
                          ReadDetail(result.read));
            return ExitStatus::FileError;
        case ExportError::UnknownRate:
            ReportFailure(console, text.title, text.message, options.results);
            return ExitStatus::FileError;
        case ExportError::SameFile:
            ReportFailure(console, text.title, text.message, target);
            return ExitStatus::UsageError;
        case ExportError::Encode:
        case ExportError::Open:
        case ExportError::Write:
        case ExportError::Calibration:
        case ExportError::None:
            break;
    }
    ReportFailure(console, text.title, text.message, target, result.reason);
    return ExitStatus::FileError;
}

}  // namespace kelm::cli
