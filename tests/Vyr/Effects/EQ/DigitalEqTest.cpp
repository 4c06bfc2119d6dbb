// The digital equaliser: output gain and the mid/side round trip of a new element, per-channel and side-only
// bands, the 6 dB paths, the frequency limit, key tracking outside and inside a voice, transposition, the
// gain scale, what causes a redesign, loading without an Enabled attribute, the generic ids, the channel
// labels, and slopes and types outside their tables.
#include "EqResponse.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EQ/DigitalEq.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace digital_eq_test
{
using vyr::DigitalEq;
using vyr::DigitalFilter;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;
using vyr::test::effects::Noise;

enum Field : std::size_t
{
    Enabled = 0,
    Visible = 1,
    Type = 2,
    Slope = 3,
    Channels = 4,
    Freq = 5,
    Q = 6,
    Gain = 7,
    Bandwidth = 8,
};
enum Global : std::size_t
{
    StereoMode = 0,
    Transpose = 1,
    KeyTracking = 2,
    OverallGain = 3,
    GainScale = 4,
};

std::shared_ptr<DigitalEq> MakeEq()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<DigitalEq>();
}

/** Band b on, of a type, slope, frequency and gain. */
void SetBand(DigitalEq& eq, std::size_t b, std::int32_t type, std::int32_t slope, float freq,
             float gain = 0.0f)
{
    eq.SetParameter(DigitalEq::GetBandParameterId(b, Enabled), true);
    eq.SetParameter(DigitalEq::GetBandParameterId(b, Type), type);
    eq.SetParameter(DigitalEq::GetBandParameterId(b, Slope), slope);
    eq.SetParameter(DigitalEq::GetBandParameterId(b, Freq), freq);
    eq.SetParameter(DigitalEq::GetBandParameterId(b, Gain), gain);
}

/** Left and right of different noises. */
std::vector<std::vector<float>> StereoNoise(std::size_t length = 4096)
{
    return {Noise(length, 3, 0.5f), Noise(length, 4, 0.5f)};
}

float MaxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t n = 0; n < std::min(a.size(), b.size()); ++n)
        worst = std::max(worst, std::abs(a[n] - b[n]));
    return worst;
}

TEST(DigitalEqTest, ANewElementOnlyAppliesTheOutputGainAndMidSideRoundTrips)
{
    const auto input = StereoNoise();
    for (const std::int32_t mode : {0, 1})
    {
        auto eq = MakeEq();
        eq->SetParameter(DigitalEq::GetParameterIdAt(StereoMode), mode);
        EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
        const auto out = harness.Run(input);
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_LT(MaxDiff(out[c], input[c]), 1e-6f) << "stereo mode " << mode << ", channel " << c;
    }
    auto eq = MakeEq();
    eq->SetParameter(DigitalEq::GetParameterIdAt(OverallGain), -6.0f);
    EXPECT_NEAR(MeasureDb(eq, 1000.0f), -6.0, 1e-3);
}

TEST(DigitalEqTest, PerChannelBandsAndTheSideOnlyBand)
{
    const auto input = StereoNoise();
    // Channel 2 of a stereo bus in L / R: the right channel only.
    {
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::LowPass, 3, 500.0f);
        eq->SetParameter(DigitalEq::GetBandParameterId(0, Channels), std::int32_t{2});
        EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
        const auto out = harness.Run(input);
        EXPECT_EQ(out[0], input[0]);
        EXPECT_GT(MaxDiff(out[1], input[1]), 0.1f);
    }
    // In M / S the same band filters the side: the sum of the channels (the mid) is untouched.
    {
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::LowPass, 3, 500.0f);
        eq->SetParameter(DigitalEq::GetBandParameterId(0, Channels), std::int32_t{2});
        eq->SetParameter(DigitalEq::GetParameterIdAt(StereoMode), std::int32_t{1});
        EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
        const auto out = harness.Run(input);
        std::vector<float> midIn(input[0].size());
        std::vector<float> midOut(input[0].size());
        for (std::size_t n = 0; n < midIn.size(); ++n)
        {
            midIn[n] = input[0][n] + input[1][n];
            midOut[n] = out[0][n] + out[1][n];
        }
        EXPECT_LT(MaxDiff(midIn, midOut), 1e-5f);
        EXPECT_GT(MaxDiff(out[0], input[0]), 0.1f) << "the side changed";
    }
    // On a mono bus channel 2 does not exist and M / S does nothing: the band never runs.
    {
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::LowPass, 3, 500.0f);
        eq->SetParameter(DigitalEq::GetBandParameterId(0, Channels), std::int32_t{2});
        eq->SetParameter(DigitalEq::GetParameterIdAt(StereoMode), std::int32_t{1});
        EffectHarness harness(eq, vyr::ChannelLayout::Mono);
        EXPECT_EQ(harness.RunMono(input[0]), input[0]);
    }
    // Four channels in M / S: channel 2 is the second channel as it is.
    {
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::LowPass, 3, 500.0f);
        eq->SetParameter(DigitalEq::GetBandParameterId(0, Channels), std::int32_t{2});
        eq->SetParameter(DigitalEq::GetParameterIdAt(StereoMode), std::int32_t{1});
        EffectHarness harness(eq, vyr::ChannelLayout::Quad);
        const auto out = harness.Run({input[0], input[1], input[0], input[1]});
        EXPECT_EQ(out[0], input[0]);
        EXPECT_GT(MaxDiff(out[1], input[1]), 0.1f);
        EXPECT_EQ(out[2], input[0]);
        EXPECT_EQ(out[3], input[1]);
    }
}

