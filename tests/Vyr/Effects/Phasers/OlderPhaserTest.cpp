// The older phaser and cross phaser: the sweep's ends and coefficients, the increment, the 10 Hz cap,
// reversed and equal frequencies, Depth 0, sync, legacy names, and the feedback and frequencies held where
// used.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/Phasers/CrossPhaser.h"
#include "Vyr/Effects/Phasers/Phaser.h"
#include "Vyr/Effects/Utility/EffectDocuments.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using vyr::CrossPhaser;
using vyr::CrossPhaserState;
using vyr::Phaser;
using vyr::PhaserState;
using vyr::test::effects::EffectHarness;

/** The two, with their ids and the prefix of their older names. */
struct OlderPhaser
{
    const char* type;
    // A function pointer and not a reference, so that the ids are fetched when a test asks for
    // them and not while this table is being initialised.
    const vyr::OlderPhaserIds& (*ids)();
    // The feedback's attribute name in older documents, which differs from the pattern of type
    // name plus parameter name by its capital B.
    const char* legacyFeedback;
};
const OlderPhaser kOlderPhasers[] = {
    {"Phaser", &Phaser::GetIds, "PhaserFeedBack"},
    {"CrossPhaser", &CrossPhaser::GetIds, "CrossPhaserFeedBack"},
};

// Largest magnitude in [from, to). An end beyond the data is cut to its size, and an empty range
// gives 0.
float Peak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t n = from; n < to && n < x.size(); ++n)
        peak = std::max(peak, std::abs(x[n]));
    return peak;
}

TEST(OlderPhaserTest, SweepEndsAndCoefficientsAtTheDefaults)
{
    vyr::RegisterEffectElementTypes();
    // The sweep works on frequency as a fraction of half the sample rate, so 400 Hz at 44.1 kHz is
    // 400 / 22050. A section's coefficient is then (1 - w) / (1 + w), which falls as the frequency
    // w rises.
    const float lo = 400.0f / 22050.0f;
    const float hi = 800.0f / 22050.0f;
    EXPECT_FLOAT_EQ(lo, 0.01814059f);
    EXPECT_FLOAT_EQ(hi, 0.03628118f);
    EXPECT_FLOAT_EQ((1.0f - lo) / (lo + 1.0f), 0.96436524f);
    EXPECT_FLOAT_EQ((1.0f - hi) / (hi + 1.0f), 0.92997807f);
    // The sine's bottom and top give the ends; the first sample of a voice the middle.
    vyr::dsp::LFOHelper lfo;
    float w[1];
    // The phase is a 32-bit number whose full range is one cycle. 0xC0000000 is three quarters,
    // where the sine is -1 and gives lo; 0x40000000 is one quarter, where it is +1 and gives hi; 0
    // gives the midpoint.
    for (const auto& [phase, expected] :
         {std::pair{0xC0000000u, lo}, std::pair{0x40000000u, hi}, std::pair{0u, (lo + hi) * 0.5f}})
    {
        lfo.phase = phase;
        vyr::SixStageSweep(lfo, lo, hi, w, 1);
        EXPECT_NEAR(w[0], expected, 1e-7f) << phase;
    }
    // Reversed frequencies mirror the sweep.
    lfo.phase = 0xC0000000u;
    vyr::SixStageSweep(lfo, hi, lo, w, 1);
    EXPECT_NEAR(w[0], hi, 1e-7f);

    auto phaser = std::make_shared<Phaser>();
    EffectHarness harness(phaser, vyr::ChannelLayout::Stereo, 44100.0f);
    harness.Run({{0.0f}});
    // The increment is the rate's share of a 32-bit cycle per sample: 0.8 * 2^32 / 44100 =
    // 77913.2, cut to 77913.
    EXPECT_EQ(harness.LiveState<PhaserState>().lfo.increment, 77913u) << "0.8 Hz at 44.1 kHz";
    // The only sample run so far was at phase 0, so the coefficient belongs to the middle of the
    // sweep: w is about 0.0272 and a about 0.947.
    EXPECT_FLOAT_EQ(harness.LiveState<PhaserState>().chains[0].sections[0].a,
                    (1.0f - (lo + hi) * 0.5f) / ((lo + hi) * 0.5f + 1.0f));
}

TEST(OlderPhaserTest, CrossPhaserChannelsStartHalfACycleApart)
{
    vyr::RegisterEffectElementTypes();
    auto cross = std::make_shared<CrossPhaser>();
    EffectHarness harness(cross, vyr::ChannelLayout::Stereo, 44100.0f);
    EXPECT_EQ(harness.LiveState<CrossPhaserState>().channels[0].lfo.phase, 0u);
    // 0x80000000 is half of the 32-bit cycle. The phases are read before any audio is run, so they
    // must be set when the effect is prepared.
    EXPECT_EQ(harness.LiveState<CrossPhaserState>().channels[1].lfo.phase, 0x80000000u);
    EXPECT_EQ(cross->GetTailLength(harness.Context()) >= 4410, true);
    auto mono = std::make_shared<CrossPhaser>();
    EffectHarness single(mono, vyr::ChannelLayout::Mono, 44100.0f);
    EXPECT_EQ(single.LiveState<CrossPhaserState>().channels[0].lfo.phase, 0u);
}

