#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/results_exporter.h"
#include "files/results_file.h"

namespace kelm {

// The export formats, by the names the command line takes.
enum class ExportFormat {
    SigrokSession,  // "sr": sigrok session for PulseView and sigrok-cli
    Wav,            // "wav": 3 channels of 32-bit float, count / 32768
    Csv,            // "csv": time_s,output,a,b
    CsvSemicolon,   // "csv:semicolon": the same with ";" between the values
};

inline constexpr ExportFormat kExportFormats[] = {ExportFormat::SigrokSession, ExportFormat::Wav,
                                                  ExportFormat::Csv, ExportFormat::CsvSemicolon};

// "sr", "wav", "csv", "csv:semicolon"; empty for any other name.
std::optional<ExportFormat> ExportFormatByName(std::string_view name);
std::string_view ExportFormatName(ExportFormat format);
// The usual ending of a file of the format: ".sr", ".wav" or ".csv".
std::string_view ExportFileExtension(ExportFormat format);

// The implementation of a format.
const ResultsExporter& ExporterFor(ExportFormat format);

// Why an export failed.
enum class ExportError {
    None,
    ReadResults,  // the results file could not be read (read_error and line tell why)
    UnknownRate,  // the file's sample-rate code is not in SampleRateTable (rate_code)
    SameFile,     // the target is the results file itself, which the export would replace
    Encode,       // the encoding library failed
    Open,         // the target cannot be written: missing folder, read-only, not a file
    Write,        // writing the target failed half way (a full disk); the target is unchanged
};

struct ExportResult {
    ExportError error = ExportError::None;
    ResultsReadError read_error = ResultsReadError::None;
    int line = 0;           // with ReadResults: as ResultsRead::line
    int16_t rate_code = 0;  // with UnknownRate: the code the file holds
    std::string reason;     // with Open or Write: why, in words (the system's or the writer's)
};

// Writes a measurement in a format to target_path, atomically: the target is replaced only when
// the whole file was written, and a failure leaves no file behind (an old target stays as it
// was). Returns None, Encode, Open or Write; reason, when given, then says why.
ExportError WriteExport(const std::string& target_path, ExportFormat format,
                        const ExportedMeasurement& measurement, std::string* reason = nullptr);

// The whole export in one call, for the window and the command line: reads the results file,
// takes its rate from the code in its head through SampleRateTable, and writes target_path in
// the format. Never throws.
ExportResult ExportResultsFile(const std::string& results_path, ExportFormat format,
                               const std::string& target_path);

// The message and title that tell a user why an export failed: the Japanese texts of
// common/messages.h, for the window's message box and the command line's standard error alike.
struct ExportFailureText {
    std::string message;
    std::string title;
};
ExportFailureText ExportFailureMessage(const ExportResult& result);

}  // namespace kelm
