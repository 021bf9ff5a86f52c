/*
 * Turns a measured frequency response into the extra figures of kelm bode. ReadMaskFile loads a
 * limit mask once. AddResponseFigures writes the margins, an optional second-order fit and the
 * mask verdict into the caller's JSON object. WithImpedanceColumns rewrites CSV text line by line,
 * pairing its data rows with the response's points in order. The CSV numbers come from the local
 * Number helper, so they do not depend on the locale.
 */
#include "cli/response_report.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include "analysis/impedance.h"
#include "analysis/second_order_fit.h"
#include "analysis/stability_margins.h"
#include "cli/json_number.h"
#include "common/messages.h"
#include "session/limit_mask_file.h"

namespace kelm::cli {

namespace {

// Ten significant digits, "." as the decimal point whatever the locale; nothing for a value
// that is not finite.
std::string Number(double value) {
    // A NaN or an infinity becomes an empty field.
    if (!std::isfinite(value)) return "";
    std::array<char, 64> text{};
    // General format with 10 significant digits, so 1234.5678901 becomes 1234.56789; the 64-char
    // buffer is far longer than any such output, and a conversion error still yields an empty
    // string.
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general, 10);
    return ec == std::errc() ? std::string(text.data(), end) : "";
}

}  // namespace

std::optional<analysis::LimitMask> ReadMaskFile(const std::string& path, Console& console) {
    analysis::LimitMaskRead read = ReadLimitMaskFile(path);
    // Any non-empty problem text counts as a failure: it is reported with the path, and the mask
    // inside read is not used.
    if (!read.problem.empty()) {
        ReportFailure(console, MessageId::LimitMaskRead, path, read.problem);
        return std::nullopt;
    }
    // The mask is moved out, since read is a local about to be destroyed.
    return std::move(read.mask);
}

void AddResponseFigures(nlohmann::ordered_json& json, const analysis::FrequencyResponse& response,
                        const BodeOptions& options, double sample_rate_hz,
                        const std::optional<analysis::LimitMask>& mask) {
    const analysis::StabilityMargins margins = analysis::FindStabilityMargins(response.points);
    json["phase_margin_deg"] = NumberOrNull(margins.phase_margin_deg);
    json["gain_margin_db"] = NumberOrNull(margins.gain_margin_db);
    // The fit keys appear only when options.fit is "second"; any other value leaves them out
    // entirely rather than null.
    if (options.fit == "second") {
        const std::optional<analysis::SecondOrderFit> fit =
            analysis::FitSecondOrder(response, sample_rate_hz);
        // When the fit fails, all three keys are still written as null, so a failed fit can be
        // told apart from no fit being asked for.
        json["f0_hz"] = NumberOrNull(fit ? std::optional(fit->f0_hz) : std::nullopt);
        json["q"] = NumberOrNull(fit ? std::optional(fit->q) : std::nullopt);
        json["fit_type"] = fit ? nlohmann::ordered_json(analysis::SecondOrderTypeName(fit->type))
                               : nlohmann::ordered_json();
    }
    if (mask) {
        const analysis::MaskVerdict verdict = analysis::JudgeMask(*mask, response.points);
        json["mask_pass"] = verdict.pass;
        // Starts as an empty array, so a passing mask still writes mask_failures as [] rather than
        // null.
        nlohmann::ordered_json failures = nlohmann::ordered_json::array();
        for (const analysis::MaskFailure& failure : verdict.failures) {
            failures.push_back({{"frequency_hz", failure.frequency_hz},
                                {"gain_db", NumberOrNull(failure.gain_db)},
                                {"limit_db", failure.limit_db},
                                {"bound", failure.below_min ? "min" : "max"}});
        }
        json["mask_failures"] = failures;
    }
}

std::string WithImpedanceColumns(const std::string& csv,
                                 const analysis::FrequencyResponse& response, double r_ref_ohm) {
    std::string out;
    std::size_t row = 0;
    // Each pass handles one line, and at moves past its newline, so text ending in a newline
    // yields no extra empty line.
    for (std::size_t at = 0; at < csv.size();) {
        std::size_t end = csv.find('\n', at);
        if (end == std::string::npos) end = csv.size();
        std::size_t content_end = end;
        // A trailing carriage return is kept out of the content so the new columns land before it
        // and CRLF endings survive: "1,2\r\n" becomes "1,2,...\r\n".
        if (content_end > at && csv[content_end - 1] == '\r') --content_end;
        out.append(csv, at, content_end - at);
        // Row 0 is taken as the header; data row r reads point r - 1, and rows beyond the last
        // point get no extra columns.
        if (row == 0) {
            out += ",z_ohm,z_phase_deg,r_ohm,x_ohm,c_farad,l_henry";
        } else if (row - 1 < response.points.size()) {
            const analysis::ResponsePoint& p = response.points[row - 1];
            const analysis::Impedance z =
                analysis::ImpedanceFromResponse(p.response, r_ref_ohm, p.frequency_hz);
            // If the magnitude is not finite, all six fields stay empty; with a finite Z, any
            // single value Number cannot write is still left empty.
            const bool finite = std::isfinite(z.magnitude_ohm);
            for (const double v : {z.magnitude_ohm, z.phase_deg, z.z.real(), z.z.imag(),
                                   z.series_c_farad, z.series_l_henry}) {
                out += ',';
                if (finite) out += Number(v);
            }
        }
        // Re-appends the stripped \r and the newline, or nothing for a last line that has none.
        out.append(csv, content_end, end - content_end + (end < csv.size() ? 1 : 0));
        at = end + 1;
        ++row;
    }
    return out;
}

}  // namespace kelm::cli