TEST(DigitalEqTest, TheSixDecibelSlopeRunsOneSectionOfTheRightKind)
{
    struct Case
    {
        std::int32_t type;
        std::size_t biquads;
        bool firstOrder;
    };
    const Case cases[] = {{DigitalFilter::LowPass, 0, true},   {DigitalFilter::HighPass, 0, true},
                          {DigitalFilter::LowShelf, 0, true},  {DigitalFilter::HighShelf, 0, true},
                          {DigitalFilter::BandPass, 1, false}, {DigitalFilter::Notch, 1, false},
                          {DigitalFilter::Peak, 1, false}};
    for (const Case& c : cases)
    {
        auto eq = MakeEq();
        SetBand(*eq, 0, c.type, 0, 1000.0f, 6.0f);
        EffectHarness harness(eq, vyr::ChannelLayout::Mono);
        harness.RunMono(std::vector<float>(64, 0.5f));
        const DigitalEq::Band& band = harness.LiveState<DigitalEq::State>().bands[0];
        EXPECT_EQ(band.design.sections.size(), c.biquads) << "type " << c.type;
        EXPECT_EQ(band.design.hasFirstOrder, c.firstOrder) << "type " << c.type;
    }
}

/** The band's design after one block. */
DigitalFilter::SectionSet DesignedBand(const std::shared_ptr<DigitalEq>& eq, float rate = 48000.0f)
{
    EffectHarness harness(eq, vyr::ChannelLayout::Mono, rate);
    harness.RunMono(std::vector<float>(32, 0.5f));
    return harness.LiveState<DigitalEq::State>().bands[0].design;
}

DigitalFilter::SectionSet Designed(std::int32_t type, std::int32_t order, double f, double gain)
{
    DigitalFilter::SectionSet set;
    DigitalFilter::DesignSections(set, type, order, f, gain, 0.70710677f, 1.0);
    return set;
}

void ExpectSameDesign(const DigitalFilter::SectionSet& a, const DigitalFilter::SectionSet& b,
                      const char* what)
{
    ASSERT_EQ(a.sections.size(), b.sections.size()) << what;
    for (std::size_t k = 0; k < a.sections.size(); ++k)
    {
        EXPECT_NEAR(a.sections[k].b0, b.sections[k].b0, 1e-6) << what << ", section " << k;
        EXPECT_NEAR(a.sections[k].a1, b.sections[k].a1, 1e-6) << what << ", section " << k;
        EXPECT_NEAR(a.sections[k].a2, b.sections[k].a2, 1e-6) << what << ", section " << k;
    }
}

