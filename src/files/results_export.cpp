/*
 * Exports a results file to another format. ExportResultsFile reads the file, looks up its
 * sample-rate code, refuses a target that is the file itself, and loads the volts calibration when
 * asked. It then hands the measurement to WriteExport, which encodes it with the format's exporter
 * and writes the bytes through WriteWholeFile. The first failing step sets the ExportError and
 * fills in only the field that goes with it. MessageIdFor and ExportFailureMessage turn that
 * result into the message a user sees.
 */
#include "files/results_export.h"

#include <filesystem>

#include "common/messages.h"
#include "files/atomic_text_file.h"
#include "files/sample_rate_table.h"
#include "files/volts_scale.h"

namespace kelm {

// An encoding failure returns before the target is touched. reason is set only when the write
// failed and a pointer was given.
ExportError WriteExport(const std::string& target_path, const ExportFormat& format,
                        const ExportedMeasurement& measurement, std::string* reason) {
    std::string bytes;
    if (!format.exporter->Encode(measurement, bytes)) return ExportError::Encode;
    const WriteResult written = WriteWholeFile(target_path, bytes);
    if (!written.ok() && reason != nullptr) *reason = WriteReason(written);
    // Maps the writer's three outcomes one to one onto ExportError values.
    switch (written.error) {
        case WriteError::None:
            break;
        case WriteError::Open:
            return ExportError::Open;
        case WriteError::Write:
            return ExportError::Write;
    }
    return ExportError::None;
}

ExportResult ExportResultsFile(const std::string& results_path, const ExportFormat& format,
                               const std::string& target_path, ExportUnits units) {
    ExportResult result;
    const ResultsRead read = ReadResultsFile(results_path);
    if (!read.result.ok()) {
        result.error = ExportError::ReadResults;
        result.read = read.result;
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
    // The non-throwing overload returns false on any error, so a target that does not exist yet
    // counts as a different file.
    if (std::filesystem::equivalent(results_path, target_path, ignored)) {
        result.error = ExportError::SameFile;
        return result;
    }
    // The spans view the vectors in read, which stays alive until WriteExport has finished.
    ExportedMeasurement measurement{rate->hertz, read.results.output, read.results.a,
                                    read.results.b, std::nullopt};
    // Counts skips the calibration entirely, so a missing calibration matters only when volts were
    // asked for.
    if (units == ExportUnits::Volts) {
        VoltsScaleRead scale = ReadVoltsScale(*rate);
        if (!scale.scale) {
            result.error = ExportError::Calibration;
            // A calibration that is simply absent leaves reason empty, so the front end can word
            // that case itself.
            if (!scale.missing) result.reason = scale.path + " cannot be used: " + scale.problem;
            return result;
        }
        measurement.volts = scale.scale;
    }
    result.error = WriteExport(target_path, format, measurement, &result.reason);
    return result;
}

// Only ReadResults is refined by the reader's own error. Encode, Open, Write and Calibration all
// fall through to ExportWrite, and so does None, which callers are not to pass.
MessageId MessageIdFor(const ExportResult& result) {
    switch (result.error) {
        case ExportError::None:
        case ExportError::Encode:
        case ExportError::Open:
        case ExportError::Write:
        case ExportError::Calibration:
            break;
        case ExportError::ReadResults:
            switch (result.read.error) {
                case ReadError::ShortData:
                    return MessageId::ExportShortData;
                case ReadError::NoData:
                case ReadError::TooFewColumns:
                    return MessageId::ExportNotResultsFile;
                case ReadError::OutOfRange:
                    return MessageId::ExportValueOutOfRange;
                default:
                    return MessageId::ExportResultsRead;
            }
        case ExportError::UnknownRate:
            return MessageId::ExportUnknownRate;
        case ExportError::SameFile:
            return MessageId::ExportSameFile;
    }
    return MessageId::ExportWrite;
}

ExportFailureText ExportFailureMessage(const ExportResult& result) {
    // None gives two empty strings, so a caller can pass any result.
    if (result.error == ExportError::None) return {"", ""};
    const MessageText message = Message(MessageIdFor(result));
    // The rate code is filled into every message. It stays 0 except after UnknownRate.
    return {FillIn(message.text, std::to_string(result.rate_code)), message.title};
}

}  // namespace kelm
