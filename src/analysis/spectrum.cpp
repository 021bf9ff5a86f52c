#include "analysis/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "analysis/signal_measures.h"

namespace kelm::analysis {

namespace {

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanDestroy {
    void operator()(fftw_plan_s* plan) const { fftw_destroy_plan(plan); }
};

}  // namespace

Spectrum MagnitudeSpectrum(std::span<const double> samples, double rate_hz, SpectrumWindow window) {
    Spectrum spectrum;
    const std::size_t n = samples.size();
    if (n < 2 || !(rate_hz > 0.0) || !std::isfinite(rate_hz)) return spectrum;

    const std::vector<double> weights = WindowWeights(n, window);
    double weight_sum = 0.0;
    for (double w : weights) weight_sum += w;

    const std::size_t bins = n / 2 + 1;
    std::unique_ptr<double[], FftwFree> in(static_cast<double*>(fftw_malloc(sizeof(double) * n)));
    std::unique_ptr<fftw_complex[], FftwFree> out(
        static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins)));
    // FFTW_ESTIMATE plans without trial runs and leaves the input alone; for the card's 8192
    // samples planning costs less than the transform.
    std::unique_ptr<fftw_plan_s, PlanDestroy> plan(
        fftw_plan_dft_r2c_1d(static_cast<int>(n), in.get(), out.get(), FFTW_ESTIMATE));
    for (std::size_t i = 0; i < n; ++i) in[i] = samples[i] * weights[i];
    fftw_execute(plan.get());

    spectrum.bin_width_hz = rate_hz / static_cast<double>(n);
    spectrum.frequency_hz.resize(bins);
    spectrum.magnitude_db.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const double magnitude = std::hypot(out[k][0], out[k][1]);
        // A tone of amplitude A gives A * sum(w) / 2 in its bin; DC and the Nyquist bin have no
        // mirror image to share with, so they give A * sum(w).
        const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
        const double amplitude = magnitude * (single ? 1.0 : 2.0) / weight_sum;
        spectrum.frequency_hz[k] = static_cast<double>(k) * spectrum.bin_width_hz;
        spectrum.magnitude_db[k] =
            amplitude > 0.0 ? std::max(20.0 * std::log10(amplitude), kFloorDb) : kFloorDb;
    }
    return spectrum;
}

std::size_t PeakBin(const Spectrum& spectrum) {
    const auto& db = spectrum.magnitude_db;
    if (db.size() < 2) return 0;
    return static_cast<std::size_t>(std::max_element(db.begin() + 1, db.end()) - db.begin());
}

}  // namespace kelm::analysis
