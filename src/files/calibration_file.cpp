/*
 * Reads and writes the card's calibration text files. Each reader loads the whole file through
 * ReadText, splits it with Parse into a map of keys and rows of numbers, checked against that
 * kind's list of allowed keys, then checks the kind, the numbers and the rows itself. It stops at
 * the first problem and fills a CalibrationRead with either the calibration or that reason. Each
 * writer builds its text from Head, key lines and Number, and hands it to Write, which makes the
 * folder and writes through AtomicTextFile, so the target changes only on a successful Commit.
 */
#include "files/calibration_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <system_error>

#include "files/atomic_text_file.h"
#include "files/settings_store.h"

namespace kelm {
namespace {

// Parse requires exactly this value for the format key, so a file of any other format is refused
// whole.
constexpr std::string_view kFormat = "kelm-calibration 1";

// Uses 17 significant digits in general form, without the locale, so from_chars in ParseDouble
// reads back the same double: 0.1 is written 0.10000000000000001. If the conversion fails it
// writes "nan", which ParseDouble refuses, so such a value never reads back as a number.
std::string Number(double value) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return error == std::errc() ? std::string(text, end) : "nan";
}

// The whole text must be consumed, so "1.5x" fails at 'x', and an empty text fails too. from_chars
// takes no leading '+'. "inf" and "nan" parse but are refused by isfinite.
std::optional<double> ParseDouble(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Strips spaces, tabs and CR from both ends, so CR LF line ends parse like LF. For example " a \r"
// becomes "a": first = 1, last = 1, length 1. A line of blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A file split into its head (key = value) and its rows of numbers, or why it cannot be.
struct Parsed {
    // Key to trimmed value. std::less<> lets contains and find take a string_view without building
    // a string.
    std::map<std::string, std::string, std::less<>> fields;
    std::vector<std::vector<double>> rows;
    // The line number, from 1, of each entry of rows, in the same order, for messages.
    std::vector<int> row_lines;
    // Empty when the text parsed. Otherwise it holds the first problem, and fields and rows hold
    // only what came before it.
    std::string reason;
};

// Stops at the first problem. Key lines must come before rows, and each key must be in keys and
// appear once. Every other non-blank, non-comment line must be comma-separated finite numbers. Row
// lengths are left to the caller. After the last line, every key in keys must be present and
// format must equal kFormat.
Parsed Parse(std::string_view text, std::span<const std::string_view> keys) {
    Parsed parsed;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // A last line without '\n' is still read, and a final '\n' leaves text empty, so no extra
        // line is counted.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Built before blank and comment lines are skipped, so every line, those included, keeps
        // its true number.
        const std::string at = "line " + std::to_string(line_number) + ": ";
        if (line.empty() || line.front() == '#') continue;
        // Any '=' makes a key line. The key is the text before the first '=', and later '=' signs
        // stay in the value.
        if (const auto equals = line.find('='); equals != std::string_view::npos) {
            // Once a row has been read, a key line is refused, so the head always precedes the
            // points.
            if (!parsed.rows.empty()) {
                parsed.reason = at + "a key after the points";
                return parsed;
            }
            const std::string key(Trimmed(line.substr(0, equals)));
            bool known = false;
            for (const std::string_view k : keys) known = known || k == key;
            if (!known) {
                parsed.reason = at + "unknown key '" + key + "'";
                return parsed;
            }
            // emplace leaves the map unchanged for a key already present, which is how a duplicate
            // is found.
            if (!parsed.fields.emplace(key, Trimmed(line.substr(equals + 1))).second) {
                parsed.reason = at + key + " is given twice";
                return parsed;
            }
            continue;
        }
        // Splits on commas: "1.25, 0.5,-2" gives {1.25, 0.5, -2}. An empty field, as in "1,,2" or
        // a trailing comma, trims to empty and fails the whole line.
        std::vector<double> row;
        std::string_view rest = line;
        while (true) {
            const auto comma = rest.find(',');
            const std::optional<double> value = ParseDouble(Trimmed(rest.substr(0, comma)));
            if (!value) {
                parsed.reason = at + "not a row of numbers: '" + std::string(line) + "'";
                return parsed;
            }
            row.push_back(*value);
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
        parsed.rows.push_back(std::move(row));
        parsed.row_lines.push_back(line_number);
    }
    // Checked only once the whole text is read, so a missing key has no line number. The order of
    // keys decides which missing key is named.
    for (const std::string_view key : keys) {
        if (!parsed.fields.contains(key)) {
            parsed.reason = "no " + std::string(key);
            return parsed;
        }
    }
    // A wrong format sets reason but keeps the fields. Callers look only at reason.
    if (parsed.fields.at("format") != kFormat) {
        parsed.reason = "format is not " + std::string(kFormat);
    }
    return parsed;
}

// The whole file, or missing / the system's reason.
template <typename Calibration>
std::optional<std::string> ReadText(const std::string& path, CalibrationRead<Calibration>& read) {
    // status follows links. not_found with no link at the path means the file is missing. A
    // dangling link is not missing: it falls to "not a regular file", as does any status the
    // system could not give.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found &&
        !std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        read.missing = true;
        return std::nullopt;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        read.reason = "not a regular file";
        return std::nullopt;
    }
    // Cleared so that an errno left by an earlier call is not reported. If opening sets none, the
    // fixed text stands in.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        read.reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
        return std::nullopt;
    }
    // Reads every byte. Only bad() means a read error: reaching the end sets eof and fail, which
    // are not failures here.
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        read.reason = "cannot be read";
        return std::nullopt;
    }
    return text;
}

