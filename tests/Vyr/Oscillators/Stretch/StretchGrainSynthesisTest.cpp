// Grain synthesis on a hand-made analysis of a tone whose period is exactly 800 frames: at stretch 1 the
// tone comes back unchanged at its length; stretch 2 repeats each period once; stretch 0.5 skips every
// second period after the first two; the first grain after a hard reset has no fade-in; an unlooped region
// ends with the remaining count at 0; a loop wraps the source; pitch and rate changes keep
// the tone's frequency where they should.
#include "StretchTestSupport.h"

#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vyr::dIZadez::OmegaEngineImpl;
using vyr::dIZadez::Region;
using vyr::test::stretch::StretchDriver;
using vyr::test::stretch::StretchFlatAnalysis;
using vyr::test::stretch::StretchMonoDescription;
using vyr::test::stretch::StretchPeriodicFrames;

constexpr std::uint32_t kStretchPeriod = 800;
constexpr float kStretchRate = 44100.0f;

struct StretchToneRig
{
    explicit StretchToneRig(std::uint32_t frames)
        : engine(256, kStretchRate, 0.0f), values(StretchPeriodicFrames(frames, kStretchPeriod)),
          analysis(StretchFlatAnalysis(StretchMonoDescription(values, kStretchRate), kStretchPeriod))
    {
    }
    OmegaEngineImpl engine;
    std::vector<float> values;
    std::unique_ptr<vyr::dIZadez::SampleInfo> analysis;
};

TEST(StretchGrainSynthesis, StretchOneGivesThePeriodicSampleBackAtItsLength)
{
    StretchToneRig rig(44100);
    StretchDriver driver(rig.engine, *rig.analysis, kStretchRate);
    driver.player->SetRegion(Region{0, 44101, 44100});
    EXPECT_EQ(driver.player->GetRemaining(), 44100u);
    std::uint32_t total = 0;
    for (int guard = 0; guard < 1000 && driver.player->GetRemaining() > 0; ++guard)
    {
        const std::uint32_t m = std::min<std::uint32_t>(256, driver.player->GetRemaining());
        driver.Step(m);
        total += m;
    }
    EXPECT_EQ(total, 44100u);
    EXPECT_TRUE(driver.player->IsFinished());
    ASSERT_EQ(driver.out.size(), rig.values.size());
    double worst = 0.0;
    for (std::size_t n = 0; n + 40 < driver.out.size(); ++n)
        worst = std::max(worst, static_cast<double>(std::abs(driver.out[n] - rig.values[n])));
    EXPECT_LT(worst, 0.01);
    // Each period once, one after the other.
    ASSERT_GT(driver.grains.size(), 10u);
    for (std::size_t g = 0; g < 10; ++g)
    {
        EXPECT_EQ(driver.grains[g].source, g * kStretchPeriod) << g;
        EXPECT_EQ(driver.grains[g].output, g * kStretchPeriod) << g;
    }
}

TEST(StretchGrainSynthesis, StretchTwoRepeatsEachPeriodOnce)
{
    StretchToneRig rig(44100);
    StretchDriver driver(rig.engine, *rig.analysis, kStretchRate);
    driver.player->SetStretch(2.0f);
    for (int b = 0; b < 150; ++b)
        driver.Step(128);
    ASSERT_GT(driver.grains.size(), 20u);
    for (std::size_t g = 0; g < 20; ++g)
    {
        EXPECT_EQ(driver.grains[g].source, (g / 2) * kStretchPeriod) << g;
        EXPECT_EQ(driver.grains[g].output, g * kStretchPeriod) << g;
        // Repeats take 0.4 x the level ratio (1 here) + 0.6.
        EXPECT_FLOAT_EQ(driver.grains[g].gain, 1.0f) << g;
    }
    // Twice as long, same pitch.
    const auto hertz = vyr::test::ZeroCrossingHertz(driver.out, 1000, 4000, kStretchRate);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, kStretchRate / kStretchPeriod, 0.5);
}

TEST(StretchGrainSynthesis, StretchHalfSkipsEverySecondPeriodAfterTheFirstTwo)
{
    StretchToneRig rig(88200);
    StretchDriver driver(rig.engine, *rig.analysis, kStretchRate);
    driver.player->SetStretch(0.5f);
    for (int b = 0; b < 40; ++b)
        driver.Step(128);
    ASSERT_GT(driver.grains.size(), 6u);
    const std::uint64_t expected[] = {0, 1, 3, 5, 7, 9};
    for (std::size_t g = 0; g < std::size(expected); ++g)
    {
        EXPECT_EQ(driver.grains[g].source, expected[g] * kStretchPeriod) << g;
        EXPECT_EQ(driver.grains[g].output, g * kStretchPeriod) << g;
    }
}

