// The simple delay: exact delays, tempo sync and its conversions, the feedback filter, the mix law, legacy
// attributes, and the guards: delays carried beyond the line, per-voice lines from the voice's arena, and a
// bus wider than at preparation.
#include "support/AllocationCounter.h"
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectKit.h"

#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Effects/SimpleDelay.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using vyr::SimpleDelay;
using vyr::SimpleDelayState;
using vyr::test::effects::EffectHarness;

// The length must be at least 1, since the first sample is written without a check.
std::vector<float> Impulse(std::size_t length)
{
    std::vector<float> x(length, 0.0f);
    x[0] = 1.0f;
    return x;
}

/** The first clearly audible sample: a time like 0.001 s is a hair above a whole sample count in single
    precision, and the interpolation leaks a trace of the impulse one sample early. */
std::size_t FirstNonZero(const std::vector<float>& x, std::size_t from = 0)
{
    // The result is an index into x even when the search starts at `from`; x.size() means that
    // nothing audible was found.
    for (std::size_t n = from; n < x.size(); ++n)
        if (std::abs(x[n]) > 1e-3f)
            return n;
    return x.size();
}

// The mix stays at its default, which lets only the delayed signal through, so the tests can look
// for the echo without the input in the way.
std::shared_ptr<SimpleDelay> MakeDelay(float seconds)
{
    vyr::RegisterEffectElementTypes();
    auto delay = std::make_shared<SimpleDelay>();
    delay->SetParameter(SimpleDelay::GetDelayTimeId(), seconds);
    return delay;
}

// Zero is a special case. The line is two samples longer than the delay, here 0 + 2, and the
// impulse comes out after those two samples instead of at once.
TEST(SimpleDelayTest, ZeroSecondsDelaysByTwoSamples)
{
    EffectHarness harness(MakeDelay(0.0f), vyr::ChannelLayout::Mono);
    const std::vector<float> out = harness.RunMono(Impulse(16));
    EXPECT_EQ(FirstNonZero(out), 2u);
    EXPECT_EQ(harness.LiveState<SimpleDelayState>().lines[0].GetLength(), 2u);
}

TEST(SimpleDelayTest, QuarterSecondPutsTheImpulseAtTwelveThousand)
{
    EffectHarness harness(MakeDelay(0.25f), vyr::ChannelLayout::Stereo);
    // One input channel feeds a stereo harness and the impulse is expected on both outputs. The
    // echo lies 12000 samples away, so the line has to carry it across more than twenty blocks of
    // 512.
    const auto out = harness.Run({Impulse(13000)}, 512);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(FirstNonZero(out[static_cast<std::size_t>(c)]), 12000u) << "channel " << c;
        // 0.25 s at 48000 Hz is a whole number of samples, so interpolation takes nothing from the
        // impulse and its full height is expected.
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(c)][12000], 1.0f);
    }
    EXPECT_EQ(harness.LiveState<SimpleDelayState>().lines[0].GetLength(), 12002u);
    EXPECT_EQ(harness.LiveState<SimpleDelayState>().lineCount, 2);
}

// Switching sync converts the stored value itself, and the way back does not restore it: 0.8 s is
// about 1.6 beats at 120 bpm, snaps to 1.5, and 1.5 beats return as 0.75 s.
TEST(SimpleDelayTest, SyncConvertsToADivisionAndBack)
{
    auto delay = MakeDelay(0.8f);
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    EXPECT_FLOAT_EQ(delay->GetParameter<float>(SimpleDelay::GetDelayTimeId()), 1.5f)
        << "1.6001 beats: 1/4 dot";
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), false);
    EXPECT_NEAR(delay->GetParameter<float>(SimpleDelay::GetDelayTimeId()), 0.75f, 1e-6f);
}

