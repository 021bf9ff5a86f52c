#pragma once

// Every figure of one recording, channel by channel, as the results viewer's measurement table
// and `kelm analyze` show them: the measures of each channel, its distortion and noise figures,
// and channel B against channel A at the output's main frequency.

#include <array>
#include <optional>
#include <span>

#include "analysis/distortion.h"
#include "analysis/signal_measures.h"
#include "analysis/spectrum.h"

namespace kelm::analysis {

// The channels in the order of a results file's columns.
enum RecordingChannel { kOutputChannel = 0, kChannelA = 1, kChannelB = 2, kRecordingChannels = 3 };

struct ChannelFigures {
    ChannelMeasures measures;
    DistortionAnalysis distortion;
};

struct RecordingFigures {
    std::array<ChannelFigures, kRecordingChannels> channels;
    // Empty when A or B is missing, the output has no main frequency, or A has nothing there.
    std::optional<GainPhase> b_against_a;
    // The window of every channel's distortion figures: the one the output channel (the
    // stimulus) calls for, or the first other channel that has a tone when the output has none.
    SpectrumWindow window = SpectrumWindow::Hann;
};

// An empty channel (a waveform file has only the output) reads zero measures and no figures.
RecordingFigures MeasureRecording(std::span<const double> output, std::span<const double> a,
                                  std::span<const double> b, double rate_hz);

}  // namespace kelm::analysis
