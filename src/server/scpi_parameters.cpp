/*
 * Turns a unit's parameter texts into typed values; every reader returns a ScpiFailure and writes
 * its output only on success, leaving it untouched otherwise. ReadNumber hands mnemonics to
 * ReadChoice for MINimum and MAXimum and everything else to ParseScpiNumber. ReadWhole builds on
 * ReadNumber, and ReadChoice matches through HeaderMatches, so choices follow the same short and
 * long forms as command headers.
 */
#include "server/scpi_parameters.h"

#include <array>
#include <cctype>
#include <cmath>

#include "files/number_text.h"
#include "server/scpi_parser.h"

namespace kelm::server {
namespace {

// A letter, then letters, digits or underscores: numbers, quoted strings and blocks are never
// mnemonics.
bool IsMnemonic(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string Upper(std::string_view text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string Limits(double min, double max) {
    return "from " + FormatDerivedValue(min) + " to " + FormatDerivedValue(max);
}

}  // namespace

ScpiFailure ExpectCount(std::span<const std::string> parameters, std::size_t count) {
    if (parameters.size() < count) return {ScpiError::MissingParameter, {}};
    if (parameters.size() > count) return {ScpiError::ParameterNotAllowed, {}};
    return {};
}

ScpiFailure ReadNumber(std::string_view text, Unit unit, double min, double max, double& value) {
    static constexpr std::array<std::string_view, 2> kLimits{"MINimum", "MAXimum"};
    std::size_t limit = 0;
    if (IsMnemonic(text)) {
        // Any mnemonic other than MIN or MAX, say DEF, is -104 here, not the -224 ReadChoice would
        // give. The limits ignore the unit and skip the range check.
        if (!ReadChoice(text, kLimits, limit).ok())
            return {ScpiError::DataTypeError, "a number was expected: " + std::string(text)};
        value = limit == 0 ? min : max;
        return {};
    }
    const ScpiNumber number = ParseScpiNumber(text, unit);
    if (!number.failure.ok()) return number.failure;
    // The range is checked on the value with its suffix applied: "1 kHz" against a maximum of 500
    // is 1000 and so -222.
    if (number.value < min || number.value > max)
        return {ScpiError::DataOutOfRange, std::string(text) + ": " + Limits(min, max)};
    value = number.value;
    return {};
}

ScpiFailure ReadWhole(std::string_view text, long min, long max, long& value) {
    double number = 0;
    if (ScpiFailure read = ReadNumber(text, Unit::None, static_cast<double>(min),
                                      static_cast<double>(max), number);
        !read.ok())
        return read;
    // Checked after the range, so an in-range "2.5" is -224 while "1e3" passes as 1000.
    if (number != std::floor(number))
        return {ScpiError::IllegalParameterValue, std::string(text) + ": a whole number"};
    value = static_cast<long>(number);
    return {};
}

ScpiFailure ReadChoice(std::string_view text, std::span<const std::string_view> choices,
                       std::size_t& index) {
    if (!IsMnemonic(text))
        return {ScpiError::DataTypeError, "a name was expected: " + std::string(text)};
    // One upper-case node is matched against each choice as a one-node pattern that is no query;
    // the first choice that matches wins.
    const std::vector<std::string> node{Upper(text)};
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (HeaderMatches(choices[i], node, false)) {
            index = i;
            return {};
        }
    }
    // The reason lists every choice as written, for ReadNumber's limits "MINimum|MAXimum".
    std::string names;
    for (std::string_view choice : choices) {
        if (!names.empty()) names += '|';
        names += choice;
    }
    return {ScpiError::IllegalParameterValue, std::string(text) + ": " + names};
}

ScpiFailure ReadString(std::string_view text, std::string& value) {
    if (text.size() < 2 || (text[0] != '"' && text[0] != '\'') || text.back() != text[0])
        return {ScpiError::InvalidStringData, "a quoted string was expected"};
    const char quote = text[0];
    std::string read;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == quote) {
            // A quote inside must be doubled, and the closing quote cannot serve as the second of
            // a pair: 'it''s' gives it's, while 'a'' is -151.
            if (i + 2 >= text.size() || text[i + 1] != quote)
                return {ScpiError::InvalidStringData, "a lone quote inside the string"};
            ++i;
        }
        read += text[i];
    }
    value = std::move(read);
    return {};
}

}  // namespace kelm::server
