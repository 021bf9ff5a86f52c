#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "files/results_export.h"

namespace kelm::cli {
namespace {

// Why a results file could not be read: "line N: what is wrong", or the system's reason.
std::string ResultsReadReason(ResultsReadError error, int line, int system_error) {
    std::string why;
    switch (error) {
        case ResultsReadError::None:
            return {};
        case ResultsReadError::MissingValueLine:
            why = "the file ends before the section's last value line";
            break;
        case ResultsReadError::NoData:
            why = "no [Data] line: not a results file";
            break;
        case ResultsReadError::ShortData:
            why = "fewer than 8192 data lines";
            break;
        case ResultsReadError::NotThreeColumns:
            why = "a data line holds fewer than three values: not a results file";
            break;
        case ResultsReadError::OutOfRange:
            why = "a value does not fit in -32768 to 32767";
            break;
        case ResultsReadError::Open:
        case ResultsReadError::Device:
            if (system_error != 0) why = std::strerror(system_error);
            break;
    }
    if (line > 0) return "line " + std::to_string(line) + (why.empty() ? "" : ": " + why);
    return why;
}

}  // namespace

std::string DefaultExportName(const std::string& results_path, const std::string& format_name) {
    const std::optional<ExportFormat> format = ExportFormatByName(format_name);
    const std::string extension(format ? ExportFileExtension(*format) : ".out");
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
    const std::optional<ExportFormat> format = ExportFormatByName(options.format);
    if (!format) {
        ReportNote(console, "--format " + options.format + ": give sr, wav, csv or csv:semicolon");
        return ExitStatus::UsageError;
    }
    const std::string target = options.output.empty()
                                   ? DefaultExportName(options.results, options.format)
                                   : options.output;
    errno = 0;
    const ExportResult result = ExportResultsFile(options.results, *format, target);
    const int system_error = errno;
    if (result.error == ExportError::None) return ExitStatus::Success;

    const ExportFailureText text = ExportFailureMessage(result);
    switch (result.error) {
        case ExportError::ReadResults:
            ReportFailure(console, text.title, text.message, options.results,
                          ResultsReadReason(result.read_error, result.line, system_error));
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
        case ExportError::None:
            break;
    }
    ReportFailure(console, text.title, text.message, target,
                  system_error != 0 ? std::strerror(system_error) : "");
    return ExitStatus::FileError;
}

}  // namespace kelm::cli
