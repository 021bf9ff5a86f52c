#include "analysis/second_order_fit.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace kelm::analysis {

namespace {

// Sanathanan-Koerner rounds of the general fit.
constexpr int kFitRounds = 20;
// Nelder-Mead steps of the refinement of ln(w0) and ln(Q).
constexpr int kRefineSteps = 200;

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 Multiply(const Matrix3& x, const Matrix3& y) {
    Matrix3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[i][j] += x[i][k] * y[k][j];
    return out;
}

// e^M by scaling and squaring a Taylor series: exact to rounding for the small matrices here.
Matrix3 Exponential(Matrix3 m) {
    double norm = 0.0;
    for (const auto& row : m)
        for (const double v : row) norm = std::max(norm, std::abs(v));
    int squarings = 0;
    while (norm > 0.25) {
        norm /= 2.0;
        ++squarings;
    }
    const double scale = std::ldexp(1.0, -squarings);
    for (auto& row : m)
        for (double& v : row) v *= scale;
    Matrix3 sum{}, term{};
    for (int i = 0; i < 3; ++i) sum[i][i] = term[i][i] = 1.0;
    for (int k = 1; k <= 18; ++k) {
        term = Multiply(term, m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) term[i][j] /= k;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) sum[i][j] += term[i][j];
    }
    for (int s = 0; s < squarings; ++s) sum = Multiply(sum, sum);
    return sum;
}

// The prototype with unit gain, held and sampled: state x' = A x + B u in time measured in
// samples (w = w0 / rate in radians per sample), y = C x + D u.
class SampledPrototype {
public:
    SampledPrototype(SecondOrderType type, double w, double q) {
        const double damping = w / q;
        // The hold's step response over one sample: [[A, B], [0, 0]] exponentiated gives the
        // state transition in its upper left and the input's effect in its right column.
        const Matrix3 held = Exponential({{{0.0, 1.0, 0.0}, {-w * w, -damping, 1.0}, {0, 0, 0}}});
        phi_ = {{{held[0][0], held[0][1]}, {held[1][0], held[1][1]}}};
        gamma_ = {held[0][2], held[1][2]};
        switch (type) {
            case SecondOrderType::LowPass:
                c_ = {w * w, 0.0};
                break;
            case SecondOrderType::BandPass:
                c_ = {0.0, damping};
                break;
            case SecondOrderType::HighPass:
                // s^2 / den = 1 - (damping s + w^2) / den.
                c_ = {-w * w, -damping};
                d_ = 1.0;
                break;
        }
    }

    // At e^{j omega}, omega in radians per sample.
    std::complex<double> At(double omega) const {
        const std::complex<double> z = std::polar(1.0, omega);
        // (z I - phi)^-1 gamma by the 2 x 2 inverse.
        const std::complex<double> a = z - phi_[0][0], b = -phi_[0][1];
        const std::complex<double> c = -phi_[1][0], d = z - phi_[1][1];
        const std::complex<double> det = a * d - b * c;
        const std::complex<double> x0 = (d * gamma_[0] - b * gamma_[1]) / det;
        const std::complex<double> x1 = (-c * gamma_[0] + a * gamma_[1]) / det;
        return d_ + c_[0] * x0 + c_[1] * x1;
    }

private:
    std::array<std::array<double, 2>, 2> phi_{};
    std::array<double, 2> gamma_{};
    std::array<double, 2> c_{};
    double d_ = 0.0;
};

struct Points {
    std::vector<double> omega;  // radians per sample
    std::span<const std::complex<double>> h;
    double power = 0.0;  // sum of |H|^2
};

// The best gain for a prototype and its relative residual.
std::pair<double, double> GainAndResidual(const Points& p, SecondOrderType type, double w,
                                          double q) {
    if (!(w > 0.0 && w < std::numbers::pi && q > 0.0) || !std::isfinite(w) || !std::isfinite(q))
        return {0.0, std::numeric_limits<double>::infinity()};
    const SampledPrototype model(type, w, q);
    std::vector<std::complex<double>> m(p.omega.size());
    double mm = 0.0, mh = 0.0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        m[i] = model.At(p.omega[i]);
        mm += std::norm(m[i]);
        mh += (std::conj(m[i]) * p.h[i]).real();
    }
    if (!(mm > 0.0)) return {0.0, std::numeric_limits<double>::infinity()};
    const double gain = mh / mm;
    double error = 0.0;
    for (std::size_t i = 0; i < m.size(); ++i) error += std::norm(p.h[i] - gain * m[i]);
    return {gain, std::sqrt(error / p.power)};
}

