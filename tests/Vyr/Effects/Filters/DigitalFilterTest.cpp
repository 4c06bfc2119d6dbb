// The digital filter element: sections per slope, measured magnitudes against the designed sections, the
// spread on several buses, the key-tracked clamp, the voice start without glide and the glide after, the
// slope round trip, NoteOn, the tail, the texts, values outside the tables and rates below 44 kHz.
#include "../EQ/EqResponse.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"
#include "support/FilterResponse.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/DigitalFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace digital_filter_test
{
using vyr::DigitalFilter;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;
using vyr::test::effects::Noise;

std::shared_ptr<DigitalFilter> MakeFilter(std::int32_t type = DigitalFilter::LowPass, std::int32_t slope = 1,
                                          float freq = 1000.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<DigitalFilter>();
    filter->SetParameter(DigitalFilter::GetTypeId(), type);
    filter->SetParameter(DigitalFilter::GetSlopeId(), slope);
    filter->SetParameter(DigitalFilter::GetFreqId(), freq);
    return filter;
}

/** The designed cascade's gain in dB at `hertz`, evaluated in double precision. */
double DesignedDb(const DigitalFilter::SectionSet& set, double hertz, double rate = 48000.0)
{
    const double f = hertz / rate;
    std::complex<double> h = vyr::test::CascadeResponseAt(set.sections, f);
    if (set.hasFirstOrder)
    {
        const auto& first = set.firstOrder;
        const std::complex<double> z1 = vyr::test::UnitDelayAt(f);
        h *= (static_cast<double>(first.b0) + static_cast<double>(first.b1) * z1) /
             (1.0 + static_cast<double>(first.a1) * z1);
    }
    return vyr::test::ToDecibels(h);
}

/** The design the live state holds after one block. */
DigitalFilter::SectionSet DesignOf(const std::shared_ptr<DigitalFilter>& filter)
{
    EffectHarness harness(filter, vyr::ChannelLayout::Mono);
    harness.RunMono(std::vector<float>(32, 0.0f));
    return harness.LiveState<DigitalFilter::State>().design;
}

TEST(DigitalFilterTest, SectionsPerSlopeAndTheButterworthCorner)
{
    struct Case
    {
        std::int32_t slope;
        std::size_t biquads;
        bool firstOrder;
    };
    const Case cases[] = {{0, 0, true},  {1, 1, false}, {2, 1, true},  {3, 2, false},
                          {4, 3, false}, {5, 4, false}, {6, 6, false}, {7, 8, false}};
    for (const Case& c : cases)
    {
        const auto set = DesignOf(MakeFilter(DigitalFilter::LowPass, c.slope));
        EXPECT_EQ(set.sections.size(), c.biquads) << "slope " << c.slope;
        EXPECT_EQ(set.hasFirstOrder, c.firstOrder) << "slope " << c.slope;
    }
    // -3.01 dB at the corner at 12 and 96 dB, and 96 dB per octave above it at 96 dB.
    EXPECT_NEAR(MeasureDb(MakeFilter(DigitalFilter::LowPass, 1), 1000.0f), -3.01, 0.02);
    EXPECT_NEAR(MeasureDb(MakeFilter(DigitalFilter::LowPass, 7), 1000.0f), -3.01, 0.02);
    // The analogue slope plus the bilinear transform's warping.
    EXPECT_LT(MeasureDb(MakeFilter(DigitalFilter::LowPass, 7), 2000.0f), -96.3);
    // At 6 dB the first-order section alone, on which Q has no effect.
    auto sharp = MakeFilter(DigitalFilter::LowPass, 0);
    sharp->SetParameter(DigitalFilter::GetQId(), 10.0f);
    EXPECT_NEAR(MeasureDb(sharp, 1000.0f), -3.01, 0.02);
}

TEST(DigitalFilterTest, MeasuredMagnitudesMatchTheDesignedSections)
{
    const float tones[] = {250.0f, 700.0f, 1000.0f, 1400.0f, 4000.0f};
    for (std::int32_t type = 0; type < DigitalFilter::kTypeCount; ++type)
        for (const std::int32_t slope : {0, 1, 2, 7})
        {
            auto filter = MakeFilter(type, slope);
            filter->SetParameter(DigitalFilter::GetGainId(), 6.0f);
            filter->SetParameter(DigitalFilter::GetQId(), 1.2f);
            const auto set = DesignOf(filter);
            for (const float hertz : tones)
            {
                const double designed = DesignedDb(set, hertz);
                // Below that the float output's own noise decides the figure.
                if (designed < -70.0)
                    continue;
                EXPECT_NEAR(MeasureDb(filter, hertz), designed, 0.05)
                    << "type " << type << ", slope " << slope << ", " << hertz << " Hz";
            }
        }
}

TEST(DigitalFilterTest, SpreadMovesTheLeftAndRightHandChannelsOnly)
{
    // 12 semitones: left 6 below, right 6 above.
    const auto spread = [](float value)
    {
        auto filter = MakeFilter(DigitalFilter::LowPass, 1);
        filter->SetParameter(DigitalFilter::GetSpreadId(), value);
        return filter;
    };
    const float below = 1000.0f / std::sqrt(2.0f);
    const float above = 1000.0f * std::sqrt(2.0f);
    EXPECT_NEAR(MeasureDb(spread(12.0f), below, 48000.0f, vyr::ChannelLayout::Stereo, 0), -3.01, 0.02);
    EXPECT_NEAR(MeasureDb(spread(12.0f), above, 48000.0f, vyr::ChannelLayout::Stereo, 1), -3.01, 0.02);
    // Mono, three and five channels have no positions: every channel sits at Freq.
    const std::pair<vyr::ChannelLayout, std::size_t> flat[] = {
        {vyr::ChannelLayout::Mono, 1}, {vyr::ChannelLayout::Lrc, 3}, {vyr::ChannelLayout::Surround50, 5}};
    for (const auto& [layout, channels] : flat)
        for (std::size_t c = 0; c < channels; ++c)
            EXPECT_NEAR(MeasureDb(spread(12.0f), 1000.0f, 48000.0f, layout, c), -3.01, 0.02)
                << channels << " channels, channel " << c;
    // The table's rows.
    EXPECT_EQ(DigitalFilter::SpreadPosition(6, 2), 0.0f);
    EXPECT_EQ(DigitalFilter::SpreadPosition(6, 4), -1.0f);
    EXPECT_EQ(DigitalFilter::SpreadPosition(12, 9), 1.0f);
    EXPECT_EQ(DigitalFilter::SpreadPosition(12, 40), 0.0f);
}

TEST(DigitalFilterTest, KeyTrackingAndTheFrequencyClamp)
{
    // Note 72 at full tracking: an octave up.
    auto tracked = MakeFilter(DigitalFilter::LowPass, 1);
    tracked->SetParameter(DigitalFilter::GetKeyTrackingId(), 1.0f);
    {
        EffectHarness harness(tracked, vyr::ChannelLayout::Mono);
        tracked->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 72).event);
        harness.RunMono(std::vector<float>(32, 0.0f));
        EXPECT_NEAR(DesignedDb(harness.LiveState<DigitalFilter::State>().design, 2000.0), -3.01, 0.01);
    }
    // 20 kHz two octaves up is held at 22 kHz before the division by the rate.
    auto high = MakeFilter(DigitalFilter::LowPass, 1, 20000.0f);
    high->SetParameter(DigitalFilter::GetKeyTrackingId(), 1.0f);
    EffectHarness harness(high, vyr::ChannelLayout::Mono);
    high->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 84).event);
    harness.RunMono(std::vector<float>(32, 0.0f));
    const auto clamped = DesignOf(MakeFilter(DigitalFilter::LowPass, 1, 22000.0f));
    EXPECT_EQ(harness.LiveState<DigitalFilter::State>().design.sections[0].b0, clamped.sections[0].b0);
}

