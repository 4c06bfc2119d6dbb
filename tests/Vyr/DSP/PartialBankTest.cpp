// The additive partial bank: silence without partials, the first samples after seeding, a ramp spread over
// several calls, the tracked phase bound, phase changes that wait for a resync, partials that fade in, and
// the three kernel builds evolving identical oscillator states.
#include "Vyr/DSP/PartialBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using vyr::PartialBank;
using vyr::PartialBankBuild;

constexpr float kHalfPi = 1.5707964f;

std::vector<float> Process(PartialBank& bank, std::uint32_t n)
{
    std::vector<float> out(n, -7.0f);
    bank.Process(out.data(), n);
    return out;
}

TEST(PartialBank, WithoutPartialsWritesZeros)
{
    auto bank = std::make_unique<PartialBank>();
    EXPECT_EQ(Process(*bank, 37), std::vector<float>(37, 0.0f));
}

TEST(PartialBank, FirstSampleAfterSeedingIsOneStepOn)
{
    auto bank = std::make_unique<PartialBank>();
    bank->SetCount(1);
    bank->SetPartial(0, 0.25f, 1.0f, 0.0f);
    const std::vector<float> out = Process(*bank, 5);
    const float expected[] = {0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(out[k], expected[k], 1e-6f) << k;
}

TEST(PartialBank, RampRunsAcrossCallsThenHolds)
{
    auto bank = std::make_unique<PartialBank>();
    bank->SetCount(1);
    bank->SetPartial(0, 0.01f, 0.0f, 0.0f);
    bank->rampRemaining = 100;
    bank->SetPartialRamped(0, 1.0f, 0.01f);
    for (const std::uint32_t left : {68u, 36u, 4u, 0u})
    {
        Process(*bank, 32);
        EXPECT_EQ(bank->rampRemaining, left);
    }
    // 100 steps of 0.01 from 0, accumulated in single precision: near 1, not forced to it.
    EXPECT_NEAR(bank->amplitude[0], 1.0f, 1e-5f);
    const float reached = bank->amplitude[0];
    Process(*bank, 32);
    EXPECT_EQ(bank->amplitude[0], reached);

    // With no ramp to run the change is immediate.
    bank->SetPartialRamped(0, 0.25f, 0.01f);
    EXPECT_EQ(bank->amplitude[0], 0.25f);
    EXPECT_EQ(bank->amplitudeStep[0], 0.0f);
}

TEST(PartialBank, TrackedPhaseStaysAtOrBelowTwoPi)
{
    auto bank = std::make_unique<PartialBank>();
    bank->SetCount(3);
    const float frequencies[] = {0.4999f, 0.3333f, 0.001f};
    for (std::uint32_t i = 0; i < 3; ++i)
        bank->SetPartial(i, frequencies[i], 0.1f, 0.0f);
    for (int call = 0; call < 20; ++call)
    {
        Process(*bank, 512);
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_LE(bank->phase[i], 6.283185307179586) << i;
            EXPECT_GE(bank->phase[i], 0.0) << i;
        }
    }
}

TEST(PartialBank, NewPhaseAtTheSameFrequencyWaitsForResync)
{
    auto bank = std::make_unique<PartialBank>();
    auto twin = std::make_unique<PartialBank>();
    for (PartialBank* b : {bank.get(), twin.get()})
    {
        b->SetCount(1);
        b->SetPartial(0, 0.01f, 1.0f, 0.0f);
        Process(*b, 16);
    }
    bank->SetPartial(0, 0.01f, 1.0f, 2.0f);
    EXPECT_EQ(Process(*bank, 16), Process(*twin, 16));
    bank->Resync();
    const std::vector<float> jumped = Process(*bank, 1);
    // The tracked phase was set to 2 rad and moved on by 16 samples.
    const double phase = 2.0 + 16.0 * 6.283185307179586 * 0.01f;
    EXPECT_NEAR(jumped[0], std::cos(phase + 6.283185307179586 * 0.01f), 1e-5);
}

