// The analog tape delay: its line, target, wow and glide figures, sync both ways and its floor, tails, the
// width on one channel, the alternating "Analog" echoes, older documents (and their unbounded values), the
// generic ids, a tempo change, and voices' lines.
#include "Vyr/Effects/Delays/Zedo.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace zedo_test
{
using vyr::BuzzDsp;
using vyr::BuzzState;
using vyr::Zedo;
using vyr::test::effects::EffectHarness;

// Returns an element with untouched defaults, on which the figures below rest, such as its 200 ms
// delay.
std::shared_ptr<Zedo> MakeZedo()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Zedo>();
}

// Refers into the harness's live state, so it is valid only as long as the harness, and reads
// after a run show that run's result.
const BuzzDsp& Kernel(EffectHarness& harness)
{
    return harness.LiveState<BuzzState>().kernel;
}

TEST(ZedoTest, LengthsWowAndGlideAt44k)
{
    EffectHarness harness(MakeZedo(), vyr::ChannelLayout::Stereo, 44100.0f);
    const BuzzDsp& kernel = Kernel(harness);
    // Four seconds plus one sample: 4 x 44100 + 1. The target carries the same extra sample, 0.2 x
    // 44100 + 1 = 8821, and the current delay already equals it, so nothing glides after
    // preparation.
    EXPECT_EQ(BuzzDsp::LineLength(44100.0f), 176401u);
    EXPECT_FLOAT_EQ(kernel.TargetSamples(), 8821.0f);
    EXPECT_FLOAT_EQ(kernel.GetCurrentDelay(1), 8821.0f);
    EXPECT_NEAR(kernel.GetWowDepthSamples(), 4.41f, 1e-4f);
    EXPECT_NEAR(kernel.GetWowIncrement(), 0.00028495, 1e-8);
    EXPECT_NEAR(kernel.GetGlideCoefficient(), 0.99975091f, 1e-7f);
}

TEST(ZedoTest, SyncBothWaysTheFloorAndATempoChange)
{
    auto zedo = MakeZedo();
    EffectHarness harness(zedo, vyr::ChannelLayout::Stereo, 44100.0f);
    zedo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Synced values are thousandths of a beat, so 0.375 beats reads as 375. Back at 120 that is
    // 0.375 x 0.5 s = 187.5 ms, not the 200 ms it started from.
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetDelayId()), 375.0f) << "0.4001 beats snap to 1/16 dot";
    zedo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(zedo->GetParameter<float>(Zedo::GetDelayId()), 187.5f, 1e-3f);

    // One beat while synced: 0.5 s at 120, about 0.667 s at 90, reached by a glide; the value stays 1000.
    zedo->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    zedo->SetParameter(Zedo::GetDelayId(), 1000.0f);
    harness.Context().tempo = 120.0f;
    harness.Run({std::vector<float>(64, 0.0f)}, 32);
    EXPECT_FLOAT_EQ(Kernel(harness).TargetSamples(), 0.5f * 44100.0f + 1.0f);
    harness.Context().tempo = 90.0f;
    harness.Run({std::vector<float>(64, 0.0f)}, 32);
    // A beat at 90 is 29400 samples, plus the extra one. The current delay must still lie below
    // that after 64 samples, which shows a glide and not a jump.
    EXPECT_NEAR(Kernel(harness).TargetSamples(), 44100.0f * 60.0f / 90.0f + 1.0f, 0.05f);
    EXPECT_LT(Kernel(harness).GetCurrentDelay(0), Kernel(harness).TargetSamples());
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetDelayId()), 1000.0f);
    // 1/64 at 120 would be 31.25 ms: it plays at the 40 ms floor.
    zedo->SetParameter(Zedo::GetDelayId(), 62.5f);
    harness.Context().tempo = 120.0f;
    harness.Run({std::vector<float>(64, 0.0f)}, 32);
    EXPECT_FLOAT_EQ(Kernel(harness).ClampedSeconds(), 0.04f);
}

TEST(ZedoTest, Tails)
{
    struct Case
    {
        float feedback;
        float trash;
        std::int32_t tail;
    };
    // Without feedback the tail is the bare delay, 8820 samples. A result of -1 means endless, and
    // feedback need not reach 1 for that: 0.8 with a trash of 0.25 is enough.
    for (const Case c :
         {Case{0.2f, 0.25f, 114450}, Case{0.0f, 0.25f, 8820}, Case{1.0f, 0.0f, -1}, Case{0.8f, 0.25f, -1}})
    {
        auto zedo = MakeZedo();
        zedo->SetParameter(Zedo::GetFeedbackId(), c.feedback);
        zedo->SetParameter(Zedo::GetTrashId(), c.trash);
        EffectHarness harness(zedo, vyr::ChannelLayout::Stereo, 44100.0f);
        EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), c.tail) << c.feedback << " " << c.trash;
    }
}

