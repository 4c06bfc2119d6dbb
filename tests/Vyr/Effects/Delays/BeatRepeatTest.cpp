// The beat repeat: inactive passes, the first pass and the repetition, the loop fades (limited to half the
// loop), the on/off crossfades, sync, legacy names, and loop lengths from times that would give none.
#include "Vyr/Effects/Delays/BeatRepeat.h"

#include "DelayTestSignals.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using vyr::BeatRepeat;
using vyr::BeatRepeatState;
using vyr::test::effects::EffectHarness;
using vyr::test::effects::Noise;

// Active is left alone here, so the element starts inactive and each test that needs the loop
// switches it on itself. The default fade of 0 keeps repetitions at full level, which lets tests
// compare them sample by sample with the input.
std::shared_ptr<BeatRepeat> MakeRepeat(float time, float mix, float fade = 0.0f)
{
    vyr::RegisterEffectElementTypes();
    auto repeat = std::make_shared<BeatRepeat>();
    repeat->SetParameter(BeatRepeat::GetTimeId(), time);
    repeat->SetParameter(BeatRepeat::GetMixId(), mix);
    repeat->SetParameter(BeatRepeat::GetFadeTimeId(), fade);
    return repeat;
}

TEST(BeatRepeatTest, InactiveItPassesAndRecordsNothing)
{
    EffectHarness harness(MakeRepeat(0.25f, 0.5f), vyr::ChannelLayout::Stereo);
    const std::vector<float> input = Noise(3000, 4);
    // The vectors are compared exactly, so even a dry gain that is off by one rounding step would
    // fail.
    EXPECT_EQ(harness.Run({input})[0], input);
    EXPECT_EQ(harness.LiveState<BeatRepeatState>().recorded, 0u);
}

TEST(BeatRepeatTest, TheFirstPassIsLiveThenTheLoopRepeats)
{
    auto repeat = MakeRepeat(0.25f, 0.5f);
    EffectHarness harness(repeat, vyr::ChannelLayout::Stereo);
    repeat->SetParameter(BeatRepeat::GetActiveId(), true);
    const std::vector<float> input = Noise(30000, 8);
    // A time of 0.25 s at 48 kHz is a loop of 12000 samples, so 30000 samples hold the first pass,
    // one whole repetition and half of another.
    const std::vector<float> out = harness.Run({input}, 500)[0];
    for (std::size_t n = 0; n < 12000; ++n)
        ASSERT_NEAR(out[n], input[n], 1e-6f) << "first pass, " << n;
    // The modulo matters from sample 24000 on: sample 25000 must repeat input[1000] from the first
    // pass, not input[13000], so the recording must not be overwritten while it repeats.
    for (std::size_t n = 12000; n < 30000; ++n)
        ASSERT_NEAR(out[n], 0.5f * input[n] + 0.5f * input[n % 12000], 1e-6f) << "repetition, " << n;
}

TEST(BeatRepeatTest, RepetitionsFadeInAndOutWithinHalfTheLoop)
{
    struct Case
    {
        float time;
        float fade;
        std::uint32_t loop;
        std::uint32_t fadeLength;
    };
    // 0.1 s at 44.1 kHz: 4410 samples, fades of 441; a fade longer than half the loop is held to half.
    const Case cases[] = {{0.1f, 0.01f, 4410, 441}, {0.001f, 0.05f, 44, 22}};
    for (const Case& c : cases)
    {
        auto repeat = MakeRepeat(c.time, 1.0f, c.fade);
        EffectHarness harness(repeat, vyr::ChannelLayout::Mono, 44100.0f);
        repeat->SetParameter(BeatRepeat::GetActiveId(), true);
        // A repetition after the 441-sample switch-on crossfade.
        const std::uint32_t L = c.loop;
        const std::uint32_t F = c.fadeLength;
        // Rounds 500 up to a whole number of loops, so the measured repetition starts on a loop
        // boundary: 4410 for the long loop, 12 x 44 = 528 for the short one.
        const std::uint32_t at = L * ((500 + L - 1) / L);
        // With a constant input of 1 and a mix of 1, the output is the fade gain itself.
        const std::vector<float> out = harness.RunMono(std::vector<float>(at + 2 * L, 1.0f), 64);
        EXPECT_NEAR(out[at], 0.0f, 1e-6f) << c.time << ": each repetition fades in";
        EXPECT_NEAR(out[at + F / 2], static_cast<float>(F / 2) / static_cast<float>(F), 1e-5f) << c.time;
        // Integer halves make the odd fade length uneven: for 441 samples, F / 2 is 220 and F - F
        // / 2 is 221, so the expected gain is 1 - 221 / 441, about 0.499.
        EXPECT_NEAR(out[at + L - F / 2], 1.0f - static_cast<float>(F - F / 2) / static_cast<float>(F), 1e-5f)
            << c.time << ": and out";
        // Only the long loop has a stretch at full level between its fades. With 44 samples and
        // fades of 22, the fade-out begins where the fade-in ends.
        if (F * 2 < L)
            EXPECT_NEAR(out[at + L / 2], 1.0f, 1e-6f) << c.time;
    }
}

