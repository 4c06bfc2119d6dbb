// The track delay: exact whole delays, glides of at least 100 ms that restart from where they are, tempo sync
// both ways and its 5-second cap, the tail, reset, a synced value saved and loaded, and voices' lines.
#include "Vyr/Effects/Delays/TrackDelay.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/MemoryPool.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <vector>

namespace track_delay_test
{
using vyr::TrackDelay;
using vyr::test::effects::EffectHarness;
using State = TrackDelay::State;

// Makes a delay whose time is in seconds, or in beats when sync is on.
std::shared_ptr<TrackDelay> MakeTrackDelay(float seconds, bool sync = false)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<TrackDelay>();
    // Sync goes on before the value is set, because switching it converts whatever time is stored.
    // In the other order, 2 meant as beats would be taken as 2 s and become 4 beats at 120.
    if (sync)
        delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    delay->SetParameter(TrackDelay::GetDelayTimeId(), seconds);
    return delay;
}

/** Zeros that are not flagged silent: the element processes them. */
void Feed(EffectHarness& harness, std::size_t frames)
{
    // Blocks of 32 decide when a parameter change is noticed: a glide starts at the next block, so
    // the tests feed one block before reading the ramp's length.
    harness.Run({std::vector<float>(frames, 0.0f)}, 32);
}

TEST(TrackDelayTest, WholeDelaysAndCeilRounding)
{
    struct Case
    {
        float seconds;
        float rate;
        float samples;
    };
    // Fractions round up: 1.00001 s at 44.1 kHz is about 44100.44 samples and becomes 44101.
    for (const Case c : {Case{0.0f, 44100.0f, 0.0f}, Case{1.0f, 44100.0f, 44100.0f},
                         Case{0.5f, 48000.0f, 24000.0f}, Case{1.00001f, 44100.0f, 44101.0f}})
    {
        auto delay = MakeTrackDelay(c.seconds);
        EffectHarness harness(delay, vyr::ChannelLayout::Stereo, c.rate);
        EXPECT_EQ(delay->TargetSamples(c.seconds), c.samples) << c.seconds;
        EXPECT_EQ(harness.LiveState<State>().ramps[0].GetValue(), c.samples) << "prepared without a glide";
    }
    // An impulse comes out exactly the delay later; a delay of 0 passes every sample unchanged.
    EffectHarness half(MakeTrackDelay(0.5f), vyr::ChannelLayout::Stereo, 48000.0f);
    std::vector<float> impulse(24100, 0.0f);
    // Placed off the start, at 7, so the output must show it at 24000 + 7 and exact zeros
    // elsewhere. One input channel is given, and the check reads the second output.
    impulse[7] = 1.0f;
    const auto out = half.Run({impulse}, 32);
    for (std::size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ(out[1][i], i == 24007 ? 1.0f : 0.0f) << i;
    const std::vector<float> noise = vyr::test::effects::Noise(1000, 2);
    EffectHarness none(MakeTrackDelay(0.0f), vyr::ChannelLayout::Mono, 44100.0f);
    EXPECT_EQ(none.RunMono(noise, 32), noise);
}

TEST(TrackDelayTest, GlideLengthsAndAChangeMidGlide)
{
    auto delay = MakeTrackDelay(0.0f);
    EffectHarness harness(delay, vyr::ChannelLayout::Mono, 44100.0f);
    auto& ramp = harness.LiveState<State>().ramps[0];
    delay->SetParameter(TrackDelay::GetDelayTimeId(), 1.0f);
    Feed(harness, 32);
    // A glide takes one sample per sample of change, plus one: 0 to 44100 gives 44101.
    EXPECT_EQ(ramp.GetLength(), 44101);
    Feed(harness, 22016);
    // The ramp is a live reference, so its value is copied before the next change moves it. It
    // stands about halfway, after 22048 samples.
    const float midway = ramp.GetValue();
    // From where it stands, not from the old target.
    delay->SetParameter(TrackDelay::GetDelayTimeId(), 10.0f / 44100.0f);
    Feed(harness, 32);
    EXPECT_EQ(ramp.GetLength(), static_cast<int>(midway - 10.0f + 1.0f));
    Feed(harness, 30000);
    EXPECT_EQ(ramp.GetValue(), 10.0f);
    delay->SetParameter(TrackDelay::GetDelayTimeId(), 20.0f / 44100.0f);
    Feed(harness, 32);
    // A change of 10 samples would take 11 by the distance rule; the 100 ms minimum, 4410 samples
    // at this rate, takes over.
    EXPECT_EQ(ramp.GetLength(), 4410) << "a short change still takes 100 ms";
}

TEST(TrackDelayTest, SyncBothWaysAndTheCap)
{
    struct Case
    {
        float tempo;
        float seconds;
        float beats;
    };
    // At 120, 1 s is exactly 2 beats. At 100 it is 1.667 beats, which snaps to 1.5.
    for (const Case c : {Case{120.0f, 1.0f, 2.0f}, Case{100.0f, 1.0f, 1.5f}})
    {
        auto delay = MakeTrackDelay(c.seconds);
        EffectHarness harness(delay, vyr::ChannelLayout::Mono, 44100.0f);
        harness.Context().tempo = c.tempo;
        // The tempo sits in the context, so one block is run to let the element take it up before
        // the conversion below uses it.
        Feed(harness, 32);
        delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
        EXPECT_FLOAT_EQ(delay->GetParameter<float>(TrackDelay::GetDelayTimeId()), c.beats) << c.tempo;
    }
    auto back = MakeTrackDelay(2.0f, true);
    back->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    // One float step below 1: the comparison is exact and pins the rounding of the
    // beats-to-seconds conversion.
    EXPECT_EQ(back->GetParameter<float>(TrackDelay::GetDelayTimeId()), 0.99999994f);
    auto capped = MakeTrackDelay(128.0f, true);
    EXPECT_EQ(capped->GetParameter<float>(TrackDelay::GetDelayTimeId()), 128.0f) << "beats are not clamped";
    EffectHarness harness(capped, vyr::ChannelLayout::Mono, 44100.0f);
    // 128 beats at 120 would be 64 s. The cap of 5 s gives 5 x 44100 = 220500 samples, and it
    // limits the played delay while the stored beats stay as set. Leaving sync then stores the
    // capped 5 s.
    EXPECT_EQ(capped->TargetSamples(128.0f), 220500.0f) << "the cap, not 64 s";
    capped->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_EQ(capped->GetParameter<float>(TrackDelay::GetDelayTimeId()), 5.0f);
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), 220500);
}

