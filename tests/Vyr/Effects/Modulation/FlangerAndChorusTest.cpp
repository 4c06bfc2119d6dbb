// The feedback flanger and the older two-tap chorus: line lengths, delays at the sweep's ends, identity at
// Mix 0, the tail rule, legacy attribute names, tempo sync, the LFO running on while asleep, and legacy
// values beyond the ranges (a delay past the line, feedback above 1) that stay finite.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Modulation/Chorus.h"
#include "Vyr/Effects/Modulation/Flanger.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vyr::Chorus;
using vyr::ChorusState;
using vyr::Flanger;
using vyr::FlangerState;
using vyr::test::effects::EffectHarness;

// The parsed document is gone once this returns, so what the tests read afterwards is what
// LoadState has stored in the element.
std::shared_ptr<vyr::Element> LoadModulationLegacy(const char* type, const std::string& xml)
{
    vyr::RegisterEffectElementTypes();
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    std::shared_ptr<vyr::Element> made = vyr::ElementFactory::Instance().Create(vyr::String(type));
    made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    return made;
}

// Needs n of at least 1, as the first sample is written without a check.
std::vector<float> ModulationImpulse(std::size_t n)
{
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Gives the first index of the largest magnitude, since the strict comparison keeps the earlier of
// two equal peaks. Callers start at 1 to step over the dry impulse at 0. A start at or past the
// end comes back as it is, without a read.
std::size_t ModulationPeakAfter(const std::vector<float>& x, std::size_t from)
{
    std::size_t at = from;
    for (std::size_t n = from; n < x.size(); ++n)
        if (std::abs(x[n]) > std::abs(x[at]))
            at = n;
    return at;
}

void SyncModulation(vyr::Element& e)
{
    e.SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
}

TEST(FlangerTest, LineLengthsAndTheDelayAtTheSweepsEnds)
{
    // The line is 44 ms long, rounded up to whole samples: 1940.4 gives 1941 at 44.1 kHz, and 2112
    // comes out even at 48 kHz.
    EXPECT_EQ(Flanger::LineLength(44100.0f), 1941u);
    EXPECT_EQ(Flanger::LineLength(48000.0f), 2112u);
    vyr::RegisterEffectElementTypes();
    // Phase 0 is the triangle's middle, a quarter its top, three quarters its bottom: 4.8, 5.6 and 4 ms.
    const std::uint32_t phases[] = {0u, 0x40000000u, 0xC0000000u};
    // The three delays in samples at 48 kHz: 230.4, 268.8 and 192. The tolerance of one sample
    // below leaves room for the fractional part and for the sweep moving while the impulse is in
    // the line.
    const std::size_t delays[] = {230, 269, 192};
    for (std::size_t i = 0; i < 3; ++i)
    {
        auto flanger = std::make_shared<Flanger>();
        EffectHarness harness(flanger);
        // Set on the live state once the harness has prepared it, so that the run starts at the
        // chosen point of the sweep.
        harness.LiveState<FlangerState>().lfo.phase = phases[i];
        const auto out = harness.Run({ModulationImpulse(600)});
        EXPECT_NEAR(static_cast<double>(ModulationPeakAfter(out[0], 1)), static_cast<double>(delays[i]), 1.0)
            << i;
        EXPECT_EQ(out[0], out[1]) << "every channel the same sweep";
    }
}

TEST(FlangerTest, MixAndFeedbackZeroPassTheInputExactly)
{
    vyr::RegisterEffectElementTypes();
    auto flanger = std::make_shared<Flanger>();
    flanger->SetParameter(Flanger::GetMixId(), 0.0f);
    EffectHarness harness(flanger);
    const std::vector<float> noise = vyr::test::effects::Noise(3000, 8);
    // Compared without a tolerance: the dry path must hand every sample through bit for bit, not
    // merely close to it.
    EXPECT_EQ(harness.Run({noise})[0], noise);
}

TEST(FlangerTest, TheTailRule)
{
    vyr::RegisterEffectElementTypes();
    struct Case
    {
        float feedback;
        float delayTime;
        std::int32_t tail;
    };
    // Without feedback the line's longest delay (5.6 ms at the defaults, and two samples) still sounds.
    const Case cases[] = {{0.5f, 0.2f, 131847}, {1.0f, 0.2f, -1}, {0.0f, 0.2f, 249}, {3.0f, 0.2f, -1}};
    for (const Case& c : cases)
    {
        auto flanger = std::make_shared<Flanger>();
        // The qualified name calls Element's own SetParameter, past any that the flanger declares
        // under that name.
        flanger->Element::SetParameter(Flanger::GetFeedbackId(), c.feedback);
        flanger->SetParameter(Flanger::GetDelayTimeId(), c.delayTime);
        EffectHarness harness(flanger, vyr::ChannelLayout::Stereo, 44100.0f);
        EXPECT_EQ(flanger->GetTailLength(harness.Context()), c.tail) << c.feedback;
    }
}

TEST(FlangerTest, LegacyNamesAndValuesBeyondTheRanges)
{
    auto loaded = LoadModulationLegacy(
        "Flanger", "<Flanger WetMix=\"100\" FlangerFeedback=\"0.7\" FlangerSpeed=\"2\"/>");
    // The legacy wet mix is a percentage, so 100 becomes 1, while feedback and speed are taken
    // over unscaled. An element without the attribute ends up with a Mix of 1.
    EXPECT_EQ(loaded->GetParameter<float>(Flanger::GetMixId()), 1.0f);
    EXPECT_EQ(loaded->GetParameter<float>(Flanger::GetFeedbackId()), 0.7f);
    EXPECT_EQ(loaded->GetParameter<float>(Flanger::GetSpeedId()), 2.0f);
    EXPECT_EQ(LoadModulationLegacy("Flanger", "<Flanger/>")->GetParameter<float>(Flanger::GetMixId()), 1.0f);

    // A time of 3 asks for 60 ms of a 44 ms line, a feedback of 2 for a loop that grows: both held.
    auto wild = LoadModulationLegacy(
        "Flanger", "<Flanger FlangerDelayTime=\"3\" FlangerFeedback=\"2\" FlangerDepth=\"4\"/>");
    EffectHarness harness(wild);
    // One second of noise goes round the loop at least 22 times, as the line holds 2112 samples. A
    // feedback of 2 left as it is would grow about four million times over, far past the limit of
    // 100.
    const auto out = harness.Run({vyr::test::effects::Noise(48000, 3, 0.5f)}, 256);
    float peak = 0.0f;
    for (float x : out[0])
    {
        // Must come before the maximum: std::max(peak, x) keeps peak when x is a NaN, so the peak
        // alone would hide one.
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::abs(x));
    }
    EXPECT_LT(peak, 100.0f) << "feedback held at 1 circulates without growing without bound";
}

