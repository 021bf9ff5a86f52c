#include "analysis/fourier_transform.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kelm::analysis {

namespace {

// FFTW's planner is not thread-safe, its execution of a finished plan is: plans are made under
// one lock and kept for the life of the process (one pair per length, a few kilobytes).
struct PlanPair {
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

struct FftwBuffer {
    void operator()(void* p) const { fftw_free(p); }
};
using RealBuffer = std::unique_ptr<double[], FftwBuffer>;
using ComplexBuffer = std::unique_ptr<fftw_complex[], FftwBuffer>;

RealBuffer MakeReal(int n) { return RealBuffer(fftw_alloc_real(static_cast<size_t>(n))); }
ComplexBuffer MakeComplex(int n) {
    return ComplexBuffer(fftw_alloc_complex(static_cast<size_t>(n / 2 + 1)));
}

const PlanPair& PlansFor(int n) {
    static std::mutex lock;
    // Never destroyed: the plans stay reachable until the process ends.
    static auto* plans = new std::map<int, PlanPair>;
    const std::scoped_lock held(lock);
    PlanPair& pair = (*plans)[n];
    if (pair.forward == nullptr) {
        // Planned on scratch arrays: FFTW_ESTIMATE leaves them alone, and every execution
        // passes its own arrays from fftw_alloc_*, which share the planned alignment.
        RealBuffer real = MakeReal(n);
        ComplexBuffer bins = MakeComplex(n);
        pair.forward = fftw_plan_dft_r2c_1d(n, real.get(), bins.get(), FFTW_ESTIMATE);
        pair.inverse = fftw_plan_dft_c2r_1d(n, bins.get(), real.get(), FFTW_ESTIMATE);
    }
    return pair;
}

template <typename Sample>
std::vector<std::complex<double>> Transform(std::span<const Sample> samples) {
    const int n = static_cast<int>(samples.size());
    if (n == 0) return {};
    const PlanPair& plans = PlansFor(n);
    RealBuffer real = MakeReal(n);
    ComplexBuffer bins = MakeComplex(n);
    std::copy(samples.begin(), samples.end(), real.get());
    fftw_execute_dft_r2c(plans.forward, real.get(), bins.get());
    std::vector<std::complex<double>> out(static_cast<size_t>(n / 2 + 1));
    for (size_t k = 0; k < out.size(); ++k) out[k] = {bins[k][0], bins[k][1]};
    return out;
}

}  // namespace

std::vector<std::complex<double>> RealSpectrum(std::span<const double> samples) {
    return Transform(samples);
}

std::vector<std::complex<double>> RealSpectrum(std::span<const int16_t> samples) {
    return Transform(samples);
}

std::vector<double> RealSamples(std::span<const std::complex<double>> bins, int n) {
    if (n <= 0) return {};
    const PlanPair& plans = PlansFor(n);
    ComplexBuffer in = MakeComplex(n);
    RealBuffer real = MakeReal(n);
    const size_t count = static_cast<size_t>(n / 2 + 1);
    for (size_t k = 0; k < count; ++k) {
        const std::complex<double> b = k < bins.size() ? bins[k] : std::complex<double>{};
        in[k][0] = b.real();
        in[k][1] = b.imag();
    }
    // The c2r transform overwrites its input: `in` is ours to spoil.
    fftw_execute_dft_c2r(plans.inverse, in.get(), real.get());
    std::vector<double> out(real.get(), real.get() + n);
    for (double& v : out) v /= n;
    return out;
}

}  // namespace kelm::analysis
