// The two one-knob filters over the bipolar cascade. The VYR filter: pass-through at 0, the standard law's
// ends, the version and "VyrFreq" rules, saving version 1. The FX filter: the defaults, one stage alone,
// values surviving Prepare, the +-0.001 zone, the tail, and voices that filter through stages of their own.
#include "../EQ/EqResponse.h"
#include "support/EffectKit/EffectKit.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Filters/FxFilter.h"
#include "Vyr/Effects/Filters/VyrFilter.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace bipolar_filters_test
{
using vyr::FxFilter;
using vyr::VyrFilter;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::MeasureDb;
using vyr::test::effects::Noise;

// Builds the two filters from knob values, sends noise or tones through them, and compares whole
// outputs, measured gains and live state. MakeVyr and MakeFx register the element types before
// creating anything and hand back a filter that no harness has prepared yet. RunOn or an
// EffectHarness then runs it as a single insert, while the voice test puts it into an EffectRig.
// Live state and tail lengths are read through the harness, so it has to be built first and stay
// alive for those reads.
std::shared_ptr<VyrFilter> MakeVyr(float cutoff, float q = 0.0f, std::int32_t mode = 0)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<VyrFilter>();
    filter->SetParameter(VyrFilter::GetCutoffId(), cutoff);
    filter->SetParameter(VyrFilter::GetQId(), q);
    filter->SetParameter(VyrFilter::GetMappingModeId(), mode);
    return filter;
}

std::shared_ptr<FxFilter> MakeFx(float low, float high, float lowQ = 0.0f, float highQ = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto filter = std::make_shared<FxFilter>();
    filter->SetParameter(FxFilter::GetLowFreqId(), low);
    filter->SetParameter(FxFilter::GetHighFreqId(), high);
    filter->SetParameter(FxFilter::GetLowQId(), lowQ);
    filter->SetParameter(FxFilter::GetHighQId(), highQ);
    return filter;
}

// Takes the base Element so that the outputs of both filter types can be compared with each other,
// and builds a new harness for each call.
std::vector<float> RunOn(const std::shared_ptr<vyr::Element>& filter, const std::vector<float>& input)
{
    EffectHarness harness(filter, vyr::ChannelLayout::Mono);
    return harness.RunMono(input);
}

TEST(VyrFilterTest, ANewElementPassesAndTheStandardLawReachesBothEnds)
{
    const auto input = Noise(4096, 3, 0.5f);
    vyr::RegisterEffectElementTypes();
    // Exact equality is meant: a new element must hand the samples back bit for bit, which a
    // running filter that is merely inaudible would not do.
    EXPECT_EQ(RunOn(std::make_shared<VyrFilter>(), input), input);

    // The law spans 10.106563 octaves above 20 Hz: 2^10.106563 is about 1102.5, so the top end
    // lies near 22050 Hz. The tolerance below is relative, 0.02 Hz at the bottom and about 22 Hz
    // at the top.
    const std::pair<float, float> ends[] = {{-1.0f, 20.0f}, {1.0f, 20.0f * std::exp2(10.106563f)}};
    for (const auto& [cutoff, hertz] : ends)
    {
        auto filter = MakeVyr(cutoff);
        EffectHarness harness(filter, vyr::ChannelLayout::Mono);
        float frequency = 0.0f;
        float q = 0.0f;
        // Read before any audio has run, so building the harness must already carry the knob
        // values into the cascade. A Q knob of 0 comes out as 0.717.
        harness.LiveState<vyr::VyrFilterState>().cascade.ComputeCutoff(frequency, q);
        EXPECT_NEAR(frequency, hertz, 1e-3f * hertz) << cutoff;
        EXPECT_NEAR(q, 0.717f, 1e-6f);
    }
    // A 1 kHz tone is far below the high-pass at the top and far above the low-pass at the bottom.
    EXPECT_LT(MeasureDb(MakeVyr(-1.0f), 1000.0f), -60.0);
    EXPECT_LT(MeasureDb(MakeVyr(1.0f), 1000.0f), -60.0);
    // The counterpart of the two checks above: a slightly negative cutoff has to leave 100 Hz
    // within 0.1 dB.
    EXPECT_NEAR(MeasureDb(MakeVyr(-0.2f), 100.0f), 0.0, 0.1);
}