/** Dry 0, wet 1, one impulse: the echoes alone. */
std::vector<std::vector<float>> Echoes(std::int32_t mode, float spread, vyr::ChannelLayout layout,
                                       std::size_t frames)
{
    auto zedo = MakeZedo();
    zedo->SetParameter(Zedo::GetDryId(), 0.0f);
    zedo->SetParameter(Zedo::GetWetId(), 1.0f);
    zedo->SetParameter(Zedo::GetFeedbackId(), 0.7f);
    // 50 ms is 2205 samples at 44.1 kHz, and the line's extra sample makes each pass 2206 long.
    // The feedback of 0.7 keeps several echoes strong enough to measure.
    zedo->SetParameter(Zedo::GetDelayId(), 50.0f);
    zedo->SetParameter(Zedo::GetDistortionModeId(), mode);
    zedo->SetParameter(Zedo::GetSpreadId(), spread);
    EffectHarness harness(zedo, layout, 44100.0f);
    std::vector<float> input(frames, 0.0f);
    input[0] = 0.8f;
    return harness.Run({input}, 32);
}

TEST(ZedoTest, AnalogEchoesAlternateAndSpreadNeedsTwoChannels)
{
    // Echo k sits about k x 2206 samples after the impulse.
    const auto out = Echoes(2, 1.0f, vyr::ChannelLayout::Mono, 4 * 2206 + 600);
    for (int k = 1; k <= 4; ++k)
    {
        // The filter smears each echo, so its polarity is read from the sum over 550 samples
        // around it, not from one peak. Every pass inverts the signal: echo 1 sums below zero,
        // echo 2 above. The 600 extra frames make room for the fourth window.
        double sum = 0.0;
        for (std::size_t i = static_cast<std::size_t>(k) * 2206 - 50;
             i < static_cast<std::size_t>(k) * 2206 + 500; ++i)
            sum += out[0][i];
        EXPECT_EQ(sum < 0.0, k % 2 == 1) << "echo " << k << " sums to " << sum;
    }
    // With a single channel the spread must change nothing, so the outputs for 0 and 2 are
    // compared for exact equality.
    EXPECT_EQ(Echoes(0, 0.0f, vyr::ChannelLayout::Mono, 5000),
              Echoes(0, 2.0f, vyr::ChannelLayout::Mono, 5000));
    const auto narrow = Echoes(0, 0.0f, vyr::ChannelLayout::Stereo, 5000);
    const auto wide = Echoes(0, 2.0f, vyr::ChannelLayout::Stereo, 5000);
    EXPECT_EQ(narrow[0], narrow[1]) << "spread 0: mono echoes";
    EXPECT_EQ(wide[0], wide[1]) << "the same input on both channels has no side to widen";
}

