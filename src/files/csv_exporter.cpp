#include "files/csv_exporter.h"

#include <algorithm>
#include <charconv>

namespace kelm {

namespace {

void AppendCount(std::string& bytes, int16_t count) {
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, count).ptr;
    bytes.append(text, end);
}

// A decimal number as the row's separator wants it: to_chars never follows the locale, and a
// spreadsheet that takes ";" between values takes "," as its decimal mark. False when it did
// not fit (it always does).
bool AppendDecimal(std::string& bytes, double value, std::chars_format format, char separator) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, format);
    if (end.ec != std::errc()) return false;
    if (separator == ';') std::replace(text, end.ptr, '.', ',');
    bytes.append(text, end.ptr);
    return true;
}

}  // namespace

bool CsvExporter::Encode(const ExportedMeasurement& measurement, std::string& bytes) const {
    const std::size_t rows = measurement.output.size();
    if (measurement.rate_hz <= 0 || measurement.a.size() != rows || measurement.b.size() != rows) {
        return false;
    }
    const char s = separator_;
    bytes.clear();
    bytes.reserve(32 * (rows + 1));
    const std::optional<VoltsScale>& volts = measurement.volts;
    bytes += volts ? std::string("time_s") + s + "output_v" + s + "a_v" + s + "b_v\n"
                   : std::string("time_s") + s + "output" + s + "a" + s + "b\n";
    for (std::size_t i = 0; i < rows; ++i) {
        // Fixed and shortest, so 3 / 10240 s reads 0.00029296875, not an exponent form or a
        // rounded figure.
        const double seconds = static_cast<double>(i) / measurement.rate_hz;
        if (!AppendDecimal(bytes, seconds, std::chars_format::fixed, s)) return false;
        const int16_t counts[] = {measurement.output[i], measurement.a[i], measurement.b[i]};
        for (std::size_t c = 0; c < 3; ++c) {
            bytes += s;
            if (!volts) {
                AppendCount(bytes, counts[c]);
            } else if (!AppendDecimal(bytes, volts->Volts(static_cast<VoltsChannel>(c), counts[c]),
                                      std::chars_format::general, s)) {
                return false;
            }
        }
        bytes += '\n';
    }
    return true;
}

}  // namespace kelm
