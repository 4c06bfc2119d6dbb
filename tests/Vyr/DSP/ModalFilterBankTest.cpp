// The pole helpers of the modal filter bank: conjugate residues for a conjugate pole set, a real pole's
// transition keeping the sign of its zero imaginary part, a divisor whose square would overflow, and the
// Butterworth bank's unit gain at 0 Hz with its held and free steps agreeing with the output they predict.
#include "Vyr/DSP/ModalFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using vyr::Complex;
using vyr::ModalFilterBank;

TEST(ModalFilterBankTest, PoleHelpersCases)
{
    // Four conjugate pairs: each pair's residues are conjugate, so the modes' sum is real.
    Complex poles[8];
    for (int k = 0; k < 4; ++k)
    {
        const Complex p(-0.05 * (k + 1), 0.3 * (k + 1));
        poles[2 * k] = p;
        poles[2 * k + 1] = std::conj(p);
    }
    Complex residues[8];
    vyr::PolesToResidues(residues, poles, 2.5);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(residues[2 * k].real(), residues[2 * k + 1].real(), 1e-9 * std::abs(residues[2 * k]));
        EXPECT_NEAR(residues[2 * k].imag(), -residues[2 * k + 1].imag(), 1e-9 * std::abs(residues[2 * k]));
    }

    // Real poles whose imaginary parts are +0 and -0: the transitions keep that zero's sign.
    Complex source[16];
    for (int k = 0; k < 8; ++k)
        source[k] = Complex(-0.1 * (k + 1), k % 2 == 0 ? 0.0 : -0.0);
    vyr::PolesToResidues(source + 8, source, 1.0);
    ModalFilterBank bank;
    vyr::MapPolesToZPlane(bank, source);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(bank.transitions[k].imag(), 0.0);
        EXPECT_EQ(std::signbit(bank.transitions[k].imag()), k % 2 != 0) << k;
        EXPECT_DOUBLE_EQ(bank.transitions[k].real(), std::exp(-0.1 * (k + 1)));
        const Complex expected = bank.residues[k] / bank.poles[k];
        EXPECT_NEAR(std::abs(bank.heldInput[k] - expected), 0.0, 1e-12 * std::abs(expected));
    }

    // Poles 1e25 apart: each product is about 1e175 to 1e200, whose square overflows a double.
    Complex wide[8];
    for (int k = 0; k < 8; ++k)
        wide[k] = Complex(-1e25 * (k + 1), 1e25 * (k % 3));
    Complex far[8];
    vyr::PolesToResidues(far, wide, 1.0);
    for (const Complex& r : far)
    {
        EXPECT_TRUE(std::isfinite(r.real()) && std::isfinite(r.imag()));
        EXPECT_GT(std::abs(r), 0.0);
    }
}

TEST(ModalFilterBankTest, TheButterworthBankPassesDcAndItsStepsAgree)
{
    ModalFilterBank bank;
    vyr::DesignButterworthModes(bank, 2.0 * M_PI * 1000.0 / 48000.0);
    ModalFilterBank fractional = bank;
    float y = 0.0f;
    for (int n = 0; n < 5000; ++n)
    {
        const float predicted = bank.OutputAt(1.0, 1.0);
        bank.HeldStep(1.0);
        y = bank.Output();
        ASSERT_NEAR(y, predicted, 1e-6f) << n;
        // Two half steps are one step.
        fractional.HeldStep(1.0, 0.5);
        fractional.HeldStep(1.0, 0.5);
    }
    EXPECT_NEAR(y, 1.0f, 1e-5f) << "unit gain at 0 Hz";
    EXPECT_NEAR(fractional.Output(), y, 1e-5f);
    // An impulse of weight 1 into a bank at rest rings out and decays.
    ModalFilterBank ring = bank;
    ring.ClearState();
    ring.Impulse(1.0);
    double energy = 0.0;
    for (int n = 0; n < 4000; ++n)
    {
        energy += static_cast<double>(ring.Output());
        ring.FreeStep();
    }
    EXPECT_NEAR(energy, 1.0, 1e-3) << "the impulse response sums to the gain at 0 Hz";
    EXPECT_LT(std::abs(ring.Output()), 1e-9f);
}
} // namespace
