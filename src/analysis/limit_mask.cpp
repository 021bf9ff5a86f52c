/*
 * Reads a limit mask from CSV text and judges response points against it. ParseLimitMask checks
 * each line in turn and stops at the first bad one, returning no rows and a message naming the
 * line. JudgeMask finds the pair of rows around each in-span point and gets each bound through
 * BoundAt, which interpolates in log frequency. The masks it judges are expected to come from a
 * successful parse, with strictly rising frequencies, for the row search and the interpolation to
 * hold.
 */
#include "analysis/limit_mask.h"

#include <charconv>
#include <cmath>

namespace kelm::analysis {

namespace {

// Only spaces and tabs are trimmed; a trailing CR is removed at line level.
std::string_view Trimmed(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    return field;
}

// A finite number, or nothing for an empty field; false for anything else.
bool ParseBound(std::string_view field, std::optional<double>& value) {
    field = Trimmed(field);
    value.reset();
    // An empty field is a valid absent bound, and the reset above also leaves value empty when
    // parsing fails.
    if (field.empty()) return true;
    // from_chars accepts a leading minus but not a plus.
    if (field.front() == '+') field.remove_prefix(1);
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), parsed);
    // Trailing text, out-of-range values and the inf or nan spellings are all refused.
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t comma = line.find(',');
        // substr with npos takes the rest, so a trailing comma gives an empty last field:
        // "1000,-4," is three fields.
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    return fields;
}

// A bound at frequency f between rows i and i + 1 (or on row i itself), linear in log f.
std::optional<double> BoundAt(const LimitMask& mask, std::size_t i, double f,
                              std::optional<double> LimitMaskRow::*bound) {
    const LimitMaskRow& low = mask.rows[i];
    // An exact match returns this row's bound even if the neighbouring row lacks one.
    if (f == low.frequency_hz) return low.*bound;
    const LimitMaskRow& high = mask.rows[i + 1];
    if (f == high.frequency_hz) return high.*bound;
    // A point is judged against a bound between rows only where both rows give it.
    if (!(low.*bound) || !(high.*bound)) return std::nullopt;
    // With rows at 100 Hz and 1000 Hz bounding 0 and -10, a point at 316 Hz gives t of about 0.5
    // and a bound of about -5.
    const double t =
        std::log(f / low.frequency_hz) / std::log(high.frequency_hz / low.frequency_hz);
    return *(low.*bound) + t * (*(high.*bound) - *(low.*bound));
}

}  // namespace

LimitMaskRead ParseLimitMask(std::string_view text) {
    LimitMaskRead out;
    // Rows read so far are discarded, so a failed read never leaves a partial mask.
    auto refuse = [&out](int line, const std::string& why) {
        out.mask.rows.clear();
        out.problem = "line " + std::to_string(line) + ": " + why;
        return out;
    };
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trimmed(line).empty()) continue;
        // The header is skipped only as the exact first line; anywhere else it fails as a
        // frequency that is not a number.
        if (line_number == 1 && line == kLimitMaskHeader) continue;
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() != 3)
            return refuse(line_number, "not three fields (frequency_hz,min_db,max_db)");
        LimitMaskRow row;
        std::optional<double> frequency;
        if (!ParseBound(fields[0], frequency) || !frequency || !(*frequency > 0.0))
            return refuse(line_number, "the frequency is not a number above 0");
        row.frequency_hz = *frequency;
        if (!ParseBound(fields[1], row.min_db) || !ParseBound(fields[2], row.max_db))
            return refuse(line_number, "a bound is neither empty nor a number");
        if (!row.min_db && !row.max_db) return refuse(line_number, "neither bound is given");
        if (row.min_db && row.max_db && *row.min_db > *row.max_db)
            return refuse(line_number, "min_db is above max_db");
        // A repeated frequency would make the log ratio in BoundAt zero.
        if (!out.mask.rows.empty() && !(row.frequency_hz > out.mask.rows.back().frequency_hz))
            return refuse(line_number, "the frequency does not rise");
        out.mask.rows.push_back(row);
    }
    // Empty or blank-only text gives a problem that names no line.
    if (out.mask.rows.empty()) out.problem = "the mask has no rows";
    return out;
}

MaskVerdict JudgeMask(const LimitMask& mask, std::span<const ResponsePoint> points) {
    MaskVerdict verdict;
    if (mask.rows.empty()) return verdict;
    for (const ResponsePoint& p : points) {
        const double f = p.frequency_hz;
        // Points outside the span, and NaN frequencies, are neither judged nor counted.
        if (!(f >= mask.rows.front().frequency_hz && f <= mask.rows.back().frequency_hz)) continue;
        ++verdict.judged;
        std::size_t i = 0;
        while (i + 2 < mask.rows.size() && f >= mask.rows[i + 1].frequency_hz) ++i;
        // With a single row, being in span means f equals that row's frequency.
        if (mask.rows.size() == 1) {
            // A single row judges its own frequency only.
            const LimitMaskRow& row = mask.rows[0];
            if (row.min_db && !(p.gain_db >= *row.min_db))
                verdict.failures.push_back({f, p.gain_db, *row.min_db, true});
            if (row.max_db && !(p.gain_db <= *row.max_db))
                verdict.failures.push_back({f, p.gain_db, *row.max_db, false});
            continue;
        }
        const std::optional<double> low = BoundAt(mask, i, f, &LimitMaskRow::min_db);
        const std::optional<double> high = BoundAt(mask, i, f, &LimitMaskRow::max_db);
        // A gain that is no number (NaN) passes no bound.
        if (low && !(p.gain_db >= *low)) verdict.failures.push_back({f, p.gain_db, *low, true});
        if (high && !(p.gain_db <= *high)) verdict.failures.push_back({f, p.gain_db, *high, false});
    }
    verdict.pass = verdict.failures.empty();
    return verdict;
}

}  // namespace kelm::analysis