TEST(SimpleDelayTest, SyncedDelayFollowsTheTempoAndTempoZeroGivesTenSeconds)
{
    auto delay = MakeDelay(0.5f);
    delay->SetParameter(vyr::ProcessingElement::GetSyncToHostId(), true);
    // Set after sync is switched on, because the switch converts the stored time. From here on the
    // value counts beats, not seconds.
    delay->SetParameter(SimpleDelay::GetDelayTimeId(), 1.0f);
    EffectHarness harness(delay, vyr::ChannelLayout::Mono);
    harness.Context().tempo = 120.0f;
    // The new tempo reaches the delay only through processing, so a few silent samples are run
    // before DelaySamples is asked.
    harness.RunMono(std::vector<float>(4, 0.0f));
    // The huge capacity keeps the limit on the line's length out of the result. One beat at 120
    // bpm is half a second, just under 24000 samples in single precision.
    EXPECT_DOUBLE_EQ(delay->DelaySamples(1.0f, 1u << 30), static_cast<double>(0.49999997f * 48000.0f));
    harness.Context().tempo = 0.0f;
    harness.RunMono(std::vector<float>(4, 0.0f));
    // A tempo of 0 has no beat length, so the delay falls back to ten seconds: 10 x 48000 =
    // 480000.
    EXPECT_DOUBLE_EQ(delay->DelaySamples(1.0f, 1u << 30), 480000.0);
}

TEST(SimpleDelayTest, TimesCarriedBeyondTheLineStayInsideIt)
{
    // Modulation (or a synced value at a slow tempo) can carry the time anywhere: the read stays within the
    // line's capacity, and a value that is not a number counts as 0.
    auto delay = MakeDelay(0.5f);
    EffectHarness harness(delay, vyr::ChannelLayout::Mono);
    const std::uint64_t capacity = SimpleDelay::LineCapacity(48000.0f);
    EXPECT_EQ(capacity, 480002u);
    // The limit is the capacity minus 2. 25 s would be 1200000 samples and is cut to 480002 - 2 =
    // 480000.
    EXPECT_EQ(delay->DelaySamples(25.0f, capacity), 480000.0);
    EXPECT_EQ(delay->DelaySamples(-3.0f, capacity), 0.0);
    EXPECT_EQ(delay->DelaySamples(std::numeric_limits<float>::quiet_NaN(), capacity), 0.0);
    // Infinity is treated like a value that is not a number and gives 0, not the longest delay.
    EXPECT_EQ(delay->DelaySamples(std::numeric_limits<float>::infinity(), capacity), 0.0);
    auto& state = harness.LiveState<SimpleDelayState>();
    for (const float time : {25.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        // Written straight into the live state, as modulation would do it, so the value does not
        // pass through SetParameter first.
        state.delayTime = time;
        const std::vector<float> out = harness.RunMono(std::vector<float>(256, 0.5f));
        for (float x : out)
            EXPECT_TRUE(std::isfinite(x)) << time;
        EXPECT_LE(state.lines[0].GetLength(), state.lines[0].GetCapacity());
    }
}

TEST(SimpleDelayTest, FirstEchoIsUnfilteredAndFeedbackRepeats)
{
    auto delay = MakeDelay(0.001f); // 48 samples
    delay->SetParameter(SimpleDelay::GetFeedbackId(), 1.0f);
    EffectHarness harness(delay, vyr::ChannelLayout::Mono);
    // 241 samples, so that index 240, the fifth repeat, is still inside the output. With feedback
    // 1 and no filtering it must be as loud as the first.
    std::vector<float> out = harness.RunMono(Impulse(48 * 5 + 1));
    EXPECT_FLOAT_EQ(out[48], 1.0f);
    EXPECT_FLOAT_EQ(out[48 * 5], 1.0f) << "cutoff 0: no decay";

    auto filtered = MakeDelay(0.001f);
    filtered->SetParameter(SimpleDelay::GetFeedbackId(), 1.0f);
    // The filter sits in the feedback path, so it acts on what is written back and not on the
    // first echo. A click one sample long loses nearly all its height in such a low low-pass,
    // hence the bound of 0.1 at sample 96.
    filtered->SetParameter(SimpleDelay::GetCutoffId(), -1.0f);
    EffectHarness second(filtered, vyr::ChannelLayout::Mono);
    out = second.RunMono(Impulse(48 * 3));
    EXPECT_FLOAT_EQ(out[48], 1.0f) << "the first echo leaves the line unfiltered";
    EXPECT_LT(std::abs(out[96]), 0.1f) << "the second has passed the 110 Hz low-pass once";
}

TEST(SimpleDelayTest, MixZeroIsTheInputMixOneTheDelayedSignal)
{
    auto dry = MakeDelay(0.001f);
    dry->SetParameter(SimpleDelay::GetMixId(), 0.0f);
    EffectHarness harness(dry, vyr::ChannelLayout::Mono);
    const std::vector<float> input = vyr::test::effects::Noise(200, 4);
    // Compared for exact equality: at mix 0 the input must pass without even a rounding error.
    EXPECT_EQ(harness.RunMono(input), input);
}

TEST(SimpleDelayTest, LegacyWetMixAndFilter)
{
    vyr::RegisterEffectElementTypes();
    struct Case
    {
        const char* attributes;
        int format;
        float mix;
        float cutoff;
    };
    // In the legacy format WetMix may be a percentage or a fraction, so 50 becomes 0.5 and 0.3
    // stays as it is. Mix is not read there, which leaves the default of 1. In the current format
    // it is the other way round: Mix counts and WetMix is ignored.
    const Case cases[] = {
        {"WetMix=\"50\" Filter=\"-0.4\"", vyr::DocumentFormat::legacy, 0.5f, -0.4f},
        {"WetMix=\"0.3\"", vyr::DocumentFormat::legacy, 0.3f, 0.0f},
        {"Mix=\"0.2\"", vyr::DocumentFormat::legacy, 1.0f, 0.0f},
        {"Mix=\"0.2\" WetMix=\"50\" Cutoff=\"0.1\"", vyr::DocumentFormat::current, 0.2f, 0.1f}};
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<FilteredDelay ") + c.attributes + "/>").c_str());
        std::shared_ptr<vyr::Element> made =
            vyr::ElementFactory::Instance().Create(vyr::String("FilteredDelay"));
        ASSERT_NE(made, nullptr) << "the old type name makes a simple delay";
        made->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, c.format);
        EXPECT_FLOAT_EQ(made->GetParameter<float>(SimpleDelay::GetMixId()), c.mix) << c.attributes;
        EXPECT_FLOAT_EQ(made->GetParameter<float>(SimpleDelay::GetCutoffId()), c.cutoff) << c.attributes;
    }
}