// A number field that must be finite (and above 0 where asked).
bool Field(const Parsed& parsed, std::string_view key, double& value, std::string& reason,
           bool positive = false) {
    // find is used without an end check. This relies on the key being in the list given to Parse,
    // which guarantees its presence once reason is empty. Example message: "rate_hz is not a
    // positive number".
    const std::optional<double> number = ParseDouble(parsed.fields.find(key)->second);
    if (!number || (positive && *number <= 0.0)) {
        reason = std::string(key) + " is not a" + (positive ? " positive" : "") + " number";
        return false;
    }
    value = *number;
    return true;
}

// Returns empty on success. A failure to create the folder is ignored and shows up as Open's
// failure. errno is read right after Open and Write, so a failure there is reported with its own
// error and not Commit's. Commit's errno is used only when none was recorded before.
std::string Write(const std::string& path, const std::string& text) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    AtomicTextFile file;
    errno = 0;
    bool written = file.Open(path) && file.Write(text);
    const int first_error = errno;
    written = written && file.Commit();
    if (written) return {};
    const int error = first_error != 0 ? first_error : errno;
    return error != 0 ? std::strerror(error) : "cannot be written";
}

// For example Head("x", "thru") gives "# kelm x\nformat = kelm-calibration 1\nkind = thru\n".
std::string Head(std::string_view title, std::string_view kind) {
    return "# kelm " + std::string(title) + "\nformat = " + std::string(kFormat) +
           "\nkind = " + std::string(kind) + "\n";
}

// For example RateFileName("thru", "10.24") gives CalibrationFolder() + "/thru-10.24kHz.txt".
std::string RateFileName(std::string_view stem, std::string_view rate_text) {
    return CalibrationFolder() + "/" + std::string(stem) + "-" + std::string(rate_text) + "kHz.txt";
}

}  // namespace

std::string CalibrationFolder() { return HomeFolder() + "/.kelm/calibration"; }
std::string ThruCalibrationPath(std::string_view rate_text) {
    return RateFileName("thru", rate_text);
}
std::string InputsCalibrationPath(std::string_view rate_text) {
    return RateFileName("inputs", rate_text);
}
std::string OutputCalibrationPath() { return CalibrationFolder() + "/output.txt"; }

std::string OtherRateProblem(double made_hz, int32_t rate_hz) {
    // An exact comparison of the double with the converted int: 10240.0 matches 10240, but 10240.5
    // gives "made at 10240.5 Hz, not at 10240 Hz".
    if (made_hz == rate_hz) return {};
    char text[96];
    std::snprintf(text, sizeof text, "made at %.10g Hz, not at %d Hz", made_hz,
                  static_cast<int>(rate_hz));
    return text;
}

std::string FormatThruCalibration(const ThruCalibration& calibration) {
    std::string text = Head("thru calibration: B / A with channel B wired to the output", "thru");
    text += "rate_hz = " + Number(calibration.rate_hz) + "\nmade = " + calibration.made +
            "\naverages = " + std::to_string(calibration.averages) +
            "\npoints = " + std::to_string(calibration.frequency_hz.size()) +
            "\n# frequency_hz,real,imaginary\n";
    // Rows are counted by frequency_hz and response is indexed by the same i, so response must be
    // at least as long.
    for (std::size_t i = 0; i < calibration.frequency_hz.size(); ++i) {
        text += Number(calibration.frequency_hz[i]) + "," + Number(calibration.response[i].real()) +
                "," + Number(calibration.response[i].imag()) + "\n";
    }
    return text;
}

