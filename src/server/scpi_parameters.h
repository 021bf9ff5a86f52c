#pragma once

// Reading a command's parameters as the command table's entries need them: numbers in a range
// (with MINimum and MAXimum), whole numbers, one of a list of mnemonics, quoted strings. Each
// returns the failure that goes into the error queue; ok() when the value was taken.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "server/scpi_error.h"
#include "server/scpi_number.h"

namespace kelm::server {

// Exactly count parameters: -109 Missing parameter for fewer, -108 Parameter not allowed for
// more.
ScpiFailure ExpectCount(std::span<const std::string> parameters, std::size_t count);

// A number from min to max (both included); MIN and MAX (MINimum, MAXimum) give the limits.
// Outside them: -222 Data out of range.
ScpiFailure ReadNumber(std::string_view text, Unit unit, double min, double max, double& value);

// A whole number from min to max: as ReadNumber, and a fraction is -224 Illegal parameter value.
ScpiFailure ReadWhole(std::string_view text, long min, long max, long& value);

// One of choices, written like header nodes ("SINusoid": SIN or SINUSOID, any case); index is
// its place in the list. Anything else is -224 Illegal parameter value (-104 Data type error for
// text that is no mnemonic at all, a number or a string).
ScpiFailure ReadChoice(std::string_view text, std::span<const std::string_view> choices,
                       std::size_t& index);

// A string in double or single quotes, doubled quotes inside it standing for one: -151 Invalid
// string data otherwise.
ScpiFailure ReadString(std::string_view text, std::string& value);

}  // namespace kelm::server
