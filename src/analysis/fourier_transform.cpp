#include "analysis/fourier_transform.h"

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

namespace kelm::analysis {

namespace {

// A real transform of even length n is done as a complex one of n / 2 points (even samples as
// real parts, odd ones as imaginary parts) and one pass that splits or joins the halves. FFTW
// plans complex transforms far faster than real ones: in a fresh process the two real plans of
// 8192 points took 7 ms of CPU, the two complex ones of 4096 under 4 ms, planner set-up
// included, where a whole curve may take 15 ms. Odd lengths use FFTW's real transforms.
struct Plans {
    fftw_plan forward = nullptr;  // even: complex, n / 2 points; odd: real to complex
    fftw_plan inverse = nullptr;  // even: complex backward, n / 2 points; odd: complex to real
    std::vector<std::complex<double>> twiddle;  // even: e^{-j 2 pi k / n}, k = 0 to n / 2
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

// FFTW's planner is not thread-safe, its execution of a finished plan is: plans are made under
// one lock and kept for the life of the process (one pair per length, a few kilobytes).
const Plans& PlansFor(int n) {
    static std::mutex lock;
    // Never destroyed: the plans stay reachable until the process ends.
    static auto* plans = new std::map<int, Plans>;
    const std::scoped_lock held(lock);
    Plans& p = (*plans)[n];
    if (p.forward == nullptr) {
        // Planned on scratch arrays: FFTW_ESTIMATE leaves them alone, and every execution
        // passes its own arrays from fftw_alloc_*, which share the planned alignment.
        ComplexBuffer a = MakeComplex(n);
        if (n % 2 == 0) {
            ComplexBuffer b = MakeComplex(n);
            p.forward = fftw_plan_dft_1d(n / 2, a.get(), b.get(), FFTW_FORWARD, FFTW_ESTIMATE);
            p.inverse = fftw_plan_dft_1d(n / 2, a.get(), b.get(), FFTW_BACKWARD, FFTW_ESTIMATE);
            p.twiddle.resize(static_cast<size_t>(n / 2 + 1));
            for (int k = 0; k <= n / 2; ++k)
                p.twiddle[k] = std::polar(1.0, -2.0 * std::numbers::pi * k / n);
        } else {
            RealBuffer real = MakeReal(n);
            p.forward = fftw_plan_dft_r2c_1d(n, real.get(), a.get(), FFTW_ESTIMATE);
            p.inverse = fftw_plan_dft_c2r_1d(n, a.get(), real.get(), FFTW_ESTIMATE);
        }
    }
    return p;
}

// Each thread's own arrays for the transforms, fftw_alloc'd (the planned alignment) and kept
// for the thread's life, grown only for a longer record: a transform allocates nothing, so loops
// of transforms (the multisine's crest-factor rounds) neither return memory to the system nor
// fault it back in round after round.
struct Scratch {
    RealBuffer real;
    ComplexBuffer a, b;
    int size = 0;
};

Scratch& ScratchFor(int n) {
    thread_local Scratch scratch;
    if (scratch.size < n) {
        scratch.real = MakeReal(n);
        scratch.a = MakeComplex(n);
        scratch.b = MakeComplex(n);
        scratch.size = n;
    }
    return scratch;
}

std::complex<double> At(const fftw_complex* x, int k) { return {x[k][0], x[k][1]}; }

// Transforms the samples into out (n / 2 + 1 bins).
template <typename Sample>
void Transform(std::span<const Sample> samples, std::complex<double>* out) {
    const int n = static_cast<int>(samples.size());
    const Plans& plans = PlansFor(n);
    Scratch& s = ScratchFor(n);
    if (n % 2 != 0) {
        std::copy(samples.begin(), samples.end(), s.real.get());
        fftw_execute_dft_r2c(plans.forward, s.real.get(), s.a.get());
        for (int k = 0; k <= n / 2; ++k) out[k] = At(s.a.get(), k);
        return;
    }
    const int m = n / 2;
    for (int i = 0; i < m; ++i) {
        s.a[i][0] = static_cast<double>(samples[2 * i]);
        s.a[i][1] = static_cast<double>(samples[2 * i + 1]);
    }
    fftw_execute_dft(plans.forward, s.a.get(), s.b.get());
    // With Z the transform of the pairs: the even samples' transform is (Z[k] + Z*[m - k]) / 2,
    // the odd samples' (Z[k] - Z*[m - k]) / 2j, and X[k] = even + e^{-j 2 pi k / n} odd.
    for (int k = 0; k <= m; ++k) {
        const std::complex<double> z = At(s.b.get(), k % m);
        const std::complex<double> mirror = std::conj(At(s.b.get(), (m - k) % m));
        const std::complex<double> even = 0.5 * (z + mirror);
        const std::complex<double> odd = std::complex<double>(0.0, -0.5) * (z - mirror);
        out[k] = even + plans.twiddle[k] * odd;
    }
}

template <typename Sample>
std::vector<std::complex<double>> Transform(std::span<const Sample> samples) {
    if (samples.empty()) return {};
    std::vector<std::complex<double>> out(samples.size() / 2 + 1);
    Transform(samples, out.data());
    return out;
}

}  // namespace

std::vector<std::complex<double>> RealSpectrum(std::span<const double> samples) {
    return Transform(samples);
}

std::vector<std::complex<double>> RealSpectrum(std::span<const int16_t> samples) {
    return Transform(samples);
}

void RealSpectrum(std::span<const double> samples, std::span<std::complex<double>> bins) {
    if (samples.empty() || bins.size() != samples.size() / 2 + 1) return;
    Transform(samples, bins.data());
}

void RealSamples(std::span<const std::complex<double>> bins, std::span<double> samples) {
    const int n = static_cast<int>(samples.size());
    if (n <= 0) return;
    const Plans& plans = PlansFor(n);
    Scratch& s = ScratchFor(n);
    auto bin = [&bins](int k) {
        return static_cast<size_t>(k) < bins.size() ? bins[k] : std::complex<double>{};
    };
    if (n % 2 != 0) {
        for (int k = 0; k <= n / 2; ++k) {
            s.a[k][0] = bin(k).real();
            s.a[k][1] = bin(k).imag();
        }
        // The c2r transform overwrites its input: the scratch bins are ours to spoil.
        fftw_execute_dft_c2r(plans.inverse, s.a.get(), s.real.get());
        for (int i = 0; i < n; ++i) samples[i] = s.real[i] / n;
        return;
    }
    const int m = n / 2;
    // The split above run backward: the even and odd samples' transforms from X[k] and X*[m - k],
    // joined as Z = even + j odd; bins 0 and m are real in a real record.
    for (int k = 0; k < m; ++k) {
        const std::complex<double> x = k == 0 ? bin(0).real() : bin(k);
        const std::complex<double> mirror = k == 0 ? bin(m).real() : std::conj(bin(m - k));
        const std::complex<double> even = 0.5 * (x + mirror);
        const std::complex<double> odd = 0.5 * (x - mirror) * std::conj(plans.twiddle[k]);
        const std::complex<double> z = even + std::complex<double>(0.0, 1.0) * odd;
        s.a[k][0] = z.real();
        s.a[k][1] = z.imag();
    }
    fftw_execute_dft(plans.inverse, s.a.get(), s.b.get());
    for (int i = 0; i < m; ++i) {
        samples[2 * i] = s.b[i][0] / m;
        samples[2 * i + 1] = s.b[i][1] / m;
    }
}

std::vector<double> RealSamples(std::span<const std::complex<double>> bins, int n) {
    if (n <= 0) return {};
    std::vector<double> out(static_cast<size_t>(n));
    RealSamples(bins, std::span<double>(out));
    return out;
}

}  // namespace kelm::analysis
