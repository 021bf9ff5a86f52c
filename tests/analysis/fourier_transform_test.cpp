#include "analysis/fourier_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace kelm::analysis {
namespace {

std::vector<double> Noise(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x) v = value(random);
    return x;
}

// The transform by its definition, bins 0 to n / 2.
std::vector<std::complex<double>> Dft(const std::vector<double>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (size_t k = 0; k < out.size(); ++k)
        for (size_t i = 0; i < n; ++i)
            out[k] += x[i] *
                      std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i % n) / n);
    return out;
}

// Even lengths go through a complex transform of half the length, odd ones through FFTW's real
// transforms: both against the definition, and back.
TEST(FourierTransform, MatchesTheDefinitionAndComesBack) {
    for (const int n : {1, 2, 3, 4, 15, 16, 250, 1023, 1024}) {
        SCOPED_TRACE(n);
        const std::vector<double> x = Noise(n, static_cast<unsigned>(n));
        const std::vector<std::complex<double>> want = Dft(x);
        const std::vector<std::complex<double>> got = RealSpectrum(std::span<const double>(x));
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            ASSERT_LT(std::abs(got[k] - want[k]), 1e-9 * 1000.0 * n) << "bin " << k;
        const std::vector<double> back = RealSamples(got, n);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(back[i], x[i], 1e-9) << "sample " << i;

        // The forms that write into the caller's arrays give the same.
        std::vector<std::complex<double>> bins(static_cast<size_t>(n / 2 + 1));
        RealSpectrum(std::span<const double>(x), std::span<std::complex<double>>(bins));
        EXPECT_EQ(bins, got);
        std::vector<double> samples(static_cast<size_t>(n));
        RealSamples(got, std::span<double>(samples));
        EXPECT_EQ(samples, back);
    }
}

// The imaginary parts of DC and of the Nyquist bin (even lengths only) have no real record: they
// are ignored.
TEST(FourierTransform, ImaginaryPartsOfDcAndNyquistAreIgnored) {
    for (const int n : {8, 9}) {
        std::vector<std::complex<double>> bins(static_cast<size_t>(n / 2 + 1));
        bins[0] = {8.0, 5.0};
        if (n % 2 == 0) bins[n / 2] = {0.0, 7.0};
        const std::vector<double> x = RealSamples(bins, n);
        for (const double v : x) EXPECT_NEAR(v, 8.0 / n, 1e-12) << n;
    }
}

}  // namespace
}  // namespace kelm::analysis
