#pragma once

#include <span>
#include <string>
#include <string_view>

#include "files/results_exporter.h"

namespace kelm {

// One export format of a results file: everything the export dialog and `kelm export --format`
// know of it. A new format is its ResultsExporter (one file) and one entry in the table of
// export_formats.cpp.
struct ExportFormat {
    std::string_view name;            // kelm export's --format: "sr", "csv:semicolon"
    std::string_view extension;       // the usual ending of such a file: ".sr"
    const char* label;                // the export dialog's list entry
    const ResultsExporter* exporter;  // turns a measurement into the file's bytes
};

// Every format, in the order the dialog lists them; the first is the dialog's choice at start.
std::span<const ExportFormat> ExportFormats();
// The format of a name; nullptr for any other name (names are case-sensitive).
const ExportFormat* ExportFormatByName(std::string_view name);
// The names for a help text: "sr, wav, csv or csv:semicolon".
std::string ExportFormatNamesText();

}  // namespace kelm
