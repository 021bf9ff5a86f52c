#include "files/results_export.h"

#include <filesystem>

#include "common/messages.h"
#include "files/atomic_text_file.h"
#include "files/csv_exporter.h"
#include "files/sample_rate_table.h"
#include "files/sigrok_session_exporter.h"
#include "files/wav_exporter.h"

namespace kelm {

namespace {

struct FormatInfo {
    ExportFormat format;
    std::string_view name;
    std::string_view extension;
};

constexpr FormatInfo kFormatInfo[] = {
    {ExportFormat::SigrokSession, "sr", ".sr"},
    {ExportFormat::Wav, "wav", ".wav"},
    {ExportFormat::Csv, "csv", ".csv"},
    {ExportFormat::CsvSemicolon, "csv:semicolon", ".csv"},
};

const FormatInfo& InfoOf(ExportFormat format) {
    for (const FormatInfo& info : kFormatInfo) {
        if (info.format == format) return info;
    }
    return kFormatInfo[0];
}

}  // namespace

std::optional<ExportFormat> ExportFormatByName(std::string_view name) {
    for (const FormatInfo& info : kFormatInfo) {
        if (info.name == name) return info.format;
    }
    return std::nullopt;
}

std::string_view ExportFormatName(ExportFormat format) { return InfoOf(format).name; }

std::string_view ExportFileExtension(ExportFormat format) { return InfoOf(format).extension; }

const ResultsExporter& ExporterFor(ExportFormat format) {
    static const SigrokSessionExporter sigrok;
    static const WavExporter wav;
    static const CsvExporter csv(',');
    static const CsvExporter csv_semicolon(';');
    switch (format) {
        case ExportFormat::SigrokSession:
            return sigrok;
        case ExportFormat::Wav:
            return wav;
        case ExportFormat::Csv:
            return csv;
        case ExportFormat::CsvSemicolon:
            return csv_semicolon;
    }
    return csv;
}

ExportError WriteExport(const std::string& target_path, ExportFormat format,
                        const ExportedMeasurement& measurement, std::string* reason) {
    std::string bytes;
    if (!ExporterFor(format).Encode(measurement, bytes)) return ExportError::Encode;
    AtomicTextFile file;
    ExportError error = ExportError::None;
    if (!file.Open(target_path))
        error = ExportError::Open;
    else if (!file.Write(bytes) || !file.Commit())
        error = ExportError::Write;
    if (error != ExportError::None && reason != nullptr) *reason = file.FailureReason();
    return error;
}

ExportResult ExportResultsFile(const std::string& results_path, ExportFormat format,
                               const std::string& target_path) {
    ExportResult result;
    const ResultsRead read = ReadResultsFile(results_path);
    if (read.error != ResultsReadError::None) {
        result.error = ExportError::ReadResults;
        result.read_error = read.error;
        result.line = read.line;
        return result;
    }
    const SampleRateEntry* rate = SampleRateByCode(read.results.settings.SampleRateCode);
    if (rate == nullptr) {
        result.error = ExportError::UnknownRate;
        result.rate_code = read.results.settings.SampleRateCode;
        return result;
    }
    // Exporting a results file onto itself would replace the measurement with its export.
    std::error_code ignored;
    if (std::filesystem::equivalent(results_path, target_path, ignored)) {
        result.error = ExportError::SameFile;
        return result;
    }
    const ExportedMeasurement measurement{rate->hertz, read.results.output, read.results.a,
                                          read.results.b};
    result.error = WriteExport(target_path, format, measurement, &result.reason);
    return result;
}

ExportFailureText ExportFailureMessage(const ExportResult& result) {
    using namespace messages;
    switch (result.error) {
        case ExportError::None:
            return {"", ""};
        case ExportError::ReadResults:
            switch (result.read_error) {
                case ResultsReadError::ShortData:
                    return {kExportShortData, kFileReadErrorTitle};
                case ResultsReadError::NoData:
                case ResultsReadError::NotThreeColumns:
                    return {kExportNotResultsFile, kFileReadErrorTitle};
                case ResultsReadError::OutOfRange:
                    return {kExportValueOutOfRange, kFileReadErrorTitle};
                default:
                    return {kExportResultsReadFailed, kFileReadErrorTitle};
            }
        case ExportError::UnknownRate:
            return {
                std::string(kExportUnknownRate) + "（" + std::to_string(result.rate_code) + "）",
                kFileReadErrorTitle};
        case ExportError::SameFile:
            return {kExportSameFile, kFileWriteErrorTitle};
        case ExportError::Encode:
        case ExportError::Open:
        case ExportError::Write:
            return {kExportWriteFailed, kFileWriteErrorTitle};
    }
    return {kExportWriteFailed, kFileWriteErrorTitle};
}

}  // namespace kelm
