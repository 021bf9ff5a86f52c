#pragma once

// The file of a frequency-response curve, which the Bode window and kelm bode write and the
// Bode window reads back as a reference curve.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/response_point.h"

namespace kelm {

// The header `frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged`,
// then one row per point, flagged as 0 or 1, `.` as the decimal point whatever the locale, each
// line ended by line_end.
inline constexpr std::string_view kResponseCsvHeader =
    "frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged";
std::string FormatResponseCsv(std::span<const ResponsePoint> points,
                              std::string_view line_end = "\r\n");

// Reads such a file back. Accepts LF or CR LF and a last line without an end.
// A frequency, gain or phase of inf or nan is refused; the group delay and SNR may be nan.
struct ResponseCsv {
    std::vector<ResponsePoint> points;
    std::string problem;  // empty when read; otherwise what is wrong and on which line
};
ResponseCsv ParseResponseCsv(std::string_view text);

}  // namespace kelm