TEST(PartialBank, PartialAddedDuringARampFadesInAsASine)
{
    auto bank = std::make_unique<PartialBank>();
    bank->SetCount(2);
    EXPECT_EQ(bank->amplitude[1], 0.0f);
    EXPECT_EQ(bank->phase[1], -1.5707963267948966);
    bank->rampRemaining = 64;
    bank->SetPartialRamped(1, 1.0f, 0.05f);
    const std::vector<float> out = Process(*bank, 64);
    // Starting from sin(0) and amplitude 0, the first samples are tiny and the level grows.
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    float early = 0.0f;
    float late = 0.0f;
    for (std::size_t k = 0; k < 20; ++k)
        early = std::max(early, std::abs(out[k]));
    for (std::size_t k = 44; k < 64; ++k)
        late = std::max(late, std::abs(out[k]));
    EXPECT_LT(early, 0.35f);
    EXPECT_GT(late, 0.6f);
    EXPECT_NEAR(bank->amplitude[1], 1.0f, 1e-5f);
}

TEST(PartialBank, DroppedPartialsLoseTheirTarget)
{
    auto bank = std::make_unique<PartialBank>();
    bank->SetCount(4);
    for (std::uint32_t i = 0; i < 4; ++i)
        bank->SetPartial(i, 0.01f * static_cast<float>(i + 1), 0.5f, 0.0f);
    bank->SetCount(2);
    EXPECT_EQ(bank->GetCount(), 2u);
    EXPECT_EQ(bank->targetAmplitude[2], 0.0);
    EXPECT_EQ(bank->targetAmplitude[3], 0.0);
    EXPECT_EQ(bank->targetAmplitude[1], 0.5);
}

TEST(PartialBank, ThreeBuildsEvolveIdenticalStates)
{
    const PartialBankBuild builds[] = {PartialBankBuild::Portable, PartialBankBuild::Sse, PartialBankBuild::Avx};
    std::vector<std::unique_ptr<PartialBank>> banks;
    for (const PartialBankBuild build : builds)
        banks.push_back(std::make_unique<PartialBank>(build));
    if (banks[2]->GetBuild() != PartialBankBuild::Avx)
        GTEST_LOG_(INFO) << "no AVX here: the AVX bank runs the best build instead";
    EXPECT_EQ(banks[0]->GetBuild(), PartialBankBuild::Portable);

    // Counts that leave tails after groups of four and eight; lengths that leave tails after four samples.
    for (const std::uint32_t count : {1u, 7u, 13u, 256u})
    {
        std::vector<std::vector<float>> outputs(3);
        for (std::size_t b = 0; b < 3; ++b)
        {
            PartialBank& bank = *banks[b];
            bank.Clear();
            bank.SetCount(0);
            bank.rampRemaining = 0;
            bank.SetCount(count);
            for (std::uint32_t i = 0; i < count; ++i)
                bank.SetPartial(i, 0.0019f * static_cast<float>(i + 1), 1.0f / static_cast<float>(i + 1),
                                0.1f * static_cast<float>(i));
            bank.rampRemaining = 45;
            for (std::uint32_t i = 0; i < count; i += 2)
                bank.SetPartialRamped(i, 0.3f, 0.0019f * static_cast<float>(i + 1));
            for (const std::uint32_t n : {7u, 32u, 33u, 1u, 103u})
            {
                const std::vector<float> out = Process(bank, n);
                outputs[b].insert(outputs[b].end(), out.begin(), out.end());
            }
        }
        for (std::size_t b = 1; b < 3; ++b)
        {
            SCOPED_TRACE(testing::Message() << "count " << count << ", build " << b);
            const PartialBank& a = *banks[0];
            const PartialBank& other = *banks[b];
            EXPECT_EQ(std::memcmp(a.current, other.current, sizeof(a.current)), 0);
            EXPECT_EQ(std::memcmp(a.previous, other.previous, sizeof(a.previous)), 0);
            EXPECT_EQ(std::memcmp(a.amplitude, other.amplitude, sizeof(a.amplitude)), 0);
            EXPECT_EQ(std::memcmp(a.phase, other.phase, sizeof(a.phase)), 0);
            float loudest = 0.0f;
            for (const float v : outputs[0])
                loudest = std::max(loudest, std::abs(v));
            for (std::size_t k = 0; k < outputs[0].size(); ++k)
                ASSERT_NEAR(outputs[b][k], outputs[0][k], 1e-6f * std::max(1.0f, loudest) * 16.0f) << k;
        }
    }
}
} // namespace
