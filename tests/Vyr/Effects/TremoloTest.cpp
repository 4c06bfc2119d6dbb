// The tremolo and the tempo-synchronised rate: the gain law, the LFO's increment, the sync round trips and
// tempo changes, undefined synced rates, and legacy attributes.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Tremolo.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using vyr::Tremolo;
using vyr::TremoloState;
using vyr::test::effects::EffectHarness;

std::shared_ptr<Tremolo> MakeTremolo()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Tremolo>();
}

// The switch goes through the id that ProcessingElement declares, not one of Tremolo's own.
// Turning it on or off converts the stored rate between Hz and beats, so the tests below depend on
// whether a rate is set before or after this call.
void SetSync(Tremolo& tremolo, bool on)
{
    tremolo.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), on);
}

float Rate(const Tremolo& tremolo)
{
    return tremolo.GetParameter<float>(Tremolo::GetFreqId());
}

TEST(TremoloTest, GainLawAndIncrement)
{
    // At 5 Hz and 48 kHz one cycle lasts 9,600 samples, so 9,601 samples hold a whole cycle.
    // Sample 2,400 is its first quarter and sample 7,200 its third. The increment is a cycle in
    // 32-bit phase units: 5 / 48,000 * 2^32 = 447,392.4, kept as a whole number.
    auto tremolo = MakeTremolo();
    EffectHarness harness(tremolo, vyr::ChannelLayout::Stereo);
    const auto out = harness.Run({std::vector<float>(9601, 1.0f)}, 512);
    EXPECT_FLOAT_EQ(out[0][0], 0.5f) << "depth 1 at phase 0";
    EXPECT_EQ(harness.LiveState<TremoloState>().lfo.increment, 447392u) << "5 Hz at 48 kHz";
    EXPECT_NEAR(out[0][2400], 0.0f, 1e-4f) << "a quarter cycle: 1 - depth";
    EXPECT_NEAR(out[0][7200], 1.0f, 1e-4f) << "three quarters: 1";
    EXPECT_EQ(out[0], out[1]) << "every channel the same curve";

    // Depth 0 has to make the gain exactly 1, hence the comparison of whole vectors without a
    // tolerance.
    tremolo->SetParameter(Tremolo::GetDepthId(), 0.0f);
    const std::vector<float> input = vyr::test::effects::Noise(128, 2);
    EXPECT_EQ(harness.RunMono(input), input) << "depth 0 is bit for bit";
}

TEST(TremoloTest, DepthHalfAtPhaseZero)
{
    auto tremolo = MakeTremolo();
    tremolo->SetParameter(Tremolo::GetDepthId(), 0.5f);
    EffectHarness harness(tremolo, vyr::ChannelLayout::Mono);
    // At phase 0 the curve sits halfway between 1 and 1 - depth: 1 - 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(harness.RunMono({1.0f})[0], 0.75f);
}

TEST(TremoloTest, SyncRoundTripAtOneHundredTwentyBeats)
{
    struct Case
    {
        float hertz;
        float beats;
        float back;
    };
    // Two beats pass per second, so the exact cycle is 2 / hertz beats, and the stored one is the
    // step at or below it. 2.1 Hz gives 0.952 beats, which becomes 0.75 and not the nearer 1;
    // going back gives 2 / 0.75 = 2.667 Hz. The round trip is therefore exact just for rates that
    // already fall on a step, such as 2 Hz.
    const Case cases[] = {
        {5.0f, 0.375f, 5.3333335f}, {2.0f, 1.0f, 2.0f}, {1.9f, 1.0f, 2.0f}, {2.1f, 0.75f, 2.6666667f}};
    for (const Case& c : cases)
    {
        auto tremolo = MakeTremolo();
        tremolo->SetParameter(Tremolo::GetFreqId(), c.hertz);
        SetSync(*tremolo, true);
        EXPECT_FLOAT_EQ(Rate(*tremolo), c.beats) << c.hertz;
        SetSync(*tremolo, false);
        EXPECT_FLOAT_EQ(Rate(*tremolo), c.back) << c.hertz;
    }
    auto shortest = MakeTremolo();
    // Sync is on before the rate is set, so 1/24 is taken as beats. Back in Hz it would be 2 /
    // (1/24) = 48.
    SetSync(*shortest, true);
    shortest->SetParameter(Tremolo::GetFreqId(), 1.0f / 24.0f);
    SetSync(*shortest, false);
    EXPECT_FLOAT_EQ(Rate(*shortest), 20.0f) << "48 Hz clamped to the range";
}

TEST(TremoloTest, SyncedRateFollowsTheTempo)
{
    auto tremolo = MakeTremolo();
    SetSync(*tremolo, true);
    tremolo->SetParameter(Tremolo::GetFreqId(), 1.0f);
    EffectHarness harness(tremolo, vyr::ChannelLayout::Mono);
    harness.RunMono({1.0f});
    EXPECT_FLOAT_EQ(harness.LiveState<TremoloState>().lfo.frequency, 2.0f);
    // The rate is worked out again from the context's tempo for the next block: 90 / 60 = 1.5
    // cycles of one beat per second. The parameter itself stays in beats.
    harness.Context().tempo = 90.0f;
    harness.RunMono({1.0f});
    EXPECT_FLOAT_EQ(harness.LiveState<TremoloState>().lfo.frequency, 1.5000001f);
    EXPECT_FLOAT_EQ(Rate(*tremolo), 1.0f) << "the stored cycle stays";
}

TEST(TremoloTest, ACycleOfZeroBeatsCountsAsStill)
{
    // A stored or modulated cycle of 0 beats would give an infinite rate and an undefined increment.
    auto tremolo = MakeTremolo();
    SetSync(*tremolo, true);
    EffectHarness harness(tremolo, vyr::ChannelLayout::Mono);
    // The qualified call runs Element's own setter and bypasses any override in Tremolo, which is
    // how a cycle of 0 gets into the store.
    tremolo->Element::SetParameter(Tremolo::GetFreqId(), 0.0f);
    const std::vector<float> out = harness.RunMono(std::vector<float>(64, 1.0f));
    // With no increment the phase stays at 0, so at the default depth of 1 each sample keeps the
    // gain of 0.5.
    EXPECT_EQ(harness.LiveState<TremoloState>().lfo.increment, 0u);
    for (float x : out)
        EXPECT_FLOAT_EQ(x, 0.5f);
    tremolo->Element::SetParameter(Tremolo::GetFreqId(), -2.0f);
    harness.RunMono(std::vector<float>(64, 1.0f));
    EXPECT_EQ(harness.LiveState<TremoloState>().lfo.increment, 0u);
}

TEST(TremoloTest, SettingTheSameSyncChangesNothing)
{
    auto tremolo = MakeTremolo();
    tremolo->SetParameter(Tremolo::GetFreqId(), 3.0f);
    // Sync is already off here. Converting anyway would read the 3 as beats and leave 2 / 3 Hz.
    SetSync(*tremolo, false);
    EXPECT_FLOAT_EQ(Rate(*tremolo), 3.0f);
}

TEST(TremoloTest, LegacySpeedOnly)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    // The rate comes under its older attribute name, while the depth uses the current one; a
    // legacy load has to accept both in one node.
    document.Parse("<Tremolo TremoloSpeed=\"2.5\" Depth=\"0.4\"/>");
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String("Tremolo"));
    made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Tremolo::GetFreqId()), 2.5f);
    EXPECT_FLOAT_EQ(made->GetParameter<float>(Tremolo::GetDepthId()), 0.4f);
}
} // namespace
