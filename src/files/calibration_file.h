#pragma once

// The card's calibrations, kept as small text files in ~/.kelm/calibration/:
//
//   thru-<rate>kHz.txt    a thru calibration: B / A with channel B wired to the output, at one rate
//   inputs-<rate>kHz.txt  each input's gain and offset against the output, at one rate
//   output.txt            the output's voltage at code 32767
//
// Every file is UTF-8 text with LF line ends: '#' lines are comments, then `key = value` lines,
// then (thru only) one `frequency_hz,real,imaginary` row per point, ascending. Numbers use '.'
// whatever the locale and are written with 17 significant digits, so a value reads back exactly.
//
//   # kelm thru calibration: B / A with channel B wired to the output
//   format = kelm-calibration 1
//   kind = thru
//   rate_hz = 10240
//   made = 2026-12-14 05:20:11
//   averages = 1
//   points = 256
//   1.25,0.99999999999999,-0.000153398
//   ...
//
// The inputs file holds rate_hz, made, a_gain, a_offset, b_gain, b_offset (volts = gain x counts
// + offset, counts as a results file holds them); the output file output_volts and made. A file
// that is missing a key, holds a key twice, an unknown key, a bad number or fewer or more rows
// than `points` is damaged: readers refuse it whole. Files are written whole or not at all.

#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

struct ThruCalibration {
    double rate_hz = 0.0;
    std::string made;  // local time, "YYYY-MM-DD hh:mm:ss"
    int averages = 1;
    std::vector<double> frequency_hz;            // ascending, above 0
    std::vector<std::complex<double>> response;  // B / A at each frequency, not 0
};

// Volts = gain x counts + offset, for each input channel as a results file holds it.
struct InputsCalibration {
    double rate_hz = 0.0;
    std::string made;
    double a_gain = 0.0, a_offset = 0.0, b_gain = 0.0, b_offset = 0.0;
};

struct OutputCalibration {
    double output_volts = 0.0;  // at output code 32767
    std::string made;
};

// What a read found: the calibration, or why not. `missing` is true (and reason empty) when the
// file does not exist at all; any other failure names what is wrong (with the line, from 1,
// where one applies).
template <typename Calibration>
struct CalibrationRead {
    std::optional<Calibration> calibration;
    bool missing = false;
    std::string reason;
};

// ~/.kelm/calibration (home as for the settings file).
std::string CalibrationFolder();
// The files of a rate, named after its list text: thru-10.24kHz.txt.
std::string ThruCalibrationPath(std::string_view rate_text);
std::string InputsCalibrationPath(std::string_view rate_text);
std::string OutputCalibrationPath();

CalibrationRead<ThruCalibration> ReadThruCalibration(const std::string& path);
CalibrationRead<InputsCalibration> ReadInputsCalibration(const std::string& path);
CalibrationRead<OutputCalibration> ReadOutputCalibration(const std::string& path);

// Why a calibration made at made_hz does not apply at rate_hz ("made at 10240 Hz, not at 20480
// Hz"); empty when the rates are the same. A calibration made at another rate never applies.
std::string OtherRateProblem(double made_hz, int32_t rate_hz);

// The file's text, as the writers write it.
std::string FormatThruCalibration(const ThruCalibration& calibration);

// Writes the file whole or not at all, making the calibration folder (and ~/.kelm) first when it
// is the target's and missing. Empty on success, else the system's reason.
std::string WriteThruCalibration(const std::string& path, const ThruCalibration& calibration);
std::string WriteInputsCalibration(const std::string& path, const InputsCalibration& calibration);
std::string WriteOutputCalibration(const std::string& path, const OutputCalibration& calibration);

}  // namespace kelm
