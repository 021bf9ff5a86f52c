#pragma once

// What kelm bode adds to a measured curve on request: the margins, the second-order fit, the
// verdict of a limit mask and the impedance columns of the CSV.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/frequency_response.h"
#include "analysis/limit_mask.h"
#include "cli/commands.h"
#include "cli/console.h"

namespace kelm::cli {

// Reads and checks the --mask file; a failure is reported (exit status 2 for any fault of the
// file, unreadable included) and leaves the mask empty.
std::optional<analysis::LimitMask> ReadMaskFile(const std::string& path, Console& console);

// "phase_margin_deg" and "gain_margin_db"; with --fit second "f0_hz", "q" and "fit_type";
// with a mask "mask_pass" and "mask_failures". Null where there is no value.
void AddResponseFigures(nlohmann::ordered_json& json, const analysis::FrequencyResponse& response,
                        const BodeOptions& options, double sample_rate_hz,
                        const std::optional<analysis::LimitMask>& mask);

// The CSV with z_ohm,z_phase_deg,r_ohm,x_ohm,c_farad,l_henry after each line's own columns; a
// value that does not exist at a point (the other of c and l, Z where B equals A) is left empty.
std::string WithImpedanceColumns(const std::string& csv,
                                 const analysis::FrequencyResponse& response, double r_ref_ohm);

}  // namespace kelm::cli
