/*
 * Parses the simulated card's model file into a CardModel. ReadCardModelFile loads the whole file
 * and passes it to ParseCardModel. That function starts from a copy of the base model and applies
 * each key = value line through Apply: dut by name, seed as an unsigned whole number, noise_rms
 * into its optional, and every other number through kNumberKeys' member pointers and ranges. The
 * first bad line stops parsing with its file and line number.
 */
#include "sim/card_model.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace kelm::sim {
namespace {

// Strips spaces, tabs and carriage returns at both ends, so CRLF lines parse; an all-blank line
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<double> Number(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one finite number: '1e3' passes, while '1k', an empty text, a leading
    // '+', inf and nan are refused.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

struct DutName {
    std::string_view name;
    DeviceUnderTest dut;
};
constexpr DutName kDutNames[] = {
    {"rc", DeviceUnderTest::Rc},
    {"thru", DeviceUnderTest::Thru},
    {"lowpass2", DeviceUnderTest::LowPass2},
    {"highpass1", DeviceUnderTest::HighPass1},
    {"bandpass2", DeviceUnderTest::BandPass2},
};

// A number key: where it goes and the range it takes.
struct NumberKey {
    std::string_view key;
    double CardModel::*field;
    double minimum;
    // True makes the minimum itself out of range, as for dut_hz and dut_q, which must be above 0.
    bool minimum_excluded;
    double maximum;
};
// Frequencies stop at 100 MHz, far above any rate of the card; offsets at the converter's span.
constexpr NumberKey kNumberKeys[] = {
    {"dut_hz", &CardModel::dut_hz, 0.0, true, 1e8},
    {"dut_q", &CardModel::dut_q, 0.0, true, 1e6},
    {"a_gain", &CardModel::a_gain, -1e3, false, 1e3},
    {"b_gain", &CardModel::b_gain, -1e3, false, 1e3},
    {"a_offset", &CardModel::a_offset, -65536.0, false, 65536.0},
    {"b_offset", &CardModel::b_offset, -65536.0, false, 65536.0},
    {"a_filter_hz", &CardModel::a_filter_hz, 0.0, false, 1e8},
    {"b_filter_hz", &CardModel::b_filter_hz, 0.0, false, 1e8},
};

std::string Range(const NumberKey& key) {
    std::ostringstream text;
    // For example, dut_hz reads 'above 0 to 1e+08' and a_gain 'from -1000 to 1000'.
    text << (key.minimum_excluded ? "above " : "from ") << key.minimum << " to " << key.maximum;
    return text.str();
}

// Sets one key, or says why the value is refused.
std::string Apply(std::string_view key, std::string_view value, CardModel& model) {
    if (key == "dut") {
        for (const DutName& name : kDutNames) {
            if (value == name.name) {
                model.dut = name.dut;
                return {};
            }
        }
        return "dut takes rc, thru, lowpass2, highpass1 or bandpass2, not '" + std::string(value) +
               "'";
    }
    if (key == "seed") {
        uint64_t seed = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
        // A minus sign, trailing text, or a number beyond uint64_t all fail.
        if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
            return "seed takes a whole number from 0, not '" + std::string(value) + "'";
        }
        model.seed = seed;
        return {};
    }
    if (key == "noise_rms") {
        const std::optional<double> number = Number(value);
        // noise_rms is checked here rather than through kNumberKeys because it fills an optional,
        // which a double member pointer cannot reach.
        if (!number || *number < 0.0 || *number > 65536.0) {
            return "noise_rms takes counts from 0 to 65536, not '" + std::string(value) + "'";
        }
        model.noise_rms = *number;
        return {};
    }
    for (const NumberKey& number_key : kNumberKeys) {
        if (key != number_key.key) continue;
        const std::optional<double> number = Number(value);
        // For example, dut_hz = 0 is below its excluded minimum, while a_filter_hz = 0 passes and
        // means no filter.
        const bool below = number && (number_key.minimum_excluded ? *number <= number_key.minimum
                                                                  : *number < number_key.minimum);
        if (!number || below || *number > number_key.maximum) {
            return std::string(key) + " takes a number " + Range(number_key) + ", not '" +
                   std::string(value) + "'";
        }
        model.*number_key.field = *number;
        return {};
    }
    return "unknown key '" + std::string(key) + "'";
}

}  // namespace

CardModelReading ParseCardModel(std::string_view text, std::string_view file_name,
                                const CardModel& base) {
    CardModel model = base;
    std::set<std::string, std::less<>> seen;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no newline, and a trailing newline ends the loop without an extra
        // empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Everything from '#' on is a comment, so a value can never contain '#'.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;

        const auto fail = [&](const std::string& reason) {
            return CardModelReading{.model = std::nullopt,
                                    .error = std::string(file_name) + ":" +
                                             std::to_string(line_number) + ": " + reason};
        };
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fail("expected key = value, not '" + std::string(line) + "'");
        }
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        // Apply runs before the duplicate check, so a repeated key with a bad value reports the
        // value's error.
        if (const std::string problem = Apply(key, value, model); !problem.empty()) {
            return fail(problem);
        }
        // seen uses std::less<> so the string_view key can be compared; emplace copies it into a
        // std::string.
        if (!seen.emplace(key).second) return fail(std::string(key) + " is given twice");
    }
    return {.model = model, .error = {}};
}

CardModelReading ReadCardModelFile(const std::string& path, const CardModel& base) {
    std::error_code error;
    std::ifstream file;
    // Opening only regular files turns a directory or a missing path into the same 'cannot be
    // read'; the error_code keeps is_regular_file from throwing.
    if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
    if (!file.is_open()) return {.model = std::nullopt, .error = path + ": cannot be read"};
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // bad() catches a read that fails partway; reaching the end of the file is not refused.
    if (file.bad()) return {.model = std::nullopt, .error = path + ": cannot be read"};
    return ParseCardModel(text, path, base);
}

}  // namespace kelm::sim