TEST(BeatRepeatTest, SwitchingOffCrossfadesToTheDrySignalInTenMilliseconds)
{
    auto repeat = MakeRepeat(0.01f, 1.0f);
    EffectHarness harness(repeat, vyr::ChannelLayout::Mono);
    repeat->SetParameter(BeatRepeat::GetActiveId(), true);
    // The loop is 480 samples, so this run records it and repeats it once, filling it with ones.
    harness.RunMono(std::vector<float>(960, 1.0f));
    repeat->SetParameter(BeatRepeat::GetActiveId(), false);
    // Silent input leaves only the loop in the output, so each sample shows how much of the repeat
    // remains; halfway, at 240 of 480 samples, that is 0.5.
    const std::vector<float> out = harness.RunMono(std::vector<float>(960, 0.0f));
    EXPECT_NEAR(out[0], 1.0f, 1e-3f) << "the repeat still plays as the fade starts";
    EXPECT_NEAR(out[240], 0.5f, 1e-2f);
    EXPECT_NEAR(out[600], 0.0f, 1e-6f) << "dry after 480 samples";
    EXPECT_FALSE(harness.LiveState<BeatRepeatState>().running);
}

TEST(BeatRepeatTest, SyncAndLegacyNames)
{
    auto repeat = MakeRepeat(0.125f, 0.5f);
    repeat->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Switching sync on converts the stored time from seconds to beats: 0.125 s at 120 beats per
    // minute is 0.25 of a beat. Switching it off converts back.
    EXPECT_FLOAT_EQ(repeat->GetParameter<float>(BeatRepeat::GetTimeId()), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<BeatRepeatState*>(repeat->GetLiveState())->time, 0.25f) << "both states";
    repeat->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(repeat->GetParameter<float>(BeatRepeat::GetTimeId()), 0.125f, 1e-6f);

    auto legacy = vyr::test::delays::LoadFromDocument("BeatRepeat", "BeatRepeat::Time=\"0.5\" WetMix=\"0.3\"",
                                                      vyr::DocumentFormat::legacy);
    ASSERT_NE(legacy, nullptr);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(BeatRepeat::GetTimeId()), 0.5f);
    EXPECT_FLOAT_EQ(legacy->GetParameter<float>(BeatRepeat::GetMixId()), 0.3f);
    // The legacy format must accept the plain name too, not only the prefixed one.
    auto kept =
        vyr::test::delays::LoadFromDocument("BeatRepeat", "Time=\"0.7\"", vyr::DocumentFormat::legacy);
    EXPECT_FLOAT_EQ(kept->GetParameter<float>(BeatRepeat::GetTimeId()), 0.7f);
    const auto generic = vyr::Element::GetGenericIds();
    EXPECT_EQ(legacy->ResolveParameterId(generic.GetId(0)), BeatRepeat::GetActiveId());
    EXPECT_EQ(legacy->ResolveParameterId(generic.GetId(3)), BeatRepeat::GetFadeTimeId());
}

TEST(BeatRepeatTest, ALoopIsNeverEmpty)
{
    auto repeat = MakeRepeat(0.125f, 0.5f);
    EffectHarness harness(repeat, vyr::ChannelLayout::Stereo);
    const std::uint32_t capacity = BeatRepeat::RecordingLength(48000.0f);
    EXPECT_EQ(capacity, 192000u);
    // Sync is still off, so these arguments are seconds. Zero and negative times give one sample,
    // while NaN and times beyond the 4 s recording give the whole capacity.
    EXPECT_EQ(repeat->LoopLength(0.0f, capacity), 1u) << "a legacy Time of 0";
    EXPECT_EQ(repeat->LoopLength(-2.0f, capacity), 1u);
    EXPECT_EQ(repeat->LoopLength(std::numeric_limits<float>::quiet_NaN(), capacity), capacity);
    EXPECT_EQ(repeat->LoopLength(9.0f, capacity), capacity);
    repeat->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    repeat->SetParameter(BeatRepeat::GetActiveId(), true);
    // With sync on, the seconds per beat are 60 divided by the tempo, so a tempo of 0 gives an
    // infinite time.
    harness.Context().tempo = 0.0f;
    const auto out = harness.Run({Noise(2000, 1)});
    for (float x : out[0])
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(repeat->LoopLength(1.0f, capacity), capacity) << "tempo 0: an infinite time counts as 4 s";
    auto& state = harness.LiveState<BeatRepeatState>();
    // Writes the zero straight into the live state, bypassing SetParameter, so the processing
    // itself meets a time of 0.
    state.time = 0.0f;
    harness.Run({Noise(500, 2)});
}
} // namespace
