/*
 * Checks that ImpedanceFromResponse recovers a part's complex impedance, magnitude, phase and
 * series capacitance or inductance from the divider response that the part would give behind a
 * known resistor. Each case builds that response from a known z with Divider, then compares every
 * reported field back to z.
 */
#include "analysis/impedance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace kelm::analysis {
namespace {

// The divider's response for a part of impedance z behind r: H = z / (r + z).
std::complex<double> Divider(std::complex<double> z, double r) { return z / (r + z); }

TEST(Impedance, PartsBehindAKnownResistorGiveTheirValues) {
    const double r = 1000.0;
    const double f = 1000.0;
    // Angular frequency for the reactances: at 1 kHz, 1 µF gives -1 / (w * 1e-6), about -159.15
    // ohm.
    const double w = 2.0 * std::numbers::pi * f;
    struct Case {
        const char* name;
        std::complex<double> z;
        double c_farad, l_henry;  // NaN where the other applies
    };
    const Case cases[] = {
        {"1 uF with 2 ohms in series", {2.0, -1.0 / (w * 1e-6)}, 1e-6, NAN},
        {"10 mH with 5 ohms in series", {5.0, w * 10e-3}, NAN, 10e-3},
        {"a resistor", {470.0, 0.0}, NAN, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Impedance z = ImpedanceFromResponse(Divider(c.z, r), r, f);
        // Tolerances scale with |z|, so for the 470 ohm resistor they are 4.7e-7 ohm.
        EXPECT_NEAR(z.z.real(), c.z.real(), 1e-9 * std::abs(c.z));
        EXPECT_NEAR(z.z.imag(), c.z.imag(), 1e-9 * std::abs(c.z));
        EXPECT_NEAR(z.magnitude_ohm, std::abs(c.z), 1e-9 * std::abs(c.z));
        EXPECT_NEAR(z.phase_deg, std::arg(c.z) * 180.0 / std::numbers::pi, 1e-9);
        // A NaN in the case means no series capacitance is expected, so the inductor and the
        // resistor must both report NaN there.
        if (std::isnan(c.c_farad)) {
            EXPECT_TRUE(std::isnan(z.series_c_farad));
        } else {
            EXPECT_NEAR(z.series_c_farad, c.c_farad, 1e-9 * c.c_farad);
        }
        if (std::isnan(c.l_henry)) {
            EXPECT_TRUE(std::isnan(z.series_l_henry));
        } else {
            EXPECT_NEAR(z.series_l_henry, c.l_henry, 1e-9 * c.l_henry);
        }
    }
    // An open circuit: B equals A.
    EXPECT_FALSE(std::isfinite(ImpedanceFromResponse({1.0, 0.0}, r, f).magnitude_ohm));
}

}  // namespace
}  // namespace kelm::analysis