TEST(VyrFilterTest, VersionAndVyrFreqRules)
{
    using vyr::DocumentFormat::current;
    using vyr::DocumentFormat::legacy;
    using vyr::test::effects::LoadFromXml;
    const auto modeOf = [](const std::shared_ptr<vyr::Element>& e)
    { return e->GetParameter<std::int32_t>(VyrFilter::GetMappingModeId()); };
    const auto cutoffOf = [](const std::shared_ptr<vyr::Element>& e)
    { return e->GetParameter<float>(VyrFilter::GetCutoffId()); };

    EXPECT_EQ(
        modeOf(LoadFromXml("VyrFilter", R"(<VyrFilter VyrFilterVersion="1" MappingMode="0"/>)", current)), 0);
    // Without the version attribute the stored mode 0 gives way to 2, even in the current format;
    // the check above shows that version 1 is what keeps it.
    EXPECT_EQ(modeOf(LoadFromXml("VyrFilter", R"(<VyrFilter MappingMode="0"/>)", current)), 2);
    // "VyrFreq" is read as the cutoff, and with no version beside it the mode is again 2. The
    // value 7 further down is clamped to the knob's top, 1.
    const auto older = LoadFromXml("VyrFilter", R"(<VyrFilter VyrFreq="-0.5"/>)", legacy);
    EXPECT_EQ(modeOf(older), 2);
    EXPECT_FLOAT_EQ(cutoffOf(older), -0.5f);
    EXPECT_FLOAT_EQ(cutoffOf(LoadFromXml("VyrFilter", R"(<VyrFilter VyrFreq="7"/>)", legacy)), 1.0f);

    // Mode 1 differs both from MakeVyr's default 0 and from the 2 that a document without a
    // version gets, so reading 1 back shows that mode and version were both saved.
    auto made = MakeVyr(0.4f, 0.3f, 1);
    EXPECT_NE(vyr::test::effects::SaveToXml(*made).find("VyrFilterVersion=\"1\""), std::string::npos);
    const auto reloaded = vyr::test::effects::SaveAndReload(*made, "VyrFilter");
    EXPECT_EQ(modeOf(reloaded), 1);
    EXPECT_FLOAT_EQ(cutoffOf(reloaded), 0.4f);
    EXPECT_EQ(std::string(VyrFilter::MappingModeToText(nullptr, 2).CStr()), "Legacy 2");
    EXPECT_EQ(std::string(VyrFilter::MappingModeToText(nullptr, 3).CStr()), "");
}

TEST(FxFilterTest, DefaultsPassAndOneStageFiltersAlone)
{
    const auto input = Noise(4096, 4, 0.5f);
    vyr::RegisterEffectElementTypes();
    EXPECT_EQ(RunOn(std::make_shared<FxFilter>(), input), input);
    // The low stage alone is the VYR filter's table-driven low-pass.
    const auto low = RunOn(MakeFx(-0.5f, 0.0f, 0.4f, 0.9f), input);
    // The high stage is given a Q of 0.9 but a frequency of 0, so that Q must leave no trace. Mode
    // 2 is needed for the outputs to match sample for sample.
    EXPECT_EQ(low, RunOn(MakeVyr(-0.5f, 0.4f, 2), input));
    // Rules out that the two outputs agree only because both filters passed the noise through.
    EXPECT_NE(low, input);
    // The +-0.001 zone is off.
    EXPECT_EQ(RunOn(MakeFx(-0.0005f, 0.0005f, 0.5f, 0.5f), input), input);
    // Just outside the zone, one stage at a time with the other at 0, so each stage is shown to
    // switch on by itself.
    EXPECT_NE(RunOn(MakeFx(-0.002f, 0.0f), input), input);
    EXPECT_NE(RunOn(MakeFx(0.0f, 0.002f), input), input);
}

