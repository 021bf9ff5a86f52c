#pragma once

// What the simulated card puts between its output and its inputs, read from a model file
// (DOVPCC_SIM_MODEL): the circuit under test in front of channel B, each input path's gain,
// offset and low-pass, and the noise. The defaults are the ideal card: a unity loopback into A,
// the 1 kHz RC into B, and a few counts of uniform noise on B.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm::sim {

// The circuit between the output and channel B.
enum class DeviceUnderTest { Rc, Thru, LowPass2, HighPass1, BandPass2 };

struct CardModel {
    DeviceUnderTest dut = DeviceUnderTest::Rc;
    double dut_hz = 1000.0;  // corner (rc, highpass1) or natural frequency (lowpass2, bandpass2)
    double dut_q = 0.7071;   // quality factor of lowpass2 and bandpass2
    double a_gain = 1.0;
    double b_gain = 1.0;
    double a_offset = 0.0;  // raw counts on the output's scale (+-32768)
    double b_offset = 0.0;
    double a_filter_hz = 0.0;  // first-order low-pass corner of each input path, 0 for none
    double b_filter_hz = 0.0;
    // Gaussian white noise on both inputs, rms raw counts. Without it, the ideal card's noise:
    // uniform over -kNoiseCounts..kNoiseCounts on channel B only, seeded afresh at every start
    // so that the same memory always records the same data. With it, the generator runs on from
    // start to start, as a real converter's noise does: averaging then gains.
    std::optional<double> noise_rms;
    uint64_t seed = 1;
};

// A model file read, or why not: "<file>:<line>: <reason>" for a bad line, "<file>: <reason>"
// for a file that cannot be read.
struct CardModelReading {
    std::optional<CardModel> model;
    std::string error;
};

// Reads `key = value` lines ('#' starts a comment, blank lines are skipped) over the defaults
// in `base`. Unknown keys, keys given twice and values out of range are refused.
CardModelReading ParseCardModel(std::string_view text, std::string_view file_name,
                                const CardModel& base = {});
CardModelReading ReadCardModelFile(const std::string& path, const CardModel& base = {});

}  // namespace kelm::sim