TEST(DigitalEqTest, FrequencyLimitTranspositionAndKeyTrackingOutsideAVoice)
{
    // 20 kHz two octaves up lies far above half the rate: designed at 0.499 of it.
    auto high = MakeEq();
    SetBand(*high, 0, DigitalFilter::LowPass, 3, 20000.0f);
    high->SetParameter(DigitalEq::GetParameterIdAt(Transpose), 2.0f);
    ExpectSameDesign(DesignedBand(high), Designed(DigitalFilter::LowPass, 4, 0.499, 0.0), "held at 0.499");

    auto transposed = MakeEq();
    SetBand(*transposed, 0, DigitalFilter::Peak, 3, 1000.0f, 6.0f);
    transposed->SetParameter(DigitalEq::GetParameterIdAt(Transpose), 1.0f);
    ExpectSameDesign(DesignedBand(transposed), Designed(DigitalFilter::Peak, 4, 2000.0 / 48000.0, 6.0),
                     "an octave up");

    // Outside a voice the note stays 60: full key tracking changes nothing.
    auto tracking = MakeEq();
    SetBand(*tracking, 0, DigitalFilter::Peak, 3, 1000.0f, 6.0f);
    tracking->SetParameter(DigitalEq::GetParameterIdAt(KeyTracking), 1.0f);
    ExpectSameDesign(DesignedBand(tracking), Designed(DigitalFilter::Peak, 4, 1000.0 / 48000.0, 6.0),
                     "note 60");

    // A note stored by a voice start doubles (72) or halves (48) the frequency.
    for (const int note : {72, 48})
    {
        auto played = MakeEq();
        SetBand(*played, 0, DigitalFilter::Peak, 3, 1000.0f, 6.0f);
        played->SetParameter(DigitalEq::GetParameterIdAt(KeyTracking), 1.0f);
        EffectHarness harness(played, vyr::ChannelLayout::Mono);
        played->StartVoice(harness.Context(), vyr::test::effects::NoteOnAt(0, note).event);
        harness.RunMono(std::vector<float>(32, 0.5f));
        ExpectSameDesign(harness.LiveState<DigitalEq::State>().bands[0].design,
                         Designed(DigitalFilter::Peak, 4, (note == 72 ? 2000.0 : 500.0) / 48000.0, 6.0),
                         "a played note");
    }
}

TEST(DigitalEqTest, KeyTrackingFollowsTheVoicesNote)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    // Per voice, key 72 with full tracking at 1 kHz sounds as key 72 untracked at 2 kHz.
    const auto play = [](float tracking, float freq)
    {
        EffectRig rig(Placement::PerVoice);
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::LowPass, 3, freq);
        eq->SetParameter(DigitalEq::GetParameterIdAt(KeyTracking), tracking);
        rig.Insert(eq);
        rig.SetSignal(72, Noise(9600, 5, 0.5f));
        return rig.Render(9600, 128, {vyr::test::effects::NoteOnAt(0, 72)});
    };
    const auto tracked = play(1.0f, 1000.0f);
    EXPECT_LT(vyr::test::effects::MaxDifference(tracked, play(0.0f, 2000.0f)), 1e-5f);
    EXPECT_GT(vyr::test::effects::MaxDifference(tracked, play(0.0f, 1000.0f)), 1e-2f);
}

TEST(DigitalEqTest, TheGainScaleScalesEveryGain)
{
    // A 6 dB peak at 1 kHz and 4 dB of output gain, measured at the peak.
    const auto scaled = [](float scale)
    {
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::Peak, 1, 1000.0f, 6.0f);
        eq->SetParameter(DigitalEq::GetParameterIdAt(OverallGain), 4.0f);
        eq->SetParameter(DigitalEq::GetParameterIdAt(GainScale), scale);
        return MeasureDb(eq, 1000.0f);
    };
    EXPECT_NEAR(scaled(1.0f), 10.0, 0.05);
    EXPECT_NEAR(scaled(0.0f), 0.0, 1e-3) << "every gain at 0 dB";
    EXPECT_NEAR(scaled(-1.0f), -10.0, 0.05) << "boosts become cuts";

    auto doubled = MakeEq();
    SetBand(*doubled, 0, DigitalFilter::Peak, 3, 1000.0f, 30.0f);
    doubled->SetParameter(DigitalEq::GetParameterIdAt(GainScale), 2.0f);
    ExpectSameDesign(DesignedBand(doubled), Designed(DigitalFilter::Peak, 4, 1000.0 / 48000.0, 60.0),
                     "60 dB");
}

