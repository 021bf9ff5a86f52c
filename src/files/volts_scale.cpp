/*
 * Turns calibrations into a counts-to-volts scale. ReadVoltsScale reads both calibration files and
 * checks them in a fixed order: a damaged output file, then a damaged inputs file, then an inputs
 * file made at another rate, then a missing file; only when all pass is a scale made.
 */
#include "files/volts_scale.h"

namespace kelm {

VoltsScale MakeVoltsScale(const OutputCalibration& output, const InputsCalibration& inputs) {
    VoltsScale scale;
    // The output's volts per count come from its voltage at code 32767: 10.0 V gives 10 / 32767,
    // about 0.000305 V per count.
    scale.gain = {output.output_volts / 32767.0, inputs.a_gain, inputs.b_gain};
    // The output has no offset: count 0 is 0 V.
    scale.offset = {0.0, inputs.a_offset, inputs.b_offset};
    scale.output_made = output.made;
    scale.inputs_made = inputs.made;
    return scale;
}

VoltsScaleRead ReadVoltsScale(const SampleRateEntry& rate) {
    VoltsScaleRead read;
    const std::string output_path = OutputCalibrationPath();
    const CalibrationRead<OutputCalibration> output = ReadOutputCalibration(output_path);
    const std::string inputs_path = InputsCalibrationPath(rate.text);
    const CalibrationRead<InputsCalibration> inputs = ReadInputsCalibration(inputs_path);
    // A damaged file is named even when the other one is missing: it was meant to apply.
    if (!output.calibration && !output.missing) {
        read.path = output_path;
        read.problem = output.reason;
        return read;
    }
    if (!inputs.calibration && !inputs.missing) {
        read.path = inputs_path;
        read.problem = inputs.reason;
        return read;
    }
    // The rate check comes before the missing check, so a wrong-rate inputs file is named even
    // when the output file is missing.
    if (inputs.calibration) {
        read.problem = OtherRateProblem(inputs.calibration->rate_hz, rate.hertz);
        if (!read.problem.empty()) {
            read.path = inputs_path;
            return read;
        }
    }
    if (!output.calibration || !inputs.calibration) {
        read.missing = true;
        return read;
    }
    read.scale = MakeVoltsScale(*output.calibration, *inputs.calibration);
    return read;
}

}  // namespace kelm
