#pragma once

// Distortion and noise figures of one channel whose main component is a sine, as amplifier and
// converter datasheets quote them. All powers are taken from one spectrum of the record, DC's own
// bins left out everywhere (bin 0, and bin 1 too through a Hann window):
//
// - the fundamental is the largest component above 0 Hz; harmonics 2 to 10 sit at whole
//   multiples of its frequency, each folded into 0 to half the rate;
// - a record holding a whole number of cycles is transformed as it is (rectangular window) and
//   each tone is its own bin; any other record is multiplied by a Hann window and each tone's
//   power is summed over its main lobe (two bins either side), widened through the bins beside
//   it that stand above the noise (three times the median bin's power): Hann's side lobes fall
//   slowly, and a strong tone's leakage would otherwise be counted as noise;
// - THD = harmonics / fundamental; THD+N = (total - fundamental) / fundamental; SINAD = -THD+N;
//   SNR = fundamental / (total - fundamental - harmonics); SFDR = fundamental / the largest other
//   component (a harmonic, or any other single bin); ENOB = (SINAD - 1.76) / 6.02.

#include <span>
#include <string_view>

#include "analysis/spectrum.h"

namespace kelm::analysis {

// Harmonics 2 to this one are counted as distortion.
inline constexpr int kHighestHarmonic = 10;

// Why a record has no figures.
enum class DistortionProblem {
    None,
    TooShort,  // fewer than 16 samples, or a sample rate that is not positive
    Constant,  // every sample the same: silence or DC
    NoSine,    // the strongest component holds less power than all the rest (noise, no tone)
};

// The reason in words, for a report's "reason"; empty for None.
std::string_view DistortionProblemText(DistortionProblem problem);

// Ratios in dB (dBc for THD); a figure whose denominator is zero reads NaN.
struct DistortionFigures {
    double fundamental_hz = 0.0;
    double thd_db = 0.0;
    double thd_percent = 0.0;  // of the fundamental's amplitude: 100 * 10^(thd_db / 20)
    double thd_n_db = 0.0;
    double sinad_db = 0.0;
    double snr_db = 0.0;
    double sfdr_db = 0.0;
    double enob_bits = 0.0;
};

struct DistortionAnalysis {
    DistortionProblem problem = DistortionProblem::None;
    SpectrumWindow window = SpectrumWindow::Rectangular;  // the one used, or that would be
    DistortionFigures figures;                            // valid only when problem is None
};

// Whether the record holds a whole number of cycles of its strongest tone: the bins beside that
// tone's bin hold no more than noise (20 times the median bin's power), so a rectangular window
// leaks nothing that counts. Hann otherwise, and for a record with no tone.
SpectrumWindow DistortionWindowFor(std::span<const double> samples);

// The figures with the window DistortionWindowFor chooses.
DistortionAnalysis AnalyzeDistortion(std::span<const double> samples, double rate_hz);

// The figures with a given window: several channels of one recording share the window chosen on
// the one that carries the stimulus.
DistortionAnalysis AnalyzeDistortion(std::span<const double> samples, double rate_hz,
                                     SpectrumWindow window);

}  // namespace kelm::analysis