CalibrationRead<ThruCalibration> ReadThruCalibration(const std::string& path) {
    CalibrationRead<ThruCalibration> read;
    const std::optional<std::string> text = ReadText(path, read);
    if (!text) return read;
    constexpr std::string_view kKeys[] = {"format", "kind",     "rate_hz",
                                          "made",   "averages", "points"};
    const Parsed parsed = Parse(*text, kKeys);
    if (!parsed.reason.empty()) {
        read.reason = parsed.reason;
        return read;
    }
    ThruCalibration calibration;
    calibration.made = parsed.fields.at("made");
    // Read as doubles. points must be positive, so a thru file with no points is refused. averages
    // is truncated by the cast (2.5 becomes 2), while points is compared as written: "256.0"
    // matches 256 rows, "256.5" matches none.
    double averages = 0, points = 0;
    if (parsed.fields.at("kind") != "thru") {
        read.reason = "kind is not thru";
        return read;
    }
    if (!Field(parsed, "rate_hz", calibration.rate_hz, read.reason, true) ||
        !Field(parsed, "averages", averages, read.reason, true) ||
        !Field(parsed, "points", points, read.reason, true)) {
        return read;
    }
    calibration.averages = static_cast<int>(averages);
    if (static_cast<double>(parsed.rows.size()) != points) {
        read.reason = "points says " + parsed.fields.at("points") + " but the file holds " +
                      std::to_string(parsed.rows.size());
        return read;
    }
    for (std::size_t i = 0; i < parsed.rows.size(); ++i) {
        const std::vector<double>& row = parsed.rows[i];
        const std::string at = "line " + std::to_string(parsed.row_lines[i]) + ": ";
        if (row.size() != 3) {
            read.reason = at + "a point is frequency_hz,real,imaginary";
            return read;
        }
        // Strictly rising from above 0: 1.25 followed by 1.25 is refused, as is a first frequency
        // of 0.
        if (row[0] <= 0.0 || (i > 0 && row[0] <= calibration.frequency_hz.back())) {
            read.reason = at + "frequencies must rise from above 0";
            return read;
        }
        // Only an exact complex 0 is refused; any tiny nonzero response passes.
        if (row[1] == 0.0 && row[2] == 0.0) {
            read.reason = at + "a response of 0 cannot be divided by";
            return read;
        }
        calibration.frequency_hz.push_back(row[0]);
        calibration.response.emplace_back(row[1], row[2]);
    }
    read.calibration = std::move(calibration);
    return read;
}

CalibrationRead<InputsCalibration> ReadInputsCalibration(const std::string& path) {
    CalibrationRead<InputsCalibration> read;
    const std::optional<std::string> text = ReadText(path, read);
    if (!text) return read;
    constexpr std::string_view kKeys[] = {"format", "kind",     "rate_hz", "made",
                                          "a_gain", "a_offset", "b_gain",  "b_offset"};
    const Parsed parsed = Parse(*text, kKeys);
    if (!parsed.reason.empty()) {
        read.reason = parsed.reason;
        return read;
    }
    InputsCalibration c;
    c.made = parsed.fields.at("made");
    if (parsed.fields.at("kind") != "inputs") {
        read.reason = "kind is not inputs";
        return read;
    }
    // Inputs files hold keys only, so the first row is named by its line.
    if (!parsed.rows.empty()) {
        read.reason = "line " + std::to_string(parsed.row_lines.front()) + ": no rows belong here";
        return read;
    }
    if (!Field(parsed, "rate_hz", c.rate_hz, read.reason, true) ||
        !Field(parsed, "a_gain", c.a_gain, read.reason) ||
        !Field(parsed, "a_offset", c.a_offset, read.reason) ||
        !Field(parsed, "b_gain", c.b_gain, read.reason) ||
        !Field(parsed, "b_offset", c.b_offset, read.reason)) {
        return read;
    }
    // Gains may be negative but not 0. Offsets may be any finite number.
    if (c.a_gain == 0.0 || c.b_gain == 0.0) {
        read.reason = "a gain of 0 measures nothing";
        return read;
    }
    read.calibration = c;
    return read;
}

CalibrationRead<OutputCalibration> ReadOutputCalibration(const std::string& path) {
    CalibrationRead<OutputCalibration> read;
    const std::optional<std::string> text = ReadText(path, read);
    if (!text) return read;
    constexpr std::string_view kKeys[] = {"format", "kind", "made", "output_volts"};
    const Parsed parsed = Parse(*text, kKeys);
    if (!parsed.reason.empty()) {
        read.reason = parsed.reason;
        return read;
    }
    OutputCalibration c;
    c.made = parsed.fields.at("made");
    // output_volts must then be positive; no other check applies.
    if (parsed.fields.at("kind") != "output") {
        read.reason = "kind is not output";
        return read;
    }
    if (!parsed.rows.empty()) {
        read.reason = "line " + std::to_string(parsed.row_lines.front()) + ": no rows belong here";
        return read;
    }
    if (!Field(parsed, "output_volts", c.output_volts, read.reason, true)) return read;
    read.calibration = c;
    return read;
}

std::string WriteThruCalibration(const std::string& path, const ThruCalibration& calibration) {
    return Write(path, FormatThruCalibration(calibration));
}

std::string WriteInputsCalibration(const std::string& path, const InputsCalibration& c) {
    // Writes no rows and no points key, matching what ReadInputsCalibration accepts. The reader
    // does not depend on the order of the keys.
    return Write(path, Head("input calibration: volts = gain x counts + offset", "inputs") +
                           "rate_hz = " + Number(c.rate_hz) + "\nmade = " + c.made +
                           "\na_gain = " + Number(c.a_gain) + "\na_offset = " + Number(c.a_offset) +
                           "\nb_gain = " + Number(c.b_gain) + "\nb_offset = " + Number(c.b_offset) +
                           "\n");
}

std::string WriteOutputCalibration(const std::string& path, const OutputCalibration& c) {
    return Write(path, Head("output calibration: volts at output code 32767", "output") +
                           "made = " + c.made + "\noutput_volts = " + Number(c.output_volts) +
                           "\n");
}

}  // namespace kelm