TEST(FlangerTest, SyncSnapsAndTheLfoRunsOnWhileAsleep)
{
    vyr::RegisterEffectElementTypes();
    auto flanger = std::make_shared<Flanger>();
    SyncModulation(*flanger);
    // With sync on, Speed counts beats. At 120 beats per minute there are 2 beats a second, so 2 /
    // 0.8 = 2.5 beats, which snaps to 2, and the LFO then runs at 2 / 2 = 1 Hz.
    EXPECT_EQ(flanger->GetParameter<float>(Flanger::GetSpeedId()), 2.0f)
        << "0.8 Hz at 120 is 2.5 beats, snapped";
    EffectHarness harness(flanger);
    harness.Run({std::vector<float>(64, 0.1f)});
    EXPECT_FLOAT_EQ(harness.LiveState<FlangerState>().lfo.frequency, 1.0f);
    // Read after the first run, when the LFO has taken on the synced 1 Hz; an earlier reading
    // would belong to the old rate.
    const std::uint32_t increment = harness.LiveState<FlangerState>().lfo.increment;
    const std::uint32_t before = harness.LiveState<FlangerState>().lfo.phase;
    harness.RunSilence(4800);
    EXPECT_TRUE(flanger->IsAsleep());
    // One increment for each of the 4800 frames, however many of them the effect slept through.
    // The unsigned subtraction stays right even if the phase wraps in between.
    EXPECT_EQ(harness.LiveState<FlangerState>().lfo.phase - before, 4800u * increment);
}

