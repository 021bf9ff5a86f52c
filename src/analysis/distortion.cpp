#include "analysis/distortion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <vector>

#include "analysis/fourier_transform.h"
#include "analysis/signal_measures.h"

namespace kelm::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kFewestSamples = 16;
// The Hann window's main lobe reaches two bins either side of its tone.
constexpr int kHannHalfLobe = 2;
// A record is taken as whole cycles when the bins beside its tone hold no more than this many
// times the median bin's power. Noise alone passes with a probability of 1 - 1e-6 (a bin's power
// is exponentially distributed and the median is 0.69 of the mean); a tone d bins off its bin
// puts about d^2 of its power into each neighbour, so what passes leaks at most some tens of
// noise bins' worth, a few hundredths of a dB in the figures.
constexpr double kNeighbourAllowance = 20.0;

// Hann: a tone's lobe is widened through the bins beside it above this many times the median
// bin's power (about twice the mean power of a noise bin).
constexpr double kLeakageFloor = 3.0;

constexpr int kNoTone = -1;
constexpr int kDc = -2;

// One-sided power of each bin, 0 to n/2, of the record times the window. The mean is left in:
// it falls on DC's own bins (bin 0, and bin 1 through Hann), while a mean taken out of a record
// of part cycles would take some of the tone with it and leave a step across the record.
std::vector<double> BinPowers(std::span<const double> samples, SpectrumWindow window) {
    const std::vector<double> weights = WindowWeights(samples.size(), window);
    std::vector<double> y(samples.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = samples[i] * weights[i];
    const std::vector<std::complex<double>> spectrum = RealSpectrum(std::span<const double>(y));
    std::vector<double> power(spectrum.size());
    const bool even = samples.size() % 2 == 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        // Every bin but DC and the Nyquist bin stands for itself and its mirror image.
        const bool single = k == 0 || (even && k == power.size() - 1);
        power[k] = std::norm(spectrum[k]) * (single ? 1.0 : 2.0);
    }
    return power;
}

// Through the periodic Hann window a constant reaches bin 1 too, and nothing further.
long DcBins(SpectrumWindow window) { return window == SpectrumWindow::Hann ? 2 : 1; }

std::size_t StrongestBin(const std::vector<double>& power, SpectrumWindow window) {
    return static_cast<std::size_t>(std::max_element(power.begin() + DcBins(window), power.end()) -
                                    power.begin());
}

double MedianPower(const std::vector<double>& power) {
    std::vector<double> above_dc(power.begin() + 1, power.end());
    const auto middle = above_dc.begin() + static_cast<std::ptrdiff_t>(above_dc.size() / 2);
    std::nth_element(above_dc.begin(), middle, above_dc.end());
    return *middle;
}

// The bin nearest frequency `bins` (in bins of the record) times h, folded into 0 to n/2.
long FoldedBin(double bins, int h, std::size_t n) {
    const double size = static_cast<double>(n);
    double folded = std::fmod(bins * h, size);
    if (folded > size / 2.0) folded = size - folded;
    return std::lround(folded);
}

double Db(double numerator, double denominator) {
    if (!(numerator > 0.0) || !(denominator > 0.0)) return kNaN;
    return 10.0 * std::log10(numerator / denominator);
}

// Which tone each bin belongs to: the fundamental (0), harmonic h (h - 1), DC, or none.
class BinOwners {
public:
    BinOwners(std::size_t bins, long dc_bins) : owner_(bins, kNoTone), first_(dc_bins) {
        for (long k = 0; k < dc_bins && k < Size(); ++k) owner_[k] = kDc;
    }

    // The tone's nominal lobe, centre +- half_lobe, where no earlier tone holds a bin. A tone
    // whose centre an earlier tone holds (a harmonic folded onto the fundamental, onto another
    // harmonic or onto DC) cannot be told apart from it and gets nothing.
    void Reserve(int tone, long centre, int half_lobe) {
        if (!InRange(centre) || owner_[centre] != kNoTone) return;
        for (long j = std::max(first_, centre - half_lobe);
             j <= std::min(Size() - 1, centre + half_lobe); ++j) {
            if (owner_[j] == kNoTone) owner_[j] = tone;
        }
    }

    // Grows the tone's lobe outward through free bins while their power stands above floor.
    void Extend(int tone, long centre, const std::vector<double>& power, double floor) {
        if (!InRange(centre) || owner_[centre] != tone) return;
        for (const long step : {-1L, 1L}) {
            long edge = centre;
            while (InRange(edge + step) && owner_[edge + step] == tone) edge += step;
            while (InRange(edge + step) && owner_[edge + step] == kNoTone &&
                   power[edge + step] > floor) {
                edge += step;
                owner_[edge] = tone;
            }
        }
    }

