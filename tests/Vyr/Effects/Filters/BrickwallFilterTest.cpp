// The brickwall filter: sections per slope and their measured magnitudes, the soft bypass's fade, its
// reversal and the cases that take effect at once, equal gains on both channels, mono and six channels, and
// rates below twice the top frequency.
#include "../EQ/EqResponse.h"
#include "support/EffectKit/EffectKit.h"
#include "support/FilterResponse.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/BrickwallFilter.h"
#include "Vyr/Effects/Filters/FilterParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace brickwall_filter_test
{
using vyr::BrickwallFilter;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;
using vyr::test::effects::Noise;

std::shared_ptr<BrickwallFilter> MakeBrickwall(std::int32_t type, std::int32_t slope, float freq)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<BrickwallFilter>();
    filter->SetParameter(BrickwallFilter::GetTypeId(), type);
    filter->SetParameter(BrickwallFilter::GetSlopeId(), slope);
    filter->SetParameter(vyr::FilterParameters::FreqId(), freq);
    return filter;
}

double DesignedDb(const vyr::BiquadSectionList& sections, double hertz, double rate = 48000.0)
{
    return vyr::test::ToDecibels(vyr::test::CascadeResponseAt(sections, hertz / rate));
}

TEST(BrickwallFilterTest, SectionsPerSlopeAndTheirMagnitudes)
{
    const std::pair<std::int32_t, std::size_t> slopes[] = {{0, 2}, {1, 4}, {2, 8}};
    for (const std::int32_t type : {0, 1})
        for (const auto& [slope, sections] : slopes)
        {
            auto filter = MakeBrickwall(type, slope, 1000.0f);
            EffectHarness harness(filter, vyr::ChannelLayout::Stereo);
            harness.RunMono(std::vector<float>(32, 0.0f));
            const auto& state = harness.LiveState<BrickwallFilter::State>();
            EXPECT_EQ(state.design.size(), sections);
            EXPECT_EQ(state.sectionCounts[0], sections);
            EXPECT_EQ(state.sectionCounts[1], sections);
            EXPECT_NEAR(DesignedDb(state.design, 1000.0), -3.0103, 0.001) << "slope " << slope;
            for (const float hertz : {300.0f, 800.0f, 1000.0f, 1300.0f, 3000.0f})
            {
                const double designed = DesignedDb(state.design, hertz);
                if (designed < -70.0)
                    continue;
                EXPECT_NEAR(MeasureDb(filter, hertz), designed, 0.05)
                    << "type " << type << ", slope " << slope << ", " << hertz << " Hz";
            }
        }
}

/** A high-pass over DC: the filtered signal settles at 0, the dry one is 1, so the output is 1 - gain. */
struct FadeRig
{
    FadeRig() : filter(MakeBrickwall(1, 0, 1000.0f)), harness(filter, vyr::ChannelLayout::Stereo)
    {
        Run(4800);
    }
    std::vector<std::vector<float>> Run(std::size_t frames)
    {
        return harness.Run({std::vector<float>(frames, 1.0f), std::vector<float>(frames, 0.5f)}, 32);
    }
    BrickwallFilter::State& State() { return harness.LiveState<BrickwallFilter::State>(); }

    std::shared_ptr<BrickwallFilter> filter;
    EffectHarness harness;
};

TEST(BrickwallFilterTest, TheSoftBypassFadesOverATenthOfASecondAndReverses)
{
    FadeRig rig;
    rig.filter->SetParameter(BrickwallFilter::GetSoftBypassId(), true);
    const auto fading = rig.Run(2400);
    // Halfway: the dry signal at half its level, the same gain on both channels at every sample.
    EXPECT_NEAR(fading[0][2399], 2400.0f / 4800.0f, 0.01f);
    for (std::size_t k = 0; k < 2400; ++k)
        ASSERT_NEAR(fading[0][k], 2.0f * fading[1][k], 1e-5f) << k;
    // Switched back: from the gain reached, towards the filtered signal over a whole fade.
    EXPECT_NEAR(rig.State().wetGain.GetValue(), 0.5f, 0.01f);
    rig.filter->SetParameter(BrickwallFilter::GetSoftBypassId(), false);
    const auto back = rig.Run(4800);
    EXPECT_NEAR(back[0][2399], 0.25f, 0.01f);
    EXPECT_NEAR(back[0][4799], 0.0f, 0.01f);
    EXPECT_FALSE(rig.State().wetGain.IsRamping());

    // All the way: 4800 samples, after which the dry signal passes alone while the filter keeps running.
    rig.filter->SetParameter(BrickwallFilter::GetSoftBypassId(), true);
    const auto bypassed = rig.Run(4832);
    EXPECT_NEAR(bypassed[0][4000], 4001.0f / 4800.0f, 0.01f);
    EXPECT_EQ(bypassed[0][4831], 1.0f);
    EXPECT_FALSE(rig.State().wetGain.IsRamping());
    EXPECT_NE(rig.State().sections[0][0].s1, 0.0f);
}

TEST(BrickwallFilterTest, TheSoftBypassActsAtOnceBeforeAnythingRan)
{
    // Not prepared yet.
    auto early = MakeBrickwall(1, 0, 1000.0f);
    early->SetParameter(BrickwallFilter::GetSoftBypassId(), true);
    EffectHarness unprepared(early, vyr::ChannelLayout::Mono);
    EXPECT_EQ(unprepared.RunMono(std::vector<float>(64, 1.0f))[10], 1.0f);
    // Prepared, never processed, no fade running.
    auto fresh = MakeBrickwall(1, 0, 1000.0f);
    EffectHarness prepared(fresh, vyr::ChannelLayout::Mono);
    fresh->SetParameter(BrickwallFilter::GetSoftBypassId(), true);
    EXPECT_FALSE(prepared.LiveState<BrickwallFilter::State>().wetGain.IsRamping());
    EXPECT_EQ(prepared.RunMono(std::vector<float>(64, 1.0f))[10], 1.0f);
}

TEST(BrickwallFilterTest, MonoAndSixChannelsFilterAlike)
{
    const auto input = Noise(2048, 9, 0.5f);
    auto mono = MakeBrickwall(0, 2, 2000.0f);
    EffectHarness monoHarness(mono, vyr::ChannelLayout::Mono);
    const auto expected = monoHarness.RunMono(input);
    auto six = MakeBrickwall(0, 2, 2000.0f);
    EffectHarness sixHarness(six, vyr::ChannelLayout::Surround51);
    const auto out = sixHarness.Run({input});
    ASSERT_EQ(out.size(), 6u);
    for (std::size_t c = 0; c < 6; ++c)
        EXPECT_EQ(out[c], expected) << "channel " << c;
    EXPECT_EQ(six->GetTailLength(sixHarness.Context()), 48000);
}

TEST(BrickwallFilterTest, ANewElementAtThirtyTwoKilohertzStaysStable)
{
    // A new element sits at 20 kHz, above half of 32 kHz: designed just below it.
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<BrickwallFilter>();
    EffectHarness harness(filter, vyr::ChannelLayout::Mono, 32000.0f);
    const auto out = harness.RunMono(Noise(32000, 2, 0.5f), 256);
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x) && std::abs(x) < 4.0f);
}
} // namespace brickwall_filter_test