TEST(ChorusTest, LineLengthsAndStartPhases)
{
    // The line is 68 ms long, 2998.8 samples at 44.1 kHz and 3264 at 48 kHz; the expected lengths
    // are the next whole number above each.
    EXPECT_EQ(Chorus::LineLength(44100.0f), 2999u);
    EXPECT_EQ(Chorus::LineLength(48000.0f), 3265u);
    vyr::RegisterEffectElementTypes();
    auto stereo = std::make_shared<Chorus>();
    EffectHarness two(stereo);
    const ChorusState& s = two.LiveState<ChorusState>();
    // The first index is the channel, the second the tap. In stereo the two taps of a channel
    // start half a cycle apart and the second channel a quarter cycle after the first, so the four
    // LFOs are spread evenly over the cycle.
    EXPECT_EQ(s.lfos[0][0].phase, 0u);
    EXPECT_EQ(s.lfos[0][1].phase, 0x80000000u);
    EXPECT_EQ(s.lfos[1][0].phase, 0x40000000u);
    EXPECT_EQ(s.lfos[1][1].phase, 0xC0000000u);
    auto mono = std::make_shared<Chorus>();
    EffectHarness one(mono, vyr::ChannelLayout::Mono);
    EXPECT_EQ(one.LiveState<ChorusState>().lfos[0][0].phase, 0u);
    EXPECT_EQ(one.LiveState<ChorusState>().lfos[0][1].phase, 0u) << "a full cycle wraps to 0";
}

TEST(ChorusTest, DepthZeroHoldsBothTapsAndMixZeroIsTheInput)
{
    vyr::RegisterEffectElementTypes();
    auto chorus = std::make_shared<Chorus>();
    chorus->SetParameter(Chorus::GetDepthId(), 0.0f);
    // A time of 0.1 stands for 5 ms, or 240 samples at 48 kHz, and tap B at 9 ms lands on 432.
    // Without depth both taps rest on whole samples, so each shows as one clean value of Mix size,
    // with the dry impulse at full level and nothing between them.
    chorus->SetParameter(Chorus::GetDelayTimeId(), 0.1f);
    chorus->SetParameter(Chorus::GetMixId(), 0.5f);
    EffectHarness harness(chorus);
    const auto out = harness.Run({ModulationImpulse(600)});
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_NEAR(out[0][240], 0.5f, 1e-6f) << "tap A at 5 ms";
    EXPECT_NEAR(out[0][432], 0.5f, 1e-6f) << "tap B 4 ms later";
    EXPECT_NEAR(out[0][300], 0.0f, 1e-7f);

    auto dry = std::make_shared<Chorus>();
    dry->SetParameter(Chorus::GetMixId(), 0.0f);
    EffectHarness passing(dry);
    const std::vector<float> noise = vyr::test::effects::Noise(3000, 8);
    EXPECT_EQ(passing.Run({noise})[0], noise);
    // The tail is 100 ms and does not shrink to nothing at Mix 0.
    EXPECT_EQ(dry->GetTailLength(passing.Context()), 4800);
}