// Solves the n x n system in place by Gaussian elimination with partial pivoting.
bool Solve(std::vector<std::vector<double>>& m, std::vector<double>& r) {
    const std::size_t n = r.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
        if (!(std::abs(m[pivot][col]) > 1e-300)) return false;
        std::swap(m[pivot], m[col]);
        std::swap(r[pivot], r[col]);
        for (std::size_t row = col + 1; row < n; ++row) {
            const double factor = m[row][col] / m[col][col];
            for (std::size_t k = col; k < n; ++k) m[row][k] -= factor * m[col][k];
            r[row] -= factor * r[col];
        }
    }
    for (std::size_t col = n; col-- > 0;) {
        for (std::size_t k = col + 1; k < n; ++k) r[col] -= m[col][k] * r[k];
        r[col] /= m[col][col];
    }
    return true;
}

// The denominator 1 + a1 z + a2 z^2 (z = e^{-j omega}) of the general sampled second-order
// response (b0 + b1 z + b2 z^2) / (1 + a1 z + a2 z^2) that fits the points best.
std::optional<std::array<double, 2>> FitDenominator(const Points& p) {
    std::array<double, 2> a{0.0, 0.0};
    for (int round = 0; round < kFitRounds; ++round) {
        // H = b0 + b1 z + b2 z^2 - a1 (H z) - a2 (H z^2), weighted by 1 / |D| of the round
        // before; real and imaginary parts are two equations in the five real unknowns.
        std::vector<std::vector<double>> normal(5, std::vector<double>(5, 0.0));
        std::vector<double> right(5, 0.0);
        for (std::size_t i = 0; i < p.omega.size(); ++i) {
            const std::complex<double> z = std::polar(1.0, -p.omega[i]);
            const std::complex<double> h = p.h[i];
            const double w = 1.0 / std::norm(1.0 + a[0] * z + a[1] * z * z);
            const std::array<std::complex<double>, 5> row{1.0, z, z * z, -h * z, -h * z * z};
            for (int j = 0; j < 5; ++j) {
                for (int k = 0; k < 5; ++k) normal[j][k] += w * (std::conj(row[j]) * row[k]).real();
                right[j] += w * (std::conj(row[j]) * h).real();
            }
        }
        if (!Solve(normal, right)) return std::nullopt;
        a = {right[3], right[4]};
    }
    return a;
}

// w0 (radians per sample) and Q of the continuous poles whose sampled images are the roots of
// z^2 + a1 z + a2; empty when they are no stable continuous pair.
std::optional<std::pair<double, double>> ContinuousPoles(const std::array<double, 2>& a) {
    const std::complex<double> disc = std::sqrt(std::complex<double>(a[0] * a[0] - 4.0 * a[1]));
    const std::complex<double> z1 = (-a[0] + disc) / 2.0, z2 = (-a[0] - disc) / 2.0;
    std::complex<double> p1, p2;
    if (std::abs(disc.imag()) > 0.0) {
        p1 = std::log(z1);
        p2 = std::conj(p1);
    } else {
        // Real roots: both must lie in (0, 1), else no real continuous pole samples to them.
        if (!(z1.real() > 0.0 && z1.real() < 1.0 && z2.real() > 0.0 && z2.real() < 1.0))
            return std::nullopt;
        p1 = std::log(z1.real());
        p2 = std::log(z2.real());
    }
    const double w = std::sqrt((p1 * p2).real());
    const double damping = -(p1 + p2).real();
    if (!(w > 0.0 && damping > 0.0) || !std::isfinite(w)) return std::nullopt;
    return std::pair{w, w / damping};
}

