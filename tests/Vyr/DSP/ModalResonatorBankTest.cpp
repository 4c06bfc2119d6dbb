// The bowed-string mode bank: a violin string's modes, the frequency limit at low rates, held and released
// decays, no modes above the limit, the friction law at zero normal force and at the sticking boundary, a bow
// at the middle of the string, the admittance the solver relies on, designs made only for new inputs, and the
// voice's single pass against the separate passes.
#include "Vyr/DSP/ModalResonatorBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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
/** One sample through the five separate passes, smoothed and mixed as the single pass does. */
float SeparatePassesSample(ModalResonatorBank& bank, float forceIn, float speedIn)
{
    auto& speed = bank.velocitySmoother;
    auto& normal = bank.forceSmoother;
    speed.s = (speedIn - speed.s) * (1.0f - speed.c) + speed.s;
    normal.s = (forceIn - normal.s) * (1.0f - normal.c) + normal.s;
    bank.StepFree();
    const float free = bank.FreeBowVelocity();
    const auto force = static_cast<float>(
        bank.FrictionForce(static_cast<double>(speed.s - free), static_cast<double>(normal.s)));
    bank.ApplyForce(force);
    return static_cast<float>(static_cast<double>(bank.BridgeForce()) * bank.bridgeGain * bank.admittance +
                              static_cast<double>(bank.BowVelocity()) * bank.velocityGain);
}

TEST(ModalResonatorBank, SinglePassFollowsTheSeparatePasses)
{
    // A held bow on a violin and on a cello string, in blocks of uneven sizes, with a new design part way (the
    // pending step is finished with the old one). From the same states, four samples of the voice's single pass
    // and of the separate passes agree to within float rounding; over a long run the stick-slip carries the
    // rounding on, and they still agree closely.
    struct Case
    {
        double density, tension, diameter, youngsModulus, frequency, bowPosition;
    };
    for (const Case c : {Case{0.00072, 57.1, 0.0006, 1.95e10, 440.0, 0.1},
                         Case{0.0156, 140.0, 0.0016, 2.5e10, 65.406, 0.13}})
    {
        auto single = std::make_unique<ModalResonatorBank>();
        single->density = c.density;
        single->tension = c.tension;
        single->diameter = c.diameter;
        single->youngsModulus = c.youngsModulus;
        single->diameterScale = 1.0;
        single->frequency = c.frequency;
        single->bowPosition = c.bowPosition;
        single->bridgeGain = 1.0;
        single->velocityGain = 1.0;
        single->Prepare(48000.0);
        single->ComputeModes();
        auto separate = std::make_unique<ModalResonatorBank>(*single);
        auto restarted = std::make_unique<ModalResonatorBank>(*single);
        constexpr int kFrames = 2400;
        constexpr int kShort = 4;
        std::vector<float> fast(kFrames);
        std::vector<float> slow(kFrames);
        float shortWorst = 0.0f;
        for (int start = 0, size = 37; start < kFrames; start += size, size = size * 7 % 101 + 1)
        {
            if (start >= kFrames / 2 && single->frequency == c.frequency)
            {
                single->frequency = separate->frequency = c.frequency * 1.01;
                single->ComputeModes();
                separate->ComputeModes();
            }
            *restarted = *separate;
            float shortRun[kShort];
            restarted->ProcessConstant(shortRun, kShort, 0.6f, 0.2f);
            const int n = std::min(size, kFrames - start);
            single->ProcessConstant(fast.data() + start, static_cast<std::uint32_t>(n), 0.6f, 0.2f);
            for (int i = start; i < start + n; ++i)
            {
                slow[i] = SeparatePassesSample(*separate, 0.6f, 0.2f);
                if (i - start < kShort)
                    shortWorst = std::max(shortWorst, std::abs(shortRun[i - start] - slow[i]));
            }
        }
        float peak = 0.0f;
        float worst = 0.0f;
        for (int i = 0; i < kFrames; ++i)
        {
            peak = std::max(peak, std::abs(slow[i]));
            worst = std::max(worst, std::abs(fast[i] - slow[i]));
        }
        EXPECT_GT(peak, 0.01f) << c.frequency;
        EXPECT_LE(shortWorst, 1e-5f * peak) << c.frequency << " peak " << peak;
        EXPECT_LE(worst, 1e-3f * peak) << c.frequency << " peak " << peak;
    }
}
} // namespace
