#pragma once

// Periodic, coherent stimuli for a frequency response: every tone makes a whole number of cycles
// in the card's 8192 samples (bin k is k * fs / 8192 Hz), so a recorded pass in steady state has
// no leakage and needs no window.

#include <cstdint>
#include <vector>

#include "common/messages.h"

namespace kelm::analysis {

inline constexpr int kStimulusSamples = 8192;

// Single: one multisine over every point, one measurement for the whole curve. Stepped: one sine
// per point, one measurement each; slower, with the whole amplitude on each point.
enum class StimulusMode { Single, Stepped };

struct StimulusRequest {
    double sample_rate_hz = 10240.0;
    double lower_hz = 20.0;
    double upper_hz = 4000.0;
    int points = 40;
    double amplitude = 20000.0;  // peak, in output counts (1 to 32767)
    StimulusMode mode = StimulusMode::Single;
};

// What makes a request unfit; the front ends word it.
enum class StimulusProblem {
    None,
    SampleRate,  // not finite or not above 0
    Range,       // limits not finite, lower above upper, or no bin between them below fs / 2
    Points,      // fewer than 1, or more than the distinct bins between the limits
    Amplitude,   // not finite, or outside 1 to 32767
};

StimulusProblem CheckStimulusRequest(const StimulusRequest& request);

// The message that tells the user what to correct; the window and the command line show the
// same words. Not for None.
MessageId MessageIdFor(StimulusProblem problem);

// The frequency of bin k at the given rate.
double BinFrequencyHz(int bin, double sample_rate_hz);

// `points` distinct bins, ascending, spread as evenly as whole bins allow on a logarithmic scale
// from the first bin at or above lower_hz to the last at or below upper_hz (bins 1 to 4095 only:
// no DC, nothing at or above fs / 2). Where the log spacing would put two points on one bin the
// later one moves up. Empty unless CheckStimulusRequest passes.
std::vector<int> StimulusBins(const StimulusRequest& request);

// One multisine of equal-amplitude tones at the bins, phases chosen for a low crest factor
// (Schroeder's phases for the uneven grid, then improved by rounds of clipping the peaks and
// keeping the spectrum's phases), scaled so its largest sample is the amplitude, rounded.
// Deterministic: the same bins always give the same samples.
std::vector<int16_t> MultisineStimulus(const std::vector<int>& bins, double amplitude);

// A sine of the given peak amplitude at one bin, rounded.
std::vector<int16_t> SineStimulus(int bin, double amplitude);

// Largest magnitude over root mean square; sqrt(2) for a sine.
double CrestFactor(const std::vector<int16_t>& samples);

}  // namespace kelm::analysis
