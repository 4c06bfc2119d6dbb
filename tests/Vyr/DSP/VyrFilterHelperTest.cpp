// The bipolar filters: the centre passes bit for bit, the ends sit at the table's cutoffs, side changes
// clear the history they should, and the careful filter fades between sides over 2 x 128 samples.
#include "Vyr/DSP/VyrFilterHelper.h"
#include "Vyr/DSP/BipolarCutoffTable.h"
#include "Vyr/DSP/VyrFilterHelper2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vyr::VyrFilterHelper;
using vyr::VyrFilterHelper2;

/** Steady-state gain of a sine through channel 0. */
float SineGain(VyrFilterHelper& filter, float hertz, float rate)
{
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float y = filter.ProcessSample(0, std::sin(6.2831853f * hertz * static_cast<float>(n) / rate));
        if (n > 24000)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}

TEST(VyrFilterHelperTest, TheTableEndsAndCentre)
{
    vyr::BipolarCutoffTable::Init();
    EXPECT_FLOAT_EQ(vyr::BipolarCutoffTable::Lookup(-1.0f), 0.005f);
    EXPECT_EQ(vyr::BipolarCutoffTable::Lookup(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(vyr::BipolarCutoffTable::Lookup(1.0f), 0.3f);
    EXPECT_NEAR(22050.0f * vyr::BipolarCutoffTable::Lookup(-0.5f), 5595.0f, 1.0f);
    EXPECT_NEAR(22050.0f * vyr::BipolarCutoffTable::Lookup(0.5f), 413.4f, 0.1f);
    EXPECT_FLOAT_EQ(vyr::BipolarCutoffTable::Lookup(7.0f), 0.3f) << "clamped, never past the table";
}

TEST(VyrFilterHelperTest, CentrePassesBitForBitAndTheEndsFilter)
{
    VyrFilterHelper filter;
    filter.Init(1);
    filter.SetSampleRate(48000.0f);
    filter.SetPosition(0.0f);
    EXPECT_EQ(filter.ProcessSample(0, 0.123456f), 0.123456f);

    filter.SetPosition(-1.0f);
    EXPECT_FLOAT_EQ(filter.GetLowPass().cutoff, 110.25f);
    EXPECT_NEAR(SineGain(filter, 110.25f, 48000.0f), 0.5f, 0.02f) << "Q 0.5: -6 dB at the cutoff";
    EXPECT_LT(SineGain(filter, 5000.0f, 48000.0f), 0.01f);

    filter.SetPosition(1.0f);
    EXPECT_FLOAT_EQ(filter.GetHighPass().cutoff, 6615.0f);
    EXPECT_LT(SineGain(filter, 100.0f, 48000.0f), 0.01f);

    filter.SetPosition(-0.001f);
    EXPECT_NEAR(filter.GetLowPass().cutoff, 22028.0f, 1.0f) << "just below the centre: fully open";
}

TEST(VyrFilterHelperTest, EnteringASideClearsItsHistory)
{
    VyrFilterHelper filter;
    filter.Init(1);
    filter.SetSampleRate(48000.0f);
    filter.SetPosition(-0.5f);
    for (int n = 0; n < 10; ++n)
        filter.ProcessSample(0, 1.0f);
    filter.SetPosition(-0.4f);
    EXPECT_NE(filter.GetLowPass().y1[0], 0.0f) << "within a side the history stays";
    filter.SetPosition(0.5f);
    filter.SetPosition(-0.5f);
    EXPECT_EQ(filter.GetLowPass().y1[0], 0.0f);
}

TEST(VyrFilterHelperTest, LowRatesKeepTheOpenLowPassStable)
{
    VyrFilterHelper filter;
    filter.Init(1);
    filter.SetSampleRate(22050.0f);
    filter.SetPosition(-0.001f);
    float peak = 0.0f;
    for (int n = 0; n < 20000; ++n)
        peak = std::max(peak, std::abs(filter.ProcessSample(0, n % 2 == 0 ? 1.0f : -1.0f)));
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 4.0f);
}

TEST(VyrFilterHelper2Test, SideChangeFadesOutThenIn)
{
    VyrFilterHelper2 filter;
    filter.Init();
    filter.SetMode(2);
    filter.Prepare(1, 48000.0f);
    filter.SetPosition(0.5f);
    std::vector<float> block(64, 1.0f);
    float* channels[] = {block.data()};
    filter.Process(channels, 64); // fresh: applied at once
    EXPECT_EQ(filter.GetFadePhase(), 0);
    filter.SetPosition(-0.5f);
    for (int i = 0; i < 2; ++i)
    {
        std::fill(block.begin(), block.end(), 1.0f);
        filter.Process(channels, 64);
        EXPECT_EQ(filter.GetFadePhase(), i == 0 ? 1 : 2);
    }
    std::fill(block.begin(), block.end(), 1.0f);
    filter.Process(channels, 64);
    EXPECT_FLOAT_EQ(block[0], 1.0f) << "the fade-in starts fully dry";
    filter.Process(channels, 64);
    EXPECT_EQ(filter.GetFadePhase(), 0);
    EXPECT_FLOAT_EQ(filter.GetAppliedPosition(), -0.5f);
}

TEST(VyrFilterHelper2Test, NearTheCentreIsTheIdentity)
{
    VyrFilterHelper2 filter;
    filter.Init();
    filter.SetMode(2);
    filter.Prepare(2, 48000.0f);
    filter.SetPosition(0.0005f);
    std::vector<float> a(32, 0.25f);
    std::vector<float> b(32, -0.5f);
    float* channels[] = {a.data(), b.data()};
    filter.Process(channels, 32);
    EXPECT_EQ(a[31], 0.25f);
    EXPECT_EQ(b[31], -0.5f);
    float cutoff = 0.0f;
    float q = 0.0f;
    filter.SetMode(0);
    filter.SetPosition(-1.0f);
    filter.ComputeCutoff(cutoff, q);
    EXPECT_NEAR(cutoff, 20.0f, 0.01f);
    filter.SetMode(1);
    filter.SetPosition(-0.5f);
    filter.ComputeCutoff(cutoff, q);
    EXPECT_NEAR(cutoff, 413.4f, 0.1f);
}
} // namespace
