#pragma once

// A limit mask for a measured gain curve, as a production line checks a part: rows of a
// frequency and a lowest and highest allowed gain, either of which may be left empty. Between
// rows a bound is interpolated linearly in log frequency where both rows give it; points below
// the first row's frequency or above the last's are not judged.
//
// The file is CSV, `.` as the decimal point, LF or CR LF line ends:
//
//   frequency_hz,min_db,max_db      (this header line may be left out)
//   20,-1,1
//   1000,-4,
//   4000,,-10

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/frequency_response.h"

namespace kelm::analysis {

inline constexpr std::string_view kLimitMaskHeader = "frequency_hz,min_db,max_db";

struct LimitMaskRow {
    double frequency_hz = 0.0;
    std::optional<double> min_db;
    std::optional<double> max_db;
};

struct LimitMask {
    std::vector<LimitMaskRow> rows;  // rising frequency
};

struct LimitMaskRead {
    LimitMask mask;
    std::string problem;  // empty when read; otherwise what is wrong and on which line
};

// Refuses, naming the line: no rows, a field that is not a finite number (or a frequency not
// above 0), not three fields, a row without either bound, a frequency that does not rise, a
// min above the max.
LimitMaskRead ParseLimitMask(std::string_view text);

// One point outside its bounds.
struct MaskFailure {
    double frequency_hz = 0.0;
    double gain_db = 0.0;
    double limit_db = 0.0;   // the bound it broke, interpolated at its frequency
    bool below_min = false;  // true: under the min; false: over the max
};

struct MaskVerdict {
    bool pass = true;
    int judged = 0;  // points within the mask's frequency range
    std::vector<MaskFailure> failures;
};

MaskVerdict JudgeMask(const LimitMask& mask, std::span<const ResponsePoint> points);

}  // namespace kelm::analysis
