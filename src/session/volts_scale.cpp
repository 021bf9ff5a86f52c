/*
 * Builds the counts-to-volts scale from the output calibration and the rate's inputs calibration.
 * The output file is read first, so a missing or damaged one is reported before the inputs are
 * looked at. ToVolts then applies one channel's scale to each sample.
 */
#include "session/volts_scale.h"

#include <locale>
#include <sstream>

namespace kelm {

namespace {

// The output's largest code, at which output.txt gives its voltage.
constexpr double kOutputFullScaleCode = 32767.0;

std::string Hertz(double hertz) {
    std::ostringstream text;
    // The classic locale keeps the decimal point a dot whatever the process locale is; 12
    // significant digits show a rate such as 44100 without an exponent.
    text.imbue(std::locale::classic());
    text.precision(12);
    text << hertz;
    return text.str();
}

}  // namespace

VoltsScale MakeVoltsScale(const OutputCalibration& output, const InputsCalibration& inputs) {
    // The output has no offset, only volts per code. For example, 10 V at full scale gives 10 /
    // 32767, about 0.000305 V per code.
    return {.output = {output.output_volts / kOutputFullScaleCode, 0.0},
            .a = {inputs.a_gain, inputs.a_offset},
            .b = {inputs.b_gain, inputs.b_offset},
            .output_made = output.made,
            .inputs_made = inputs.made};
}

VoltsScaleFind FindVoltsScale(const SampleRateEntry& rate) {
    VoltsScaleFind find;
    const std::string output_path = OutputCalibrationPath();
    const CalibrationRead<OutputCalibration> output = ReadOutputCalibration(output_path);
    if (!output.calibration) {
        find.missing = output.missing;
        find.path = output_path;
        find.reason = output.reason;
        return find;
    }
    const std::string inputs_path = InputsCalibrationPath(rate.text);
    const CalibrationRead<InputsCalibration> inputs = ReadInputsCalibration(inputs_path);
    if (!inputs.calibration) {
        find.missing = inputs.missing;
        find.path = inputs_path;
        find.reason = inputs.reason;
        return find;
    }
    // Rates are compared exactly: a file made at 44100 Hz read for 48000 Hz is damaged, not
    // missing.
    if (inputs.calibration->rate_hz != static_cast<double>(rate.hertz)) {
        find.path = inputs_path;
        find.reason = "made at " + Hertz(inputs.calibration->rate_hz) + " Hz, not at " +
                      Hertz(rate.hertz) + " Hz";
        return find;
    }
    find.scale = MakeVoltsScale(*output.calibration, *inputs.calibration);
    return find;
}

std::vector<double> ToVolts(std::span<const int16_t> counts, const ChannelVolts& channel) {
    std::vector<double> volts;
    volts.reserve(counts.size());
    for (const int16_t c : counts) volts.push_back(channel(c));
    return volts;
}

}  // namespace kelm