TEST(DigitalEqTest, OnlyBandSettingsAndTheirScalesRedesign)
{
    auto eq = MakeEq();
    SetBand(*eq, 0, DigitalFilter::Peak, 3, 1000.0f, 6.0f);
    SetBand(*eq, 5, DigitalFilter::LowShelf, 1, 200.0f, 3.0f);
    EffectHarness harness(eq, vyr::ChannelLayout::Stereo);
    harness.RunMono(std::vector<float>(32, 0.5f));
    const auto& bands = harness.LiveState<DigitalEq::State>().bands;
    const auto anyDirty = [&bands]
    {
        bool dirty = false;
        for (const DigitalEq::Band& band : bands)
            dirty = dirty || (band.enabled && band.dirty);
        return dirty;
    };
    ASSERT_FALSE(anyDirty());
    eq->SetParameter(DigitalEq::GetBandParameterId(0, Visible), true);
    eq->SetParameter(DigitalEq::GetParameterIdAt(OverallGain), 3.0f);
    eq->SetParameter(DigitalEq::GetParameterIdAt(StereoMode), std::int32_t{1});
    EXPECT_FALSE(anyDirty()) << "visibility, output gain and stereo mode design nothing";
    eq->SetParameter(DigitalEq::GetBandParameterId(5, Q), 2.0f);
    EXPECT_TRUE(bands[5].dirty);
    EXPECT_FALSE(bands[0].dirty);
    harness.RunMono(std::vector<float>(32, 0.5f));
    eq->SetParameter(DigitalEq::GetParameterIdAt(GainScale), 0.5f);
    EXPECT_TRUE(bands[0].dirty && bands[5].dirty) << "the gain scale redesigns every band";
}

TEST(DigitalEqTest, ABandWithoutAnEnabledAttributeLoadsOn)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse("<DigitalEq Name=\"EQ\" Enabled1=\"0\" Enabled2=\"0\" Enabled4=\"0\" Type3=\"6\"/>");
    auto eq = MakeEq();
    eq->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    EXPECT_FALSE(eq->GetParameter<bool>(DigitalEq::GetBandParameterId(0, Enabled)));
    EXPECT_TRUE(eq->GetParameter<bool>(DigitalEq::GetBandParameterId(2, Enabled)))
        << "the registered default";
    EXPECT_EQ(eq->GetParameter<std::int32_t>(DigitalEq::GetBandParameterId(2, Type)), 6);
    EXPECT_FALSE(MakeEq()->GetParameter<bool>(DigitalEq::GetBandParameterId(2, Enabled))) << "a new element";
}

TEST(DigitalEqTest, TheGenericIdsReachFreqOfBandFourteen)
{
    auto eq = MakeEq();
    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(0)), DigitalEq::GetParameterIdAt(StereoMode));
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(5)), DigitalEq::GetBandParameterId(0, Enabled));
    EXPECT_EQ(eq->ResolveParameterId(generic.GetId(127)), DigitalEq::GetBandParameterId(13, Freq));
    const vyr::ParameterId beyond = DigitalEq::GetBandParameterId(15, Bandwidth);
    EXPECT_EQ(eq->ResolveParameterId(beyond), beyond);
}

TEST(DigitalEqTest, ChannelLabelsFollowTheBusAndTheStereoMode)
{
    struct Case
    {
        vyr::ChannelLayout layout;
        std::int32_t mode;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{vyr::ChannelLayout::Mono, 0, "Mono", ""},
                          {vyr::ChannelLayout::Stereo, 0, "Left", "Right"},
                          {vyr::ChannelLayout::Stereo, 1, "Middle", "Side"},
                          {vyr::ChannelLayout::Mono, 1, "Mono", ""}};
    for (const Case& c : cases)
    {
        auto eq = MakeEq();
        eq->SetParameter(DigitalEq::GetParameterIdAt(StereoMode), c.mode);
        EffectHarness harness(eq, c.layout);
        EXPECT_EQ(DigitalEq::ChannelsToText(eq.get(), 0), vyr::String("All"));
        EXPECT_EQ(DigitalEq::ChannelsToText(eq.get(), 1), vyr::String(c.first)) << c.first;
        EXPECT_EQ(DigitalEq::ChannelsToText(eq.get(), 2), vyr::String(c.second)) << c.second;
    }
    EXPECT_EQ(DigitalEq::ChannelsToText(nullptr, 2), vyr::String("Right")) << "without an element";
}