TEST(OlderPhaserTest, DepthZeroEqualFrequenciesAndTheRateCap)
{
    for (const OlderPhaser& p : kOlderPhasers)
    {
        SCOPED_TRACE(p.type);
        auto phaser = vyr::test::effects::MakeByType(p.type);
        phaser->SetParameter(p.ids().depth, 0.0f);
        EffectHarness harness(phaser);
        const std::vector<float> noise = vyr::test::effects::Noise(777, 8);
        // The comparison is exact, so at Depth 0 the filtered signal may not leave even a rounding
        // error in the output.
        EXPECT_EQ(harness.Run({noise})[0], noise) << "Depth 0 is the input";

        // Equal frequencies: one coefficient for every sample.
        auto fixed = vyr::test::effects::MakeByType(p.type);
        fixed->SetParameter(p.ids().minFreq, 1000.0f);
        fixed->SetParameter(p.ids().maxFreq, 1000.0f);
        fixed->SetParameter(p.ids().feedback, 0.0f);
        fixed->SetParameter(p.ids().depth, 1.0f);
        EffectHarness still(fixed);
        std::vector<float> impulse(600, 0.0f);
        impulse[0] = 1.0f;
        const std::vector<float> first = still.Run({impulse})[0];
        // The second impulse meets the oscillator at another phase, yet with both ends at 1000 Hz
        // the sweep has no width and the response must repeat. Feedback is 0 so that the first
        // response has died away within its 600 samples and does not leak into the second.
        const std::vector<float> later = still.Run({impulse})[0];
        for (std::size_t n = 0; n < first.size(); ++n)
            EXPECT_NEAR(first[n], later[n], 1e-6f) << n;

        // Synced to 1/24 beat at 240 beats per minute: 96 Hz, run at 10.
        auto fast = vyr::test::effects::MakeByType(p.type);
        // Sync goes on before the speed is set because switching it converts the speed already
        // stored. In this order 1/24 is taken as a length in beats.
        fast->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        fast->SetParameter(p.ids().speed, 1.0f / 24.0f);
        EffectHarness capped(fast);
        capped.Context().tempo = 240.0f;
        capped.Run({{0.0f}});
        // The two effects keep their oscillators in different state types, so the cast has to
        // follow the type name. For the cross phaser the second channel is read.
        const float rate = std::string(p.type) == "Phaser"
                               ? capped.LiveState<PhaserState>().lfo.frequency
                               : capped.LiveState<CrossPhaserState>().channels[1].lfo.frequency;
        EXPECT_FLOAT_EQ(rate, 10.0f);
    }
}

TEST(OlderPhaserTest, SyncSnapsAndConvertsBack)
{
    for (const OlderPhaser& p : kOlderPhasers)
    {
        auto phaser = vyr::test::effects::MakeByType(p.type);
        phaser->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        // With sync on, the speed becomes beats per cycle. The default 0.8 Hz is a cycle of 1.25
        // s, or 2.5 beats at 120 beats per minute, and the nearest note length taken is 2 beats.
        EXPECT_FLOAT_EQ(phaser->GetParameter<float>(p.ids().speed), 2.0f)
            << p.type << ": 2.5 beats snap to 1/2";
        phaser->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
        // Two beats at the same tempo last one second, so the way back gives 1 Hz: the snap is
        // kept and the earlier 0.8 Hz does not return.
        EXPECT_FLOAT_EQ(phaser->GetParameter<float>(p.ids().speed), 1.0f) << p.type;
    }
}