    int operator[](std::size_t k) const { return owner_[k]; }

private:
    long Size() const { return static_cast<long>(owner_.size()); }
    bool InRange(long k) const { return k >= first_ && k < Size(); }
    std::vector<int> owner_;
    long first_;  // the first bin above DC's
};

}  // namespace

std::string_view DistortionProblemText(DistortionProblem problem) {
    switch (problem) {
        case DistortionProblem::TooShort:
            return "the record is too short or its sample rate is not positive";
        case DistortionProblem::Constant:
            return "no sine: every sample is the same (silence or DC)";
        case DistortionProblem::NoSine:
            return "no sine: the strongest component holds less power than the rest (noise)";
        case DistortionProblem::None:
            break;
    }
    return "";
}

SpectrumWindow DistortionWindowFor(std::span<const double> samples) {
    if (samples.size() < kFewestSamples || PeakToPeak(samples) == 0.0) return SpectrumWindow::Hann;
    const std::vector<double> power = BinPowers(samples, SpectrumWindow::Rectangular);
    const std::size_t peak = StrongestBin(power, SpectrumWindow::Rectangular);
    const double allowed = kNeighbourAllowance * MedianPower(power);
    for (const std::size_t k : {peak - 1, peak + 1}) {
        if (k >= 1 && k < power.size() && power[k] > allowed) return SpectrumWindow::Hann;
    }
    return SpectrumWindow::Rectangular;
}

DistortionAnalysis AnalyzeDistortion(std::span<const double> samples, double rate_hz) {
    return AnalyzeDistortion(samples, rate_hz, DistortionWindowFor(samples));
}

DistortionAnalysis AnalyzeDistortion(std::span<const double> samples, double rate_hz,
                                     SpectrumWindow window) {
    DistortionAnalysis out;
    out.window = window;
    if (samples.size() < kFewestSamples || !(rate_hz > 0.0) || !std::isfinite(rate_hz)) {
        out.problem = DistortionProblem::TooShort;
        return out;
    }
    if (PeakToPeak(samples) == 0.0) {
        out.problem = DistortionProblem::Constant;
        return out;
    }

    const std::size_t n = samples.size();
    const std::vector<double> power = BinPowers(samples, window);
    const long fundamental = static_cast<long>(StrongestBin(power, window));
    const bool hann = window == SpectrumWindow::Hann;
    // Whole cycles: the harmonics sit on whole bins too. Otherwise the fundamental's frequency,
    // refined between bins, places them.
    const double rate_per_bin = rate_hz / static_cast<double>(n);
    const double fundamental_bins =
        hann ? MainFrequency(samples, rate_hz) / rate_per_bin : static_cast<double>(fundamental);

    const int half_lobe = hann ? kHannHalfLobe : 0;
    BinOwners owners(power.size(), DcBins(window));
    owners.Reserve(0, fundamental, half_lobe);
    for (int h = 2; h <= kHighestHarmonic; ++h)
        owners.Reserve(h - 1, FoldedBin(fundamental_bins, h, n), half_lobe);
    if (hann) {
        const double floor = kLeakageFloor * MedianPower(power);
        owners.Extend(0, fundamental, power, floor);
        for (int h = 2; h <= kHighestHarmonic; ++h)
            owners.Extend(h - 1, FoldedBin(fundamental_bins, h, n), power, floor);
    }

    double total = 0.0, fundamental_power = 0.0, largest_bin_elsewhere = 0.0;
    std::vector<double> harmonic_power(kHighestHarmonic, 0.0);
    for (std::size_t k = 1; k < power.size(); ++k) {
        const int owner = owners[k];
        if (owner == kDc) continue;
        total += power[k];
        if (owner == 0) {
            fundamental_power += power[k];
        } else if (owner > 0) {
            harmonic_power[owner] += power[k];
        } else {
            largest_bin_elsewhere = std::max(largest_bin_elsewhere, power[k]);
        }
    }
    double harmonics = 0.0, largest_other = largest_bin_elsewhere;
    for (const double p : harmonic_power) {
        harmonics += p;
        largest_other = std::max(largest_other, p);
    }
    const double rest = total - fundamental_power;
    if (!(fundamental_power > rest)) {
        out.problem = DistortionProblem::NoSine;
        return out;
    }
    const double noise = std::max(rest - harmonics, 0.0);

    DistortionFigures& f = out.figures;
    f.fundamental_hz = fundamental_bins * rate_per_bin;
    f.thd_db = Db(harmonics, fundamental_power);
    f.thd_percent = 100.0 * std::sqrt(harmonics / fundamental_power);
    f.thd_n_db = Db(rest, fundamental_power);
    f.sinad_db = -f.thd_n_db;
    f.snr_db = Db(fundamental_power, noise);
    f.sfdr_db = Db(fundamental_power, largest_other);
    f.enob_bits = (f.sinad_db - 1.76) / 6.02;
    return out;
}

}  // namespace kelm::analysis
