// The bowed-string mode bank: a violin string's modes, the frequency limit at low rates, held and released
// decays, no modes above the limit, the friction law at zero normal force and at the sticking boundary, a bow
// at the middle of the string, the admittance the solver relies on, and designs made only for new inputs.
#include "Vyr/DSP/ModalResonatorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using vyr::ModalResonatorBank;

/** The violin's second string of the tests: rho 0.00072, T 57.1, d 0.0006, E 1.95e10, full stiffness. */
std::unique_ptr<ModalResonatorBank> ViolinString(double rate, double f0)
{
    auto bank = std::make_unique<ModalResonatorBank>();
    bank->density = 0.00072;
    bank->tension = 57.1;
    bank->diameter = 0.0006;
    bank->youngsModulus = 1.95e10;
    bank->diameterScale = 1.0;
    bank->frequency = f0;
    bank->Prepare(rate);
    bank->ComputeModes();
    return bank;
}

/** Mode k's undamped frequency (Hz) from its stored coefficients: sigma from H, omega_d from the rotation. */
double ModeHertz(const ModalResonatorBank& bank, int k)
{
    const double h = std::hypot(bank.r11[k], bank.r21[k]);
    const double sigma = -std::log(h) * bank.sampleRate;
    const double damped = std::atan2(bank.r21[k], bank.r11[k]) * bank.sampleRate;
    return std::sqrt(damped * damped + sigma * sigma) / (2.0 * M_PI);
}

TEST(ModalResonatorBank, ViolinStringModes)
{
    const auto bank = ViolinString(48000.0, 440.0);
    EXPECT_NEAR(std::sqrt(57.1 / 0.00072) / 880.0, 0.3200, 1e-4);
    EXPECT_NEAR(ModeHertz(*bank, 0), 440.05, 0.05);
    EXPECT_EQ(bank->modeCount, 39);
    EXPECT_GT(bank->admittance, 0.0);
}

TEST(ModalResonatorBank, FrequencyLimitFollowsLowRates)
{
    // 20 kHz at 44.1 kHz, half the rate at 32 kHz: a 100 Hz string keeps modes up to each limit.
    const auto wide = ViolinString(44100.0, 100.0);
    const auto narrow = ViolinString(32000.0, 100.0);
    EXPECT_LT(ModeHertz(*wide, wide->modeCount - 1), 20000.0);
    EXPECT_LT(ModeHertz(*narrow, narrow->modeCount - 1), 16000.0);
    EXPECT_GT(ModeHertz(*narrow, narrow->modeCount - 1), 15000.0);
    EXPECT_LT(narrow->modeCount, wide->modeCount);

    const auto none = ViolinString(44100.0, 21000.0);
    EXPECT_EQ(none->modeCount, 0);
    EXPECT_EQ(none->admittance, 0.0);
    float out[32];
    none->ProcessConstant(out, 32, 0.7f, 0.25f);
    for (const float x : out)
        EXPECT_EQ(x, 0.0f);
}

TEST(ModalResonatorBank, HeldAndReleasedDecays)
{
    auto bank = ViolinString(48000.0, 440.0);
    // The damping exponents at their floor leave the frequency-proportional term dominant.
    bank->cubicDamping = -4.0;
    bank->rootDamping = -4.0;
    bank->ComputeModes();
    const auto t60 = [&]
    {
        const double h = std::hypot(bank->r11[0], bank->r21[0]);
        return 6.907755278982138 / (-std::log(h) * bank->sampleRate);
    };
    EXPECT_NEAR(t60(), 0.978, 0.01);
    bank->released = true;
    bank->ComputeModes();
    EXPECT_NEAR(t60(), 0.0978, 0.001);
}

TEST(ModalResonatorBank, DesignsOnlyForNewInputs)
{
    auto bank = ViolinString(48000.0, 440.0);
    const std::uint32_t made = bank->designs;
    for (int k = 0; k < 10; ++k)
        bank->ComputeModes();
    EXPECT_EQ(bank->designs, made);
    bank->frequency = 441.0;
    bank->ComputeModes();
    EXPECT_EQ(bank->designs, made + 1);
}

TEST(ModalResonatorBank, FrictionLaw)
{
    const auto bank = ViolinString(48000.0, 440.0);
    for (const double dv : {-1.0, -0.01, 0.0, 0.3, 5.0})
        EXPECT_EQ(bank->FrictionForce(dv, 0.0), 0.0) << dv;

    const double y = bank->admittance;
    const double normal = 0.7;
    // Below the largest sticking force the string moves with the bow.
    EXPECT_DOUBLE_EQ(bank->FrictionForce(0.5 * 0.8 * normal * y, normal), 0.5 * 0.8 * normal);
    // Exactly at it: no sticking; the sliding root is taken, and the force obeys the law for its velocity.
    const double dv = 0.8 * normal * y;
    const double force = bank->FrictionForce(dv, normal);
    const double v = dv - y * force;
    EXPECT_NEAR(force, normal * (bank->dynamicFriction * std::abs(v) + 0.8) / (std::abs(v) + 1.0), 1e-6);
    EXPECT_LE(std::abs(force), 0.8 * normal + 1e-9);
}

TEST(ModalResonatorBank, BowVelocityIsTheFreeOnePlusTheAdmittanceTimesTheForce)
{
    auto bank = ViolinString(48000.0, 440.0);
    for (int n = 0; n < 64; ++n)
    {
        bank->StepFree();
        const float free = bank->FreeBowVelocity();
        const float force = 0.01f * static_cast<float>(n % 7);
        bank->ApplyForce(force);
        EXPECT_NEAR(bank->BowVelocity(), free + bank->admittance * force, 1e-6) << n;
    }
}

TEST(ModalResonatorBank, ABowAtTheMiddleLeavesTheEvenModesUntouched)
{
    auto bank = ViolinString(48000.0, 440.0);
    bank->bowPosition = 0.5;
    bank->ComputeModes();
    for (int k = 1; k < bank->modeCount; k += 2)
        EXPECT_NEAR(bank->bowWeight[k], 0.0f, 1e-5f * std::abs(bank->bowWeight[0])) << k + 1;
    EXPECT_GT(std::abs(bank->bowWeight[0]), 0.1f);
}
} // namespace