TEST(TrackDelayTest, FirstGlideAfterPrepareAndATempoChange)
{
    // Prepared, a synced beat counts as a second; the first block glides to the synced delay.
    auto delay = MakeTrackDelay(1.0f, true);
    EffectHarness harness(delay, vyr::ChannelLayout::Mono, 44100.0f);
    auto& ramp = harness.LiveState<State>().ramps[0];
    EXPECT_EQ(ramp.GetValue(), 44100.0f);
    harness.Context().tempo = 120.0f;
    Feed(harness, 32);
    // One beat at 120 is 0.5 s, or 22050 samples, so the ramp falls from 44100 over 22051 samples.
    // At 90 a beat is 0.667 s, or 29400 samples.
    EXPECT_EQ(ramp.GetTarget(), 22050.0f);
    EXPECT_EQ(ramp.GetLength(), 22051);
    Feed(harness, 30000);
    harness.Context().tempo = 90.0f;
    Feed(harness, 32);
    EXPECT_EQ(ramp.GetTarget(), 29400.0f) << "a tempo change glides too";
}

TEST(TrackDelayTest, ResetGenericIdsAndASyncedValueReloads)
{
    auto delay = MakeTrackDelay(0.01f);
    EffectHarness harness(delay, vyr::ChannelLayout::Mono, 48000.0f);
    harness.RunMono(std::vector<float>(1000, 1.0f), 32);
    // Without the reset, the ones from the first run would come out during the first 480 samples.
    // Zeros there show that the line was emptied while the delay of 0.01 s stayed.
    harness.Effect().GetLiveState()->Reset();
    const auto out = harness.RunMono(std::vector<float>(1000, 1.0f), 32);
    for (std::size_t i = 0; i < 480; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t i = 480; i < out.size(); ++i)
        ASSERT_EQ(out[i], 1.0f) << i;

    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(delay->ResolveParameterId(generic.GetId(0)), TrackDelay::GetDelayTimeId());
    EXPECT_EQ(delay->ResolveParameterId(generic.GetId(1)), generic.GetId(1));

    // 8 beats lie above the 5 s cap, so a load that clamped the value as seconds, or converted it
    // when it turned sync on, would not give 8 back.
    auto synced = MakeTrackDelay(8.0f, true);
    tinyxml2::XMLDocument document;
    vyr::ElementIOContext saving;
    synced->SaveState(&document, saving);
    auto loaded = MakeTrackDelay(0.0f);
    ASSERT_TRUE(loaded->LoadState(document.FirstChildElement("TrackDelay"), vyr::ElementLoadContext{},
                                  vyr::DocumentFormat::current));
    EXPECT_TRUE(loaded->GetSyncToHost());
    EXPECT_EQ(loaded->GetParameter<float>(TrackDelay::GetDelayTimeId()), 8.0f);
}

TEST(TrackDelayTest, VoicesTakeTheirLinesFromTheirArena)
{
    auto delay = MakeTrackDelay(0.25f);
    EffectHarness harness(delay, vyr::ChannelLayout::Stereo, 48000.0f);
    vyr::MemoryPool pool(8 << 20);
    auto* clone = static_cast<State*>(delay->GetPrototypeState()->Clone(pool));
    ASSERT_NE(clone, nullptr);
    // A clone starts without lines of its own; Prepare takes one per channel and sets the ramps
    // straight to 0.25 x 48000 = 12000.
    EXPECT_EQ(clone->lineCount, 0);
    clone->Prepare(512, 48000.0f);
    EXPECT_EQ(clone->lineCount, 2);
    EXPECT_EQ(clone->ramps[1].GetValue(), 12000.0f);
    // The pool owns the memory, so the state is only destroyed, not deleted, and this has to
    // happen before the pool goes out of scope.
    clone->~State();
}
} // namespace track_delay_test
