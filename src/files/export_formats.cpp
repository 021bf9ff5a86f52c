/*
 * Keeps the fixed table of export formats, each tied to an exporter object that lives as long as
 * the program, and finds a format by its name. The table's order is the dialog's order.
 */
#include "files/export_formats.h"

#include "common/translatable.h"
#include "files/csv_exporter.h"
#include "files/sigrok_session_exporter.h"
#include "files/wav_exporter.h"

namespace kelm {

namespace {

// Static, so the exporter pointers in the table stay valid for the whole run.
const SigrokSessionExporter kSigrokSession;
const WavExporter kWav;
const CsvExporter kCsv(',');
const CsvExporter kCsvSemicolon(';');

// QT_TRANSLATE_NOOP only marks each label for translation under the dialog's context. The stored
// label stays the source text and is translated where it is shown.
const ExportFormat kExportFormats[] = {
    {"sr", ".sr",
     QT_TRANSLATE_NOOP("kelm::ExportDialog", "sigrok セッション (.sr) PulseView・sigrok-cli 用"),
     &kSigrokSession},
    {"wav", ".wav",
     QT_TRANSLATE_NOOP("kelm::ExportDialog", "WAV (.wav) 3チャンネル 32ビット浮動小数点"), &kWav},
    {"csv", ".csv", QT_TRANSLATE_NOOP("kelm::ExportDialog", "CSV (.csv) 区切り「,」"), &kCsv},
    {"csv:semicolon", ".csv",
     QT_TRANSLATE_NOOP("kelm::ExportDialog", "CSV (.csv) 区切り「;」表計算ソフト用"),
     &kCsvSemicolon},
};

}  // namespace

std::span<const ExportFormat> ExportFormats() { return kExportFormats; }

const ExportFormat* ExportFormatByName(std::string_view name) {
    // A linear, exact, case-sensitive match.
    for (const ExportFormat& format : kExportFormats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

std::string ExportFormatNamesText() {
    std::string text;
    const std::size_t count = std::size(kExportFormats);
    for (std::size_t i = 0; i < count; ++i) {
        // With 4 names: "sr", then ", wav", ", csv", and " or csv:semicolon" before the last.
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += kExportFormats[i].name;
    }
    return text;
}

}  // namespace kelm