TEST(SimpleDelayTest, ABusWiderThanAtPreparationPassesItsOtherChannels)
{
    auto delay = MakeDelay(0.001f);
    EffectHarness harness(delay, vyr::ChannelLayout::Stereo);
    auto& state = harness.LiveState<SimpleDelayState>();
    // Only channels below lineCount have a line. The second channel must be left alone, so its
    // impulse stays at sample 0 while the first one's moves to 48.
    state.lineCount = 1; // as if prepared for a mono bus
    const auto out = harness.Run({Impulse(100)});
    EXPECT_EQ(FirstNonZero(out[0]), 48u);
    EXPECT_EQ(FirstNonZero(out[1]), 0u) << "the unprepared channel passes unchanged";
}

TEST(SimpleDelayTest, PerVoiceLinesComeFromTheReservedVoiceArena)
{
    using namespace vyr::test::effects;
    vyr::VoiceContextPool::Instance().Reserve(4);
    EffectRig rig(Placement::PerVoice);
    auto delay = MakeDelay(0.01f);
    rig.Insert(delay);
    // Room for two lines of full capacity, 2 x 480002 x 4 = 3840016 bytes, although only 0.01 s is
    // set: a voice's time can then grow to the maximum without new memory.
    EXPECT_GE(vyr::VoiceContextPool::Instance().GetArenaBlockReserve(),
              2 * SimpleDelay::LineCapacity(48000.0f) * sizeof(float));
    rig.SetSignal(60, Impulse(10));
    Rendering first(2);
    // The output and the event list are set up before the check starts, so that an allocation
    // counted inside it can only come from rendering.
    for (auto& channel : first)
        channel.reserve(512);
    const std::vector<vyr::Event> noteOn = {NoteOnAt(0, 60).event};
    {
        // The very first note: its lines come from memory reserved when the delay was prepared.
        vyr::test::ScopedAllocationCheck check;
        rig.RenderBlock(512, noteOn, &first);
    }
    // 0.01 s is 480 samples. The window from 400 to 512 starts long after the ten samples of
    // input, so what it finds is the echo from the voice's line.
    EXPECT_GT(Peak(first[0], 400, 512), 0.1f) << "the echo after 480 samples";
}
} // namespace