TEST(ChorusTest, LegacyNamesSyncAndValuesBeyondTheRanges)
{
    EXPECT_EQ(
        LoadModulationLegacy("Chorus", "<Chorus WetMix=\"50\"/>")->GetParameter<float>(Chorus::GetMixId()),
        0.5f);
    EXPECT_EQ(LoadModulationLegacy("Chorus", "<Chorus/>")->GetParameter<float>(Chorus::GetMixId()), 1.0f);
    auto loaded = LoadModulationLegacy(
        "Chorus", "<Chorus ChorusSpeed=\"3\" ChorusDepth=\"0.2\" ChorusDelayTime=\"3\"/>");
    EXPECT_EQ(loaded->GetParameter<float>(Chorus::GetSpeedId()), 3.0f);
    EXPECT_EQ(loaded->GetParameter<float>(Chorus::GetDepthId()), 0.2f);
    EffectHarness harness(loaded);
    // A time of 3 asks for 150 ms, or 7200 samples, of a line of 3265. The 6000 frames are more
    // than the line holds, so its write position goes all the way round during the run.
    const auto out = harness.Run({vyr::test::effects::Noise(6000, 4, 0.5f)}, 512);
    for (float x : out[0])
        ASSERT_TRUE(std::isfinite(x)) << "a 150 ms tap of a 68 ms line stays inside it";

    auto synced = std::make_shared<Chorus>();
    SyncModulation(*synced);
    EXPECT_EQ(synced->GetParameter<float>(Chorus::GetSpeedId()), 2.0f);
    EffectHarness sync(synced);
    sync.Run({std::vector<float>(64, 0.1f)});
    // Read from the last of the four LFOs, so the synced rate must have reached beyond the first
    // channel and tap.
    EXPECT_FLOAT_EQ(sync.LiveState<ChorusState>().lfos[1][1].frequency, 1.0f);
    const std::uint32_t before = sync.LiveState<ChorusState>().lfos[0][0].phase;
    sync.RunSilence(9600);
    EXPECT_TRUE(synced->IsAsleep());
    EXPECT_EQ(sync.LiveState<ChorusState>().lfos[0][0].phase - before,
              9600u * sync.LiveState<ChorusState>().lfos[0][0].increment);
}
TEST(ChorusTest, TheTapsSweepFromTheirBaseUpByTheDepth)
{
    vyr::RegisterEffectElementTypes();
    // Defaults: tap A from 0.5 ms up to 4.3 ms, tap B 4 ms later; a quarter cycle is the triangle's top and
    // three quarters its bottom.
    const std::uint32_t phases[] = {0x40000000u, 0xC0000000u};
    // The delays in samples at 48 kHz: 4.3 and 0.5 ms for tap A, 8.3 and 4.5 ms for tap B.
    const double tapA[] = {206.4, 24.0};
    const double tapB[] = {398.4, 216.0};
    for (std::size_t i = 0; i < 2; ++i)
    {
        auto chorus = std::make_shared<Chorus>();
        EffectHarness harness(chorus, vyr::ChannelLayout::Mono);
        auto& lfos = harness.LiveState<ChorusState>().lfos[0];
        // Both taps are put at the same point of the sweep, so that they reach its top or bottom
        // together and stay 4 ms, or 192 samples, apart.
        lfos[0].phase = lfos[1].phase = phases[i];
        const std::vector<float> out = harness.RunMono(ModulationImpulse(600));
        const std::size_t a = ModulationPeakAfter(out, 1);
        std::vector<float> rest = out;
        // Blanks the found peak and three samples on each side, as a fractional delay spreads the
        // impulse over neighbours that could otherwise pass for the second tap. The nearest tap is
        // at about 24, so a - 3 does not drop below zero.
        for (std::size_t n = a - 3; n <= a + 3; ++n)
            rest[n] = 0.0f;
        const std::size_t b = ModulationPeakAfter(rest, 1);
        // Either tap can come out as the larger peak, so the two positions are sorted before they
        // are compared.
        EXPECT_NEAR(static_cast<double>(std::min(a, b)), tapA[i], 4.0) << i;
        EXPECT_NEAR(static_cast<double>(std::max(a, b)), tapB[i], 4.0) << i;
    }
}
} // namespace
