#include "files/results_export.h"

#include <charconv>
#include <filesystem>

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

std::string_view ReadErrorText(ResultsReadError error) {
    switch (error) {
        case ResultsReadError::None:
            return "no error";
        case ResultsReadError::Open:
            return "cannot be opened";
        case ResultsReadError::MissingValueLine:
            return "a settings heading has no value line";
        case ResultsReadError::NoData:
            return "no [Data] section: not a results file";
        case ResultsReadError::ShortData:
            return "fewer than 8192 data lines";
        case ResultsReadError::NotThreeColumns:
            return "a data line holds fewer than three values: not a results file";
        case ResultsReadError::OutOfRange:
            return "a value outside -32768 to 32767";
        case ResultsReadError::Device:
            return "a device error while reading";
    }
    return "unknown error";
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

std::optional<int32_t> SampleRateHzOfCode(int16_t code) {
    for (const SampleRateEntry& entry : SampleRateTable) {
        if (entry.code != code) continue;
        // The list text is the rate in kHz with at most three decimals ("10.24"): whole Hz.
        int32_t whole = 0;
        const char* begin = entry.text.data();
        const char* end = begin + entry.text.size();
        const auto [next, ec] = std::from_chars(begin, end, whole);
        if (ec != std::errc()) return std::nullopt;
        int32_t hz = whole * 1000;
        int32_t scale = 100;
        if (next != end && *next == '.') {
            for (const char* p = next + 1; p != end && scale > 0; ++p, scale /= 10) {
                hz += (*p - '0') * scale;
            }
        }
        return hz;
    }
    return std::nullopt;
}

ExportError WriteExport(const std::string& target_path, ExportFormat format,
                        const ExportedMeasurement& measurement) {
    std::string bytes;
    if (!ExporterFor(format).Encode(measurement, bytes)) return ExportError::Encode;
    AtomicTextFile file;
    if (!file.Open(target_path)) return ExportError::Open;
    if (!file.Write(bytes) || !file.Commit()) return ExportError::Write;
    return ExportError::None;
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
    const std::optional<int32_t> rate = SampleRateHzOfCode(read.results.settings.SampleRateCode);
    if (!rate) {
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
    const ExportedMeasurement measurement{*rate, read.results.output, read.results.a,
                                          read.results.b};
    result.error = WriteExport(target_path, format, measurement);
    return result;
}

std::string ExportErrorText(const ExportResult& result, const std::string& results_path,
                            const std::string& target_path) {
    switch (result.error) {
        case ExportError::None:
            return "exported " + results_path + " to " + target_path;
        case ExportError::ReadResults: {
            std::string text = results_path + ": " + std::string(ReadErrorText(result.read_error));
            if (result.line > 0) {
                const bool at_end = result.read_error == ResultsReadError::ShortData ||
                                    result.read_error == ResultsReadError::MissingValueLine ||
                                    result.read_error == ResultsReadError::NoData;
                text += at_end ? " (the file has " + std::to_string(result.line) + " lines)"
                               : " (line " + std::to_string(result.line) + ")";
            }
            return text;
        }
        case ExportError::UnknownRate:
            return results_path + ": sample-rate code " + std::to_string(result.rate_code) +
                   " is not a rate of the card";
        case ExportError::SameFile:
            return target_path + ": is the results file itself; choose another name";
        case ExportError::Encode:
            return target_path + ": the export could not be encoded";
        case ExportError::Open:
            return target_path + ": cannot be written (missing folder, read-only, or not a file)";
        case ExportError::Write:
            return target_path + ": writing failed (disk full?); nothing was written";
    }
    return "unknown error";
}

}  // namespace kelm
