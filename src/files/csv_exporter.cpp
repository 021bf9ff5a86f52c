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

}  // namespace

bool CsvExporter::Encode(const ExportedMeasurement& measurement, std::string& bytes) const {
    const std::size_t rows = measurement.output.size();
    if (measurement.rate_hz <= 0 || measurement.a.size() != rows || measurement.b.size() != rows) {
        return false;
    }
    const char s = separator_;
    bytes.clear();
    bytes.reserve(32 * (rows + 1));
    bytes += std::string("time_s") + s + "output" + s + "a" + s + "b\n";
    for (std::size_t i = 0; i < rows; ++i) {
        // to_chars never follows the locale; fixed and shortest, so 3 / 10240 s reads
        // 0.00029296875, not an exponent form or a rounded figure.
        char time[64];
        const double seconds = static_cast<double>(i) / measurement.rate_hz;
        const auto end = std::to_chars(time, time + sizeof time, seconds, std::chars_format::fixed);
        if (end.ec != std::errc()) return false;
        // A spreadsheet that takes ";" between values takes "," as its decimal mark.
        if (s == ';') std::replace(time, end.ptr, '.', ',');
        bytes.append(time, end.ptr);
        bytes += s;
        AppendCount(bytes, measurement.output[i]);
        bytes += s;
        AppendCount(bytes, measurement.a[i]);
        bytes += s;
        AppendCount(bytes, measurement.b[i]);
        bytes += '\n';
    }
    return true;
}

}  // namespace kelm