TEST(FxFilterTest, ValuesSurvivePrepareAndTheTailIsATenthOfASecond)
{
    auto filter = MakeFx(-0.3f, 0.6f, 0.2f, 0.7f);
    for (const float rate : {44100.0f, 96000.0f, 48000.0f})
    {
        // The same filter is prepared again at each rate, so a Prepare that wrote converted values
        // back into the parameters would be caught here.
        EffectHarness harness(filter, vyr::ChannelLayout::Stereo, rate);
        harness.Run({Noise(512, 1, 0.5f)});
        EXPECT_FLOAT_EQ(filter->GetParameter<float>(FxFilter::GetLowFreqId()), -0.3f);
        EXPECT_FLOAT_EQ(filter->GetParameter<float>(FxFilter::GetHighFreqId()), 0.6f);
        EXPECT_FLOAT_EQ(filter->GetParameter<float>(FxFilter::GetLowQId()), 0.2f);
        EXPECT_FLOAT_EQ(filter->GetParameter<float>(FxFilter::GetHighQId()), 0.7f);
        EXPECT_EQ(harness.LiveState<vyr::FxFilterState>().low.GetChannelCount(), 2);
        if (rate == 48000.0f)
        {
            EXPECT_EQ(filter->GetTailLength(harness.Context()), 4800);
        }
    }
    // A low resonant high-pass rings for longer than that: the tail covers it, so that sleeping does not cut
    // the ring off.
    auto ringing = MakeFx(0.0f, 0.3f, 0.0f, 0.3f);
    EffectHarness harness(ringing, vyr::ChannelLayout::Mono);
    // 9600 samples is twice the 4800 found above, so a fixed tenth of a second could not pass.
    EXPECT_GT(ringing->GetTailLength(harness.Context()), 9600);
    // The same cutoff and Q in mode 2 must give the same tail as the FX filter's high stage alone.
    auto vyrRinging = MakeVyr(0.3f, 0.3f, 2);
    EffectHarness vyrHarness(vyrRinging, vyr::ChannelLayout::Mono);
    EXPECT_EQ(vyrRinging->GetTailLength(vyrHarness.Context()), ringing->GetTailLength(harness.Context()));
}

TEST(FxFilterTest, EachVoiceFiltersThroughItsOwnStages)
{
    using vyr::test::effects::EffectRig;
    using vyr::test::effects::Placement;
    // Two voices together sound as each alone, summed: no voice hears another's filter memory.
    const auto play = [](std::vector<vyr::test::effects::TimedEvent> notes)
    {
        // Each call gets its own rig and filter, so nothing carries over between the three
        // renders. Both stages are on, and the two keys play different noise, so that a mix-up of
        // voices changes the sum.
        EffectRig rig(Placement::PerVoice);
        rig.Insert(MakeFx(-0.4f, 0.2f, 0.6f, 0.6f));
        rig.SetSignal(60, Noise(4800, 5, 0.5f));
        rig.SetSignal(67, Noise(4800, 6, 0.5f));
        return rig.Render(4800, 128, notes);
    };
    const auto both = play({vyr::test::effects::NoteOnAt(0, 60), vyr::test::effects::NoteOnAt(0, 67)});
    const auto first = play({vyr::test::effects::NoteOnAt(0, 60)});
    const auto second = play({vyr::test::effects::NoteOnAt(0, 67)});
    ASSERT_EQ(both.size(), first.size());
    // Near rather than equal, because adding the voices inside the rig and adding them here may
    // round differently.
    for (std::size_t c = 0; c < both.size(); ++c)
        for (std::size_t n = 0; n < both[c].size(); ++n)
            ASSERT_NEAR(both[c][n], first[c][n] + second[c][n], 1e-4f) << c << ", " << n;
}
} // namespace bipolar_filters_test