TEST(StretchGrainSynthesis, NoFadeInAfterAHardReset)
{
    StretchToneRig rig(44100);
    StretchDriver driver(rig.engine, *rig.analysis, kStretchRate);
    rig.engine.Reset(driver.player, 200, true);
    driver.Step(256);
    driver.Step(256);
    ASSERT_GE(driver.grains.size(), 2u);
    EXPECT_EQ(driver.grains[0].source, 200u);
    EXPECT_EQ(driver.grains[0].fadeInLength, 0u);
    EXPECT_GT(driver.grains[1].fadeInLength, 0u);
    // The attack is kept: the first output frame is the sample's frame 200.
    EXPECT_NEAR(driver.out[0], rig.values[200], 1e-6);
}

TEST(StretchGrainSynthesis, LoopsWrapTheSourceAndPitchMovesTheTone)
{
    StretchToneRig rig(16000);
    StretchDriver driver(rig.engine, *rig.analysis, 48000.0f);
    rig.engine.SetRegion(driver.player, Region{0, 8000, 16000});
    rig.engine.SetPitch(driver.player, 12.0f);
    rig.engine.SetStretch(driver.player, 1.5f);
    for (int b = 0; b < 400; ++b)
        driver.Step(256);
    EXPECT_GT(driver.player->GetLoopCount(), 0u);
    EXPECT_GT(driver.player->GetRemaining(), 0u);
    EXPECT_GE(driver.player->GetPosition(), 8000u);
    EXPECT_LE(driver.player->GetPosition(), 16000u);
    for (const auto& grain : driver.grains)
        ASSERT_LT(grain.source, 16000u);
    // An octave up, converted from 44.1 to 48 kHz.
    const auto hertz = vyr::test::ZeroCrossingHertz(driver.out, 50000, 20000, 48000.0f);
    ASSERT_TRUE(hertz.has_value());
    EXPECT_NEAR(*hertz, 2.0 * kStretchRate / kStretchPeriod, 1.0);
    for (const float value : driver.out)
        ASSERT_TRUE(std::isfinite(value));
}

TEST(StretchGrainSynthesis, AnUnloopedRegionEndsAndReportsNoMoreFrames)
{
    StretchToneRig rig(20000);
    StretchDriver driver(rig.engine, *rig.analysis, 48000.0f);
    rig.engine.SetRegion(driver.player, Region{0, 10001, 10000});
    rig.engine.SetStretch(driver.player, 1.5f);
    EXPECT_EQ(driver.player->GetRemaining(),
              static_cast<std::uint32_t>(std::lround(10000 * 1.5 * 48000.0 / 44100.0)));
    std::uint32_t total = 0;
    for (int guard = 0; guard < 1000 && driver.player->GetRemaining() > 0; ++guard)
    {
        const std::uint32_t m = std::min<std::uint32_t>(256, driver.player->GetRemaining());
        driver.Step(m);
        total += m;
        ASSERT_LE(driver.player->GetPosition(), 20000u);
    }
    EXPECT_EQ(driver.player->GetRemaining(), 0u);
    EXPECT_NEAR(static_cast<double>(total), 10000 * 1.5 * 48000.0 / 44100.0, 600.0);
    // The last frames fade to silence.
    ASSERT_GT(driver.out.size(), 4u);
    EXPECT_LT(std::abs(driver.out.back()), 0.02f);
}
TEST(StretchGrainSynthesis, AForgedAnalysisCannotStallTheSchedule)
{
    // Periods of one sample, a transient on every onset frame and a window far larger than the sample: the
    // source would be moved back and forth between transients without end.
    StretchToneRig rig(20000);
    rig.analysis->windowLength = 1u << 22;
    std::fill(rig.analysis->periods.begin(), rig.analysis->periods.end(), 1u);
    std::fill(rig.analysis->onsetStrengths.begin(), rig.analysis->onsetStrengths.end(), 1.0f);
    for (std::size_t k = 0; k < rig.analysis->onsetStrengths.size(); k += 2)
        rig.analysis->onsetStrengths[k] = 2.0f;
    for (const float stretch : {0.25f, 1.0f, 4.0f})
    {
        StretchDriver driver(rig.engine, *rig.analysis, 48000.0f);
        driver.player->SetStretch(stretch);
        for (int b = 0; b < 50; ++b)
            driver.Step(256);
        for (const float value : driver.out)
            ASSERT_TRUE(std::isfinite(value)) << stretch;
    }
}
} // namespace