TEST(OlderPhaserTest, LegacyNames)
{
    for (const OlderPhaser& p : kOlderPhasers)
    {
        // An older feedback name is mixed with the current name MaxFreq in one document: both must
        // be read, and the absent depth must keep its default of 0.8.
        const std::string xml =
            std::string("<") + p.type + " " + p.legacyFeedback + "=\"0.5\" MaxFreq=\"900\"/>";
        auto loaded = vyr::test::effects::LoadFromXml(p.type, xml, vyr::DocumentFormat::legacy);
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(p.ids().feedback), 0.5f) << p.type;
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(p.ids().maxFreq), 900.0f)
            << p.type << ": the base loading's";
        EXPECT_FLOAT_EQ(loaded->GetParameter<float>(p.ids().depth), 0.8f) << p.type;
        const std::string prefix = std::string(p.type);
        // The remaining older names are the type name followed by the parameter's, such as
        // PhaserSpeed or CrossPhaserSpeed.
        auto all = vyr::test::effects::LoadFromXml(p.type,
                                                   "<" + prefix + " " + prefix + "Speed=\"2\" " + prefix +
                                                       "MinFreq=\"300\" " + prefix + "MaxFreq=\"1200\" " +
                                                       prefix + "Depth=\"0.25\"/>",
                                                   vyr::DocumentFormat::legacy);
        EXPECT_FLOAT_EQ(all->GetParameter<float>(p.ids().speed), 2.0f);
        EXPECT_FLOAT_EQ(all->GetParameter<float>(p.ids().minFreq), 300.0f);
        EXPECT_FLOAT_EQ(all->GetParameter<float>(p.ids().maxFreq), 1200.0f);
        EXPECT_FLOAT_EQ(all->GetParameter<float>(p.ids().depth), 0.25f);
    }
}

TEST(OlderPhaserTest, FeedbackOfOneOrMoreStillDecays)
{
    // A loop round a unit-gain chain never decays at feedback 1 and grows above it: the feedback is held
    // below 1 where used. Full-scale noise through the default sweep, then silence.
    for (const OlderPhaser& p : kOlderPhasers)
        for (const float feedback : {1.0f, 1.05f})
        {
            SCOPED_TRACE(std::string(p.type) + " " + std::to_string(feedback));
            auto phaser = vyr::test::effects::MakeByType(p.type);
            phaser->Element::SetParameter(p.ids().feedback, feedback);
            EffectHarness harness(phaser);
            const auto loud = harness.Run({vyr::test::effects::Noise(48000 * 4, 21)}, 512)[0];
            // The first second is compared with the last of the four. A loop that grows would
            // raise the late peak well above the early one, while the fixed bound of 200 also
            // catches one that had already run away in the first second.
            const float early = Peak(loud, 0, 48000);
            const float late = Peak(loud, 48000 * 3, loud.size());
            EXPECT_LT(late, 200.0f);
            EXPECT_LT(late, 2.0f * early) << "not rising";
            // Feedback held just under 1 decays slowly, so twenty seconds of silence are allowed.
            // Only the last 4800 samples, a tenth of a second, have to be below 0.001, which is
            // -60 dB.
            const auto quiet = harness.Run({std::vector<float>(48000 * 20, 0.0f)}, 512)[0];
            EXPECT_LT(Peak(quiet, quiet.size() - 4800, quiet.size()), 1e-3f) << "it rings out";
        }
}

TEST(OlderPhaserTest, FrequenciesAtMinusHalfTheRateStayFinite)
{
    for (const OlderPhaser& p : kOlderPhasers)
    {
        auto phaser = vyr::test::effects::MakeByType(p.type);
        // At 48 kHz this frequency is w = -24000 / 24000 = -1, which makes the divisor 1 + w of
        // the coefficient zero. Unless the frequency is held where it is used, infinities or NaNs
        // would enter the sections and stay there through their memory.
        phaser->Element::SetParameter(p.ids().minFreq, -24000.0f);
        phaser->Element::SetParameter(p.ids().maxFreq, -24000.0f);
        EffectHarness harness(phaser);
        const auto out = harness.Run({vyr::test::effects::Noise(4096, 2)});
        // The assertion ends the test at the first bad sample instead of reporting thousands.
        for (const float x : out[0])
            ASSERT_TRUE(std::isfinite(x)) << p.type;
    }
}

TEST(OlderPhaserTest, TailEndsFromFeedbackNinetyPercent)
{
    for (const OlderPhaser& p : kOlderPhasers)
    {
        auto phaser = vyr::test::effects::MakeByType(p.type);
        EffectHarness harness(phaser, vyr::ChannelLayout::Stereo, 44100.0f);
        auto& effect = static_cast<vyr::ProcessingElement&>(*phaser);
        phaser->SetParameter(p.ids().feedback, 0.9f);
        // From 0.9 upwards, that value included, the tail is given as -1 and not as a number of
        // samples. Just below, at 0.89, it is a real length again.
        EXPECT_EQ(effect.GetTailLength(harness.Context()), -1) << p.type;
        phaser->SetParameter(p.ids().feedback, 0.89f);
        EXPECT_GE(effect.GetTailLength(harness.Context()), 4410) << p.type;
        phaser->SetParameter(p.ids().feedback, 0.0f);
        // Without feedback the tail is at its shortest, 4410 samples or a tenth of a second at
        // 44.1 kHz; the check at 0.89 uses the same figure as its lower bound.
        EXPECT_EQ(effect.GetTailLength(harness.Context()), 4410) << p.type;
    }
}
} // namespace