// Nelder-Mead over ln(w0) and ln(Q) from the start given, the gain fitted at every step.
std::pair<double, double> Refine(const Points& p, SecondOrderType type, double w, double q) {
    auto cost = [&](const std::array<double, 2>& x) {
        return GainAndResidual(p, type, std::exp(x[0]), std::exp(x[1])).second;
    };
    std::array<std::array<double, 2>, 3> simplex{{{std::log(w), std::log(q)},
                                                  {std::log(w) + 0.05, std::log(q)},
                                                  {std::log(w), std::log(q) + 0.05}}};
    std::array<double, 3> value{};
    for (int i = 0; i < 3; ++i) value[i] = cost(simplex[i]);
    for (int step = 0; step < kRefineSteps; ++step) {
        // Order best (0) to worst (2).
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2 - i; ++j)
                if (value[j + 1] < value[j]) {
                    std::swap(value[j], value[j + 1]);
                    std::swap(simplex[j], simplex[j + 1]);
                }
        const std::array<double, 2> centre{(simplex[0][0] + simplex[1][0]) / 2,
                                           (simplex[0][1] + simplex[1][1]) / 2};
        auto toward = [&](double t) {
            return std::array<double, 2>{centre[0] + t * (simplex[2][0] - centre[0]),
                                         centre[1] + t * (simplex[2][1] - centre[1])};
        };
        const std::array<double, 2> reflected = toward(-1.0);
        const double r = cost(reflected);
        if (r < value[0]) {
            const std::array<double, 2> expanded = toward(-2.0);
            const double e = cost(expanded);
            simplex[2] = e < r ? expanded : reflected;
            value[2] = std::min(e, r);
        } else if (r < value[1]) {
            simplex[2] = reflected;
            value[2] = r;
        } else {
            const std::array<double, 2> contracted = toward(0.5);
            const double c = cost(contracted);
            if (c < value[2]) {
                simplex[2] = contracted;
                value[2] = c;
            } else {
                for (int i = 1; i < 3; ++i) {
                    simplex[i] = {(simplex[0][0] + simplex[i][0]) / 2,
                                  (simplex[0][1] + simplex[i][1]) / 2};
                    value[i] = cost(simplex[i]);
                }
            }
        }
    }
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (value[i] < value[best]) best = i;
    return {std::exp(simplex[best][0]), std::exp(simplex[best][1])};
}

}  // namespace

const char* SecondOrderTypeName(SecondOrderType type) {
    switch (type) {
        case SecondOrderType::LowPass:
            return "lowpass";
        case SecondOrderType::HighPass:
            return "highpass";
        case SecondOrderType::BandPass:
            return "bandpass";
    }
    return "";
}

std::optional<SecondOrderFit> FitSecondOrder(std::span<const double> frequency_hz,
                                             std::span<const std::complex<double>> response,
                                             double sample_rate_hz) {
    const std::size_t n = std::min(frequency_hz.size(), response.size());
    if (n < 3 || !(sample_rate_hz > 0.0) || !std::isfinite(sample_rate_hz)) return std::nullopt;
    Points p;
    p.h = response.first(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(response[i].real()) || !std::isfinite(response[i].imag()))
            return std::nullopt;
        p.omega.push_back(2.0 * std::numbers::pi * frequency_hz[i] / sample_rate_hz);
        p.power += std::norm(response[i]);
    }
    if (!(p.power > 0.0)) return std::nullopt;
    const std::optional<std::array<double, 2>> denominator = FitDenominator(p);
    if (!denominator) return std::nullopt;
    const std::optional<std::pair<double, double>> poles = ContinuousPoles(*denominator);
    if (!poles) return std::nullopt;

    std::optional<SecondOrderFit> best;
    for (const SecondOrderType type :
         {SecondOrderType::LowPass, SecondOrderType::HighPass, SecondOrderType::BandPass}) {
        const auto [w, q] = Refine(p, type, poles->first, poles->second);
        const auto [gain, residual] = GainAndResidual(p, type, w, q);
        if (!std::isfinite(residual) || (best && best->residual <= residual)) continue;
        best = SecondOrderFit{.type = type,
                              .gain = gain,
                              .f0_hz = w * sample_rate_hz / (2.0 * std::numbers::pi),
                              .q = q,
                              .residual = residual};
    }
    return best;
}

std::complex<double> SecondOrderResponse(const SecondOrderFit& fit, double frequency_hz,
                                         double sample_rate_hz) {
    const double w = 2.0 * std::numbers::pi * fit.f0_hz / sample_rate_hz;
    return fit.gain * SampledPrototype(fit.type, w, fit.q)
                          .At(2.0 * std::numbers::pi * frequency_hz / sample_rate_hz);
}

std::optional<SecondOrderFit> FitSecondOrder(const FrequencyResponse& response,
                                             double sample_rate_hz) {
    std::vector<double> f;
    std::vector<std::complex<double>> h;
    for (const bool use_flagged : {false, true}) {
        for (const ResponsePoint& p : response.points) {
            if (p.flagged && !use_flagged) continue;
            f.push_back(p.frequency_hz);
            h.push_back(p.response);
        }
        if (f.size() >= 3) break;
        f.clear();
        h.clear();
    }
    return FitSecondOrder(f, h, sample_rate_hz);
}

}  // namespace kelm::analysis