TEST(DigitalFilterTest, RatesBelowTwiceTheTopFrequencyStayStable)
{
    // 22 kHz is above half of 32 kHz: designed just below it, the output stays bounded.
    for (const std::int32_t slope : {1, 2, 7})
    {
        auto filter = MakeFilter(DigitalFilter::LowPass, slope, 22000.0f);
        EffectHarness harness(filter, vyr::ChannelLayout::Mono, 32000.0f);
        const auto out = harness.RunMono(Noise(32000, 7, 0.5f), 256);
        float peak = 0.0f;
        for (const float x : out)
        {
            ASSERT_TRUE(std::isfinite(x)) << "slope " << slope;
            peak = std::max(peak, std::abs(x));
        }
        EXPECT_LT(peak, 4.0f) << "slope " << slope;
    }
}

TEST(DigitalFilterTest, AVoiceStartsOnItsDesignAndLaterChangesGlide)
{
    auto filter = MakeFilter(DigitalFilter::LowPass, 2);
    EffectHarness harness(filter, vyr::ChannelLayout::Mono);
    auto& state = harness.LiveState<DigitalFilter::State>();
    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 60).event);
    harness.RunMono(std::vector<float>(32, 0.1f));
    const auto& biquad = state.channels[0].biquads[0];
    EXPECT_FALSE(biquad.smoothing);
    EXPECT_EQ(biquad.coefficients.a1, state.design.sections[0].a1);
    EXPECT_EQ(state.channels[0].firstOrder.a1, state.design.firstOrder.a1);

    const double before = biquad.coefficients.a1;
    filter->SetParameter(DigitalFilter::GetFreqId(), 3000.0f);
    harness.RunMono(std::vector<float>(32, 0.1f));
    // 32 samples at 1/32 per sample: about a third of the way left, and on its way.
    EXPECT_TRUE(biquad.smoothing);
    const double travelled = (biquad.coefficients.a1 - before) / (state.design.sections[0].a1 - before);
    EXPECT_NEAR(travelled, 1.0 - std::pow(1.0 - 0.03125, 32.0), 0.02);
    // The first-order section ramps over the block and ends on the design.
    EXPECT_EQ(state.channels[0].firstOrder.a1, state.design.firstOrder.a1);
    // A new voice on the same state jumps again.
    filter->SetParameter(DigitalFilter::GetFreqId(), 500.0f);
    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 60).event);
    harness.RunMono(std::vector<float>(32, 0.1f));
    EXPECT_FALSE(biquad.smoothing);
    EXPECT_EQ(biquad.coefficients.a1, state.design.sections[0].a1);
}