TEST(ZedoTest, AnEchoComesOneTargetLengthLater)
{
    // Feedback 0, the echo alone: an impulse returns 8,821 samples later (at most 0.1 ms of wow off).
    auto zedo = MakeZedo();
    zedo->SetParameter(Zedo::GetDryId(), 0.0f);
    zedo->SetParameter(Zedo::GetWetId(), 1.0f);
    zedo->SetParameter(Zedo::GetFeedbackId(), 0.0f);
    EffectHarness harness(zedo, vyr::ChannelLayout::Mono, 44100.0f);
    std::vector<float> input(9000, 0.0f);
    input[0] = 0.5f;
    const auto out = harness.RunMono(input, 32);
    // The wow shifts the read point by up to 4.41 samples, so exact silence is demanded only until
    // 6 samples before the target. The 185 samples left must then hold the echo.
    for (std::size_t i = 0; i < 8821 - 6; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    double energy = 0.0;
    for (std::size_t i = 8821 - 6; i < out.size(); ++i)
        energy += static_cast<double>(out[i]) * out[i];
    EXPECT_GT(energy, 1e-4);
}

TEST(ZedoTest, TapeTubeSkipsItsSoftClipAtTrashZero)
{
    // A steady input of 1, no feedback: the echo settles at the curve's value (the low-pass passes DC).
    struct Case
    {
        float trash;
        double echo;
    };
    // The sine stage's value for an input of 1 with trash at 0, about 0.1004.
    const double sine = std::sin(1.5707964 * 0.01) / std::sin(1.5707964 * 0.1);
    const double g = std::pow(10.0, 0.09 * 0.001);
    const double u =
        std::sin(1.5707964 * (0.61 * 0.001 + 0.01)) / std::sin(1.5707964 * (1.14 * 0.001 + 0.1)) * g;
    // The smallest step up brings in the soft clip u / (1 + u), written here as 1 - 1 / (1 + u),
    // and the level drops to about 0.0953. That gap is far wider than the tolerance of 2e-4, so
    // the two paths cannot be confused.
    for (const Case c : {Case{0.0f, sine}, Case{0.001f, 1.0 - 1.0 / (1.0 + u)}})
    {
        auto zedo = MakeZedo();
        zedo->SetParameter(Zedo::GetDryId(), 0.0f);
        zedo->SetParameter(Zedo::GetWetId(), 1.0f);
        zedo->SetParameter(Zedo::GetFeedbackId(), 0.0f);
        zedo->SetParameter(Zedo::GetDelayId(), 40.0f);
        zedo->SetParameter(Zedo::GetTrashId(), c.trash);
        zedo->SetParameter(Zedo::GetDistortionModeId(), std::int32_t{1});
        EffectHarness harness(zedo, vyr::ChannelLayout::Mono, 44100.0f);
        // The delay is 40 ms, about 1765 samples, so 8000 samples leave the low-pass ample time to
        // settle before the last one is read.
        const auto out = harness.RunMono(std::vector<float>(8000, 1.0f), 32);
        EXPECT_NEAR(out.back(), c.echo, 2e-4) << c.trash;
    }
}

TEST(ZedoTest, LegacyValuesAndGenericIds)
{
    tinyxml2::XMLDocument document;
    document.Parse(
        "<Zedo Name=\"Z\" BuzzDelay=\"350\" BuzzFeedback=\"50\" BuzzWetOut=\"30\" BuzzDryOut=\"80\" "
        "BuzzTrash=\"0.1\" BuzzSpread=\"1.5\" BuzzDistortionMode=\"1\"/>");
    auto zedo = MakeZedo();
    // The legacy format stores feedback, wet and dry as percentages, so 50 loads as 0.5. Delay,
    // trash, spread and mode are taken as they stand.
    zedo->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetDelayId()), 350.0f);
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetFeedbackId()), 0.5f);
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetWetId()), 0.3f);
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetDryId()), 0.8f);
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetTrashId()), 0.1f);
    EXPECT_FLOAT_EQ(zedo->GetParameter<float>(Zedo::GetSpreadId()), 1.5f);
    EXPECT_EQ(zedo->GetParameter<std::int32_t>(Zedo::GetDistortionModeId()), 1);

    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(zedo->ResolveParameterId(generic.GetId(0)), Zedo::GetDelayId());
    EXPECT_EQ(zedo->ResolveParameterId(generic.GetId(2)), Zedo::GetTrashId());
    EXPECT_EQ(zedo->ResolveParameterId(generic.GetId(7)), Zedo::GetWetId());
    // A generic id past the element's own parameters resolves to itself.
    EXPECT_EQ(zedo->ResolveParameterId(generic.GetId(8)), generic.GetId(8));

    // Older documents bounded nothing: a mode past the three and a feedback of 150 % would skip the curve and
    // the filter and let the echoes grow without end. They play as "Analog" at full feedback.
    document.Parse("<Zedo Name=\"Z\" BuzzDelay=\"40\" BuzzFeedback=\"150\" BuzzDistortionMode=\"7\"/>");
    auto wild = MakeZedo();
    wild->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    EffectHarness harness(wild, vyr::ChannelLayout::Stereo, 44100.0f);
    // One second of full-scale noise through a 40 ms loop makes over 20 passes. At a gain of 1.5
    // per pass that would be more than a 3000-fold rise, so the bound of 4 fails clearly if the
    // feedback is not limited.
    const auto out = harness.Run({vyr::test::effects::Noise(44100, 3, 1.0f)}, 64);
    for (const auto& channel : out)
        for (const float v : channel)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f);
}

TEST(ZedoTest, VoicesTakeTheirLinesFromTheirArena)
{
    auto zedo = MakeZedo();
    EffectHarness harness(zedo, vyr::ChannelLayout::Stereo, 48000.0f);
    vyr::MemoryPool pool(2 << 20);
    // Cloned from a state that is already prepared, yet the copy must come out unprepared: sharing
    // the original's lines would let a voice overwrite the live echoes. Its own lines come with
    // Prepare.
    auto* clone = static_cast<BuzzState*>(harness.Effect().GetLiveState()->Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->kernel.IsPrepared()) << "a copy holds no lines";
    clone->Prepare(512, 48000.0f);
    EXPECT_TRUE(clone->kernel.IsPrepared());
    // Ends the clone's life by hand because its storage belongs to the pool, which must still
    // exist at this point.
    clone->~BuzzState();
}
} // namespace zedo_test