TEST(DigitalEqTest, ValueTexts)
{
    MakeEq();
    const vyr::ParameterRegistry& registry = vyr::ParameterRegistry::Instance();
    const auto floatText = [&registry](vyr::ParameterId id, float value)
    { return std::string(registry.Find<float>(id)->ValueToText(nullptr, value).CStr()); };
    const auto intText = [&registry](vyr::ParameterId id, std::int32_t value)
    { return std::string(registry.Find<std::int32_t>(id)->ValueToText(nullptr, value).CStr()); };
    EXPECT_EQ(intText(DigitalEq::GetParameterIdAt(StereoMode), 1), "M / S");
    EXPECT_EQ(floatText(DigitalEq::GetParameterIdAt(Transpose), 1.5f), "1.50 Oct");
    EXPECT_EQ(floatText(DigitalEq::GetBandParameterId(4, Bandwidth), 0.25f), "0.25 Oct");
    EXPECT_EQ(intText(DigitalEq::GetBandParameterId(0, Type), 5), "High Shelf");
    EXPECT_EQ(intText(DigitalEq::GetBandParameterId(15, Slope), 7), "96 dB");
    EXPECT_EQ(floatText(DigitalEq::GetBandParameterId(2, Freq), 440.0f), "440.0 Hz (A3)");
    float parsed = 0.0f;
    EXPECT_TRUE(registry.Find<float>(DigitalEq::GetParameterIdAt(Transpose))
                    ->TextToValue(nullptr, vyr::String("-2.5 Oct"), parsed));
    EXPECT_EQ(parsed, -2.5f);
    EXPECT_EQ(registry.FindEntry(DigitalEq::GetBandParameterId(13, Freq))->name, vyr::String("Freq14"));
    EXPECT_NEAR(registry.Find<float>(DigitalEq::GetBandParameterId(0, Q))->max, 28.284271f, 1e-5f);
}

TEST(DigitalEqTest, SlopesAndTypesOutsideTheirTablesAreSafe)
{
    // A slope beyond the table takes its end; a type beyond it designs nothing and the band passes.
    auto steep = MakeEq();
    SetBand(*steep, 0, DigitalFilter::LowPass, 40, 1000.0f);
    ExpectSameDesign(DesignedBand(steep), Designed(DigitalFilter::LowPass, 16, 1000.0 / 48000.0, 0.0),
                     "slope 40");
    auto shallow = MakeEq();
    SetBand(*shallow, 0, DigitalFilter::LowPass, -3, 1000.0f);
    const auto design = DesignedBand(shallow);
    EXPECT_TRUE(design.sections.empty() && design.hasFirstOrder) << "slope -3 is 6 dB";

    auto unknown = MakeEq();
    SetBand(*unknown, 0, 9, 3, 1000.0f, 12.0f);
    EffectHarness harness(unknown, vyr::ChannelLayout::Mono);
    const std::vector<float> input = Noise(2048, 9, 0.5f);
    EXPECT_EQ(harness.RunMono(input), input);
}
TEST(DigitalEqTest, SlopeAndTypeChangesWhilePlayingAllocateNothing)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    for (const Placement placement : {Placement::Insert, Placement::PerVoice})
    {
        EffectRig rig(placement);
        auto eq = MakeEq();
        SetBand(*eq, 0, DigitalFilter::Peak, 3, 800.0f, 6.0f);
        SetBand(*eq, 1, DigitalFilter::LowPass, 1, 5000.0f);
        rig.Insert(eq);
        rig.SetSignal(60, Noise(48000, 6, 0.5f));
        rig.SetSignal(64, Noise(48000, 7, 0.5f));
        // Warm-up: both voices once, as the kit does, so that the armed blocks find their contexts made.
        rig.RenderBlock(
            256, {vyr::test::effects::NoteOnAt(0, 60).event, vyr::test::effects::NoteOnAt(0, 64).event});
        rig.RenderBlock(
            256, {vyr::test::effects::NoteOffAt(0, 60).event, vyr::test::effects::NoteOffAt(0, 64).event});
        for (int block = 0; block < 40; ++block)
            rig.RenderBlock(256, {});
        for (int block = 0; block < 24; ++block)
        {
            // Every slope the table has and some it has not, and a type change, as from a message thread.
            eq->SetParameterDeferred(DigitalEq::GetBandParameterId(0, Slope), std::int32_t{block % 10 - 1},
                                     true);
            eq->SetParameterDeferred(DigitalEq::GetBandParameterId(1, Type), std::int32_t{block % 7}, true);
            std::vector<vyr::Event> events;
            if (block == 0 || block == 8)
                events.push_back(vyr::test::effects::NoteOnAt(0, block == 0 ? 60 : 64).event);
            SCOPED_TRACE(testing::Message() << "block " << block
                                            << (placement == Placement::Insert ? ", insert" : ", per voice"));
            vyr::test::ScopedAllocationCheck check;
            rig.RenderBlock(256, events);
        }
    }
}
} // namespace digital_eq_test