TEST(DigitalFilterTest, ASlopeRoundTripKeepsTheDroppedSections)
{
    auto filter = MakeFilter(DigitalFilter::LowPass, 7);
    EffectHarness harness(filter, vyr::ChannelLayout::Mono);
    auto& state = harness.LiveState<DigitalFilter::State>();
    harness.RunMono(Noise(512, 3, 0.5f));
    const vyr::BiquadStateDouble kept = state.channels[0].biquads[5];
    filter->SetParameter(DigitalFilter::GetSlopeId(), std::int32_t{1});
    harness.RunMono(Noise(512, 4, 0.5f));
    EXPECT_EQ(state.channels[0].biquads[5].s1, kept.s1);
    EXPECT_EQ(state.channels[0].biquads[5].coefficients.a1, kept.coefficients.a1);
    // Back at 96 dB the section is designed anew and glides there from its last coefficients.
    filter->SetParameter(DigitalFilter::GetFreqId(), 2000.0f);
    filter->SetParameter(DigitalFilter::GetSlopeId(), std::int32_t{7});
    harness.RunMono(std::vector<float>(1, 0.0f));
    EXPECT_TRUE(state.channels[0].biquads[5].smoothing);
    EXPECT_NE(state.channels[0].biquads[5].coefficients.a1, state.design.sections[5].a1);
}

TEST(DigitalFilterTest, NoteOnReachesTheDesignAtTheNextChange)
{
    auto filter = MakeFilter(DigitalFilter::LowPass, 1);
    filter->SetParameter(DigitalFilter::GetKeyTrackingId(), 1.0f);
    EffectHarness harness(filter, vyr::ChannelLayout::Mono);
    auto& state = harness.LiveState<DigitalFilter::State>();
    filter->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, 60).event);
    harness.RunMono(std::vector<float>(32, 0.0f));
    const double atSixty = state.design.sections[0].b0;
    filter->NoteOn(harness.Context(), vyr::test::effects::NoteOnAt(0, 72).event);
    harness.RunMono(std::vector<float>(32, 0.0f));
    EXPECT_EQ(state.design.sections[0].b0, atSixty);
    filter->SetParameter(DigitalFilter::GetQId(), 0.70710677f);
    harness.RunMono(std::vector<float>(32, 0.0f));
    EXPECT_NEAR(DesignedDb(state.design, 2000.0), -3.01, 0.01);
}

TEST(DigitalFilterTest, TailTextsAndValuesOutsideTheTables)
{
    auto filter = MakeFilter();
    EffectHarness harness(filter, vyr::ChannelLayout::Stereo);
    EXPECT_EQ(filter->GetTailLength(harness.Context()), 48000);

    const std::pair<float, std::string> spreads[] = {{0.0f, "None"},
                                                     {1.5f, "1.50 Semi"},
                                                     {-2.0f, "-2.00 Semi"},
                                                     {0.25f, "25 Cents"},
                                                     {-0.5f, "-50 Cents"}};
    for (const auto& [value, text] : spreads)
        EXPECT_EQ(std::string(DigitalFilter::SpreadToText(nullptr, value).CStr()), text);
    EXPECT_EQ(std::string(DigitalFilter::BandwidthToText(nullptr, 1.0f).CStr()), "1.00 Oct");
    EXPECT_EQ(std::string(DigitalFilter::TypeToText(nullptr, 6).CStr()), "Peak");
    EXPECT_EQ(std::string(DigitalFilter::TypeToText(nullptr, 7).CStr()), "");
    EXPECT_EQ(std::string(DigitalFilter::SlopeToText(nullptr, 7).CStr()), "96 dB");
    EXPECT_EQ(std::string(DigitalFilter::SlopeToText(nullptr, -1).CStr()), "");

    // Values that skipped the clamps design the nearest entries of the tables.
    auto& state = harness.LiveState<DigitalFilter::State>();
    state.type = 40;
    state.slope = -3;
    state.parametersChanged = true;
    const auto out = harness.Run({Noise(512, 5, 0.5f)});
    EXPECT_EQ(state.design.sections.size(), 1u) << "the peak at 6 dB: one biquad";
    EXPECT_FALSE(state.design.hasFirstOrder);
    for (const float x : out[0])
        ASSERT_TRUE(std::isfinite(x));
}
} // namespace digital_filter_test
