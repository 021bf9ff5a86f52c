#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/messages.h"
#include "files/export_formats.h"
#include "files/results_exporter.h"
#include "files/results_file.h"

namespace kelm {

// Why an export failed.
enum class ExportError {
    None,
    ReadResults,  // the results file could not be read (read tells why)
    UnknownRate,  // the file's sample-rate code is not in SampleRateTable (rate_code)
    SameFile,     // the target is the results file itself, which the export would replace
    Encode,       // the encoding library failed
    Open,         // the target cannot be written: missing folder, read-only, not a file
    Write,        // writing the target failed half way (a full disk); the target is unchanged
    // Volts were asked for and the file's rate has no usable calibration: none at all (reason
    // empty), or a file that cannot be used (reason: "PATH cannot be used: WHY"). A front end
    // that asks for volts words this itself; nothing was written.
    Calibration,
};

// What an export's values are: the counts as the results file holds them, or volts through the
// rate's calibration (volts_scale.h).
enum class ExportUnits { Counts, Volts };

struct ExportResult {
    ExportError error = ExportError::None;
    ReadResult read;        // with ReadResults: why, as ResultsRead::result
    int16_t rate_code = 0;  // with UnknownRate: the code the file holds
    std::string reason;     // with Open, Write or Calibration: why, in words
};

// Writes a measurement in a format to target_path, atomically: the target is replaced only when
// the whole file was written, and a failure leaves no file behind (an old target stays as it
// was). Returns None, Encode, Open or Write; reason, when given, then says why.
ExportError WriteExport(const std::string& target_path, const ExportFormat& format,
                        const ExportedMeasurement& measurement, std::string* reason = nullptr);

// The whole export in one call, for the window and the command line: reads the results file,
// takes its rate from the code in its head through SampleRateTable, with volts that rate's
// calibration, and writes target_path in the format. Never throws.
ExportResult ExportResultsFile(const std::string& results_path, const ExportFormat& format,
                               const std::string& target_path,
                               ExportUnits units = ExportUnits::Counts);

// The message that tells a user why an export failed (not for None), and its title and text
// from the table of common/messages.h with the rate code filled in, for the window's message box
// and the command line's standard error alike.
MessageId MessageIdFor(const ExportResult& result);
struct ExportFailureText {
    std::string message;
    std::string title;
};
ExportFailureText ExportFailureMessage(const ExportResult& result);

}  // namespace kelm
