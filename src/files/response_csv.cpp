/*
 * Turns a list of response points into CSV text and reads such text back. FormatResponseCsv writes
 * the header, then for each point six numbers and a 0/1 flag. ParseResponseCsv walks the text one
 * line at a time and requires the exact header before any data. It splits each later line on
 * commas into seven values, checks them, and rebuilds each point's complex response from its gain
 * and phase. The first bad row ends the read; the result then holds no points, only a problem text
 * naming the line.
 */
#include "files/response_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace kelm {

namespace {

// Writes at most 10 significant digits through std::to_chars, which does not use the locale, so
// the decimal point is always '.'. For example, 1000 is written as "1000". If the conversion
// fails, end is not used and nothing is appended.
void AppendNumber(std::string& out, double value) {
    std::array<char, 64> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general, 10);
    out.append(text.data(), ec == std::errc() ? end : text.data());
}

// Strips blanks (not tabs) from both ends, because from_chars accepts neither them nor a leading
// '+'. The whole remaining field must be consumed. For example, " +2.5 " reads as 2.5, while "3x"
// fails because parsing stops at 'x'.
bool ParseDouble(std::string_view field, double& value) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size() && !field.empty();
}

}  // namespace

// An empty span gives just the header line. Each value is followed by a comma, so the flag closes
// the row without a trailing comma.
std::string FormatResponseCsv(std::span<const ResponsePoint> points, std::string_view line_end) {
    std::string out(kResponseCsvHeader);
    out += line_end;
    for (const ResponsePoint& p : points) {
        // This order must match the columns of kResponseCsvHeader, because the parser assigns
        // values by position.
        for (const double v : {p.frequency_hz, p.gain_db, p.phase_deg, p.phase_unwrapped_deg,
                               p.group_delay_s, p.snr_db}) {
            AppendNumber(out, v);
            out += ',';
        }
        out += p.flagged ? '1' : '0';
        out += line_end;
    }
    return out;
}

ResponseCsv ParseResponseCsv(std::string_view text) {
    ResponseCsv out;
    // Counts every line, blank ones included, so a problem message names the line as it appears in
    // the file.
    int line_number = 0;
    bool header_seen = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no '\n' left, the rest of the text is the last line. Consuming all of it ends the
        // loop. A final '\n' leaves nothing behind, so it adds no empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!header_seen) {
            // The first line must equal the header exactly, so a trailing blank or any extra
            // character makes the whole file fail.
            if (line != kResponseCsvHeader) {
                out.problem = "line 1 is not the header " + std::string(kResponseCsvHeader);
                return out;
            }
            header_seen = true;
            continue;
        }
        if (line.empty()) continue;
        std::array<double, 7> values{};
        size_t field = 0;
        bool ok = true;
        // Each field is parsed into the next slot. An eighth field, including the empty one after
        // a trailing comma, fails the field < 7 test. Afterwards field holds the number of fields
        // seen, so "1,2,3,4,5,6" stops at 6 and is rejected below.
        while (ok) {
            const size_t comma = line.find(',');
            const std::string_view text_field = line.substr(0, comma);
            ok = field < values.size() && ParseDouble(text_field, values[field]);
            ++field;
            if (comma == std::string_view::npos) break;
            line.remove_prefix(comma + 1);
        }
        // !(values[0] > 0) also rejects a nan frequency. The flag must be exactly 0 or 1, so 0.5
        // fails.
        if (!ok || field != values.size() || (values[6] != 0 && values[6] != 1) ||
            !(values[0] > 0)) {
            // Clearing the points means a failed read never hands back a partial curve.
            out.points.clear();
            out.problem = "line " + std::to_string(line_number) +
                          " is not seven numbers with a positive frequency and a flag of 0 or 1";
            return out;
        }
        // inf and nan read as numbers, but no curve can be drawn through them; the SNR and the
        // group delay may be nan, which the export writes where there is no value.
        if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2])) {
            out.points.clear();
            out.problem = "line " + std::to_string(line_number) +
                          " has a frequency, gain or phase that is not a finite number";
            return out;
        }
        // Converts the phase from degrees to radians, and the gain from dB to magnitude as
        // 10^(dB/20). For example, -6.0206 dB at 90° gives magnitude ≈ 0.5 and angle π/2, so
        // response ≈ (0, 0.5).
        const double phase_rad = values[2] * std::numbers::pi / 180.0;
        out.points.push_back({.frequency_hz = values[0],
                              .gain_db = values[1],
                              .phase_deg = values[2],
                              .phase_unwrapped_deg = values[3],
                              .group_delay_s = values[4],
                              .snr_db = values[5],
                              .flagged = values[6] == 1,
                              .response = std::polar(std::pow(10.0, values[1] / 20.0), phase_rad)});
    }
    if (!header_seen) out.problem = "the file is empty";
    return out;
}

}  // namespace kelm
