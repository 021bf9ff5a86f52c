#include "analysis/recording_figures.h"

namespace kelm::analysis {

RecordingFigures MeasureRecording(std::span<const double> output, std::span<const double> a,
                                  std::span<const double> b, double rate_hz) {
    RecordingFigures out;
    const std::array<std::span<const double>, kRecordingChannels> records{output, a, b};
    // The channel whose tone decides the window: one recording holds whole cycles in every
    // channel or in none, and the stimulus shows it most clearly.
    for (const std::span<const double> record : records) {
        if (record.empty() || PeakToPeak(record) == 0.0) continue;
        out.window = DistortionWindowFor(record);
        break;
    }
    for (int c = 0; c < kRecordingChannels; ++c) {
        out.channels[c].measures = Measure(records[c], rate_hz);
        out.channels[c].distortion = AnalyzeDistortion(records[c], rate_hz, out.window);
    }
    const double f = out.channels[kOutputChannel].measures.main_frequency_hz;
    if (!a.empty() && !b.empty() && f > 0.0) out.b_against_a = GainPhaseAt(a, b, f, rate_hz);
    return out;
}

}  // namespace kelm::analysis
