// The vinyl simulator: pass-through at its defaults, its gains and integer amounts, scratches that recur
// once per revolution and silence the program, the dust schedule, channel layouts, noise over silence, the
// recordings at the recorded rate, and older documents' out-of-range values.
#include "support/EffectKit/EffectHarness.h"
#include "support/EffectKit/EffectRig.h"

#include "Vyr/Effects/Colour/Vinyl.h"
#include "Vyr/Effects/Colour/VinylRecordings.h"
#include "Vyr/Effects/EffectElementTypes.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Utils/LevelMaths.h"
#include "Vyr/Utils/MemoryPool.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vinyl_test
{
using vyr::Vinyl;
using vyr::VinylState;
using vyr::test::effects::EffectHarness;

// Every test here builds its effect through this call, so the element types are registered before
// a Vinyl exists and before any of its parameter ids is asked for.
std::shared_ptr<Vinyl> MakeVinyl()
{
    vyr::RegisterEffectElementTypes();
    return std::make_shared<Vinyl>();
}

TEST(VinylTest, DefaultsPassTheSignalAndTheHighRateFiltersAct)
{
    const std::vector<float> input = vyr::test::effects::Noise(4096, 3, 0.5f);
    // At 48 kHz half the rate is 24 kHz, so a 25 kHz corner lies above it at both of these rates
    // and the filters have nothing to do.
    for (const float rate : {44100.0f, 48000.0f})
    {
        EffectHarness harness(MakeVinyl(), vyr::ChannelLayout::Stereo, rate);
        const auto out = harness.Run({input}, 64);
        // The vectors are compared with no tolerance, so the default path must return each sample
        // bit for bit. A gain or filter that only came close to unity would fail here.
        EXPECT_EQ(out[0], input) << rate;
        EXPECT_EQ(out[1], input) << rate;
    }
    // At 96 kHz the 25 kHz low-passes lie below half the rate.
    EffectHarness high(MakeVinyl(), vyr::ChannelLayout::Mono, 96000.0f);
    const auto out = high.RunMono(input, 64);
    double difference = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
        difference = std::max(difference, static_cast<double>(std::fabs(out[i] - input[i])));
    EXPECT_GT(difference, 1e-3);
}

TEST(VinylTest, GainsAndIntegerAmounts)
{
    EffectHarness harness(MakeVinyl(), vyr::ChannelLayout::Stereo, 44100.0f);
    Vinyl& vinyl = static_cast<Vinyl&>(harness.Effect());
    auto& state = harness.LiveState<VinylState>();
    // At the defaults both gains are exactly 0 rather than merely small, which the bit-exact
    // pass-through relies on.
    EXPECT_EQ(state.mechanicalLinear, 0.0f);
    EXPECT_EQ(state.scratchLinear, 0.0f);
    // Both values are read back with no block run in between, so SetParameter itself has to carry
    // a gain into the live state.
    vinyl.SetParameter(Vinyl::GetMechanicalNoiseGainId(), -29.9f);
    vinyl.SetParameter(Vinyl::GetScratchGainId(), -59.5f);
    EXPECT_FLOAT_EQ(state.mechanicalLinear, vyr::DecibelsToGain(-29.9f));
    EXPECT_FLOAT_EQ(state.scratchLinear, vyr::DecibelsToGain(-59.5f));

    struct Case
    {
        float percent;
        std::uint32_t tenths;
    };
    // The tenths are percent / 10 rounded with halves going up: 14.9 gives 1.49 and so 1, while 15
    // gives 1.5 and so 2. The pairs sit on either side of each step.
    for (const Case c : {Case{4.9f, 0}, Case{5.0f, 1}, Case{14.9f, 1}, Case{15.0f, 2}, Case{100.0f, 10}})
    {
        EXPECT_EQ(VinylState::TenthsOf(c.percent), c.tenths) << c.percent;
        vinyl.SetParameter(Vinyl::GetWearId(), c.percent);
        vinyl.SetParameter(Vinyl::GetScratchAmountId(), c.percent);
        // Wear and scratch amount share this rounding: 15 percent means wear level 2 and also two
        // scratches.
        EXPECT_EQ(state.wearLevel, c.tenths) << c.percent;
        EXPECT_EQ(state.scratchCount, c.tenths) << c.percent;
    }
}

TEST(VinylTest, RevolutionLengthsAndScratchRedraws)
{
    // Samples per turn are 60 x 44100 / rpm: 79380 at 33 1/3, 58800 at 45, and 33923.08 cut to
    // 33923 at 78.
    const std::uint32_t lengths[] = {79380, 58800, 33923};
    EffectHarness harness(MakeVinyl(), vyr::ChannelLayout::Stereo, 44100.0f);
    Vinyl& vinyl = static_cast<Vinyl&>(harness.Effect());
    auto& state = harness.LiveState<VinylState>();
    for (std::int32_t rpm = 0; rpm < 3; ++rpm)
    {
        vinyl.SetParameter(Vinyl::GetRPMTypeId(), rpm);
        EXPECT_EQ(state.samplesPerRevolution, lengths[rpm]);
    }
    // Back to the slowest speed before any scratch is drawn, so the triggers below can be held
    // against its 79380 samples.
    vinyl.SetParameter(Vinyl::GetRPMTypeId(), std::int32_t{0});
    vinyl.SetParameter(Vinyl::GetScratchAmountId(), 50.0f);
    ASSERT_EQ(state.scratchCount, 5u);
    // This is a copy taken before the next changes. The live array is rewritten by a redraw, so a
    // reference would compare it with itself.
    const auto before = state.scratches;
    for (std::uint32_t k = 0; k < 5; ++k)
        EXPECT_LT(before[k].trigger, 79380u);
    // The same count changes nothing; another count keeps nothing that is not playing.
    vinyl.SetParameter(Vinyl::GetScratchAmountId(), 54.0f);
    // 54 percent is 5.4 tenths and rounds to 5, the count already in force, so the positions drawn
    // earlier must survive.
    for (std::uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(state.scratches[k].trigger, before[k].trigger);
    // A new speed changes the length of a turn, and old triggers could lie beyond the shorter one,
    // so the scratches are drawn again although their count stays at 5.
    vinyl.SetParameter(Vinyl::GetRPMTypeId(), std::int32_t{1});
    // One moved trigger is enough, since a random redraw may land on an old position by chance.
    bool redrawn = false;
    for (std::uint32_t k = 0; k < 5; ++k)
        redrawn = redrawn || state.scratches[k].trigger != before[k].trigger;
    EXPECT_TRUE(redrawn);
}

/** Runs of exact zeros in a constant program: where a scratch at the floor gain silences it. */
std::vector<std::pair<std::size_t, std::size_t>> Silences(const std::vector<float>& out)
{
    // Each pair is the index of the first zero and the length of the run: {1, 0, 0, 1} gives (1,
    // 2).
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // A zero opens a run only when the sample before it is not zero, so the outer loop can step
    // through the rest of a run without counting it twice. A run that reaches the end of the
    // output is reported with the length it has there.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == 0.0f && (i == 0 || out[i - 1] != 0.0f))
        {
            std::size_t j = i;
            while (j < out.size() && out[j] == 0.0f)
                ++j;
            runs.emplace_back(i, j - i);
        }
    return runs;
}

TEST(VinylTest, AScratchSilencesTheProgramOncePerRevolution)
{
    auto vinyl = MakeVinyl();
    // 10 percent is one scratch. The scratch gain stays at its default of 0, so the scratch adds
    // no sound of its own and the muted program shows as exact zeros.
    vinyl->SetParameter(Vinyl::GetScratchAmountId(), 10.0f);
    EffectHarness harness(vinyl, vyr::ChannelLayout::Mono, 44100.0f);
    auto& state = harness.LiveState<VinylState>();
    ASSERT_EQ(state.scratchCount, 1u);
    // Scratch buffers lie in pairs from kFirstScratch, left then right, so kind k has its left
    // channel at kFirstScratch + 2 k.
    const std::size_t length = vinyl->GetBuffer(Vinyl::kFirstScratch + 2 * state.scratches[0].kind).size();
    EXPECT_EQ(length, vyr::vinyl::kScratches[state.scratches[0].kind].count / 2 - 1);
    // Three turns of a program that is never zero itself, so that at least two silences can be
    // measured against each other.
    const auto out = harness.RunMono(std::vector<float>(3 * 79380, 0.25f), 64);
    const auto runs = Silences(out);
    ASSERT_GE(runs.size(), 2u);
    for (const auto& run : runs)
        EXPECT_EQ(run.second, length);
    EXPECT_EQ(runs[1].first - runs[0].first, 79380u);
    // Trigger t takes effect at sample t - 1: a trigger of 100 gives its first zero at index 99.
    // Trigger 0 is met only when the turn wraps, at index 79379.
    EXPECT_EQ(runs[0].first + 1, state.scratches[0].trigger == 0 ? 79380u : state.scratches[0].trigger);
}

TEST(VinylTest, ScratchChannelsPerLayout)
{
    struct Case
    {
        vyr::ChannelLayout layout;
        bool rightOnSecond;
    };
    // Only stereo plays the right-hand recording, on its second channel. In 5.1 channel 1 gets the
    // left one like all the others, so the choice depends on the layout and not on the channel
    // index alone.
    for (const Case c : {Case{vyr::ChannelLayout::Mono, false}, Case{vyr::ChannelLayout::Stereo, true},
                         Case{vyr::ChannelLayout::Surround51, false}})
    {
        auto vinyl = MakeVinyl();
        vinyl->SetParameter(Vinyl::GetScratchAmountId(), 10.0f);
        // 0 dB is a gain of 1, so the output over silence can be compared with the recording
        // directly.
        vinyl->SetParameter(Vinyl::GetScratchGainId(), 0.0f);
        EffectHarness harness(vinyl, c.layout, 44100.0f);
        auto& state = harness.LiveState<VinylState>();
        // The same offset as in the previous test: the scratch starts one sample before its
        // trigger value, and trigger 0 starts at the last sample of the turn.
        const std::uint32_t start = state.scratches[0].trigger == 0 ? 79379u : state.scratches[0].trigger - 1;
        const std::size_t left = Vinyl::kFirstScratch + 2 * state.scratches[0].kind;
        const auto out = harness.RunSilence(start + 200, 64);
        for (std::size_t ch = 0; ch < out.size(); ++ch)
        {
            const std::size_t buffer = (ch == 1 && c.rightOnSecond) ? left + 1 : left;
            for (std::size_t i = 0; i < 200; ++i)
                ASSERT_NEAR(out[ch][start + i], vinyl->GetBuffer(buffer)[i], 1e-6f)
                    << "channel " << ch << " of " << out.size() << " at " << i;
        }
    }
}

TEST(VinylTest, DustAtItsEnds)
{
    auto vinyl = MakeVinyl();
    vinyl->SetParameter(Vinyl::GetDustAmountId(), 100.0f);
    vinyl->SetParameter(Vinyl::GetDustGainId(), 0.0f);
    EffectHarness harness(vinyl, vyr::ChannelLayout::Mono, 44100.0f);
    auto& state = harness.LiveState<VinylState>();
    EXPECT_TRUE(state.dustActive);
    EXPECT_EQ(state.dustCountdown, 0u) << "no wait at 100";
    // Dust recordings are the first buffers, so this value is used as the buffer index as it
    // stands. It is copied before the run because the state may move on to another click once this
    // one has ended.
    const std::uint32_t first = state.dustRecording;
    // The run goes 64 samples past the click's end, but only the click is compared, as the next
    // one may already be sounding there.
    const auto out = harness.RunSilence(static_cast<std::uint32_t>(vinyl->GetBuffer(first).size()) + 64, 64);
    for (std::size_t i = 0; i < vinyl->GetBuffer(first).size(); ++i)
        ASSERT_FLOAT_EQ(out[0][i], vinyl->GetBuffer(first)[i]) << i;
    // Amount 0 stops the click that plays.
    vinyl->SetParameter(Vinyl::GetDustAmountId(), 0.0f);
    EXPECT_FALSE(state.dustActive);
    // Exact zeros from the first sample on mean the click is cut off at once, with neither a fade
    // nor a remainder.
    const auto after = harness.RunSilence(2048, 64);
    for (const float v : after[0])
        ASSERT_EQ(v, 0.0f);
    // A change during a wait draws a new wait below 5 s x (1 - amount / 100).
    vinyl->SetParameter(Vinyl::GetDustAmountId(), 50.0f);
    EXPECT_TRUE(state.dustActive);
    // 5 s x 0.5 x 44100 = 110250 samples, and the draw stays below it.
    EXPECT_LT(state.dustCountdown, 110250u);
}

TEST(VinylTest, NoiseOverSilenceAndTheNeverSleepingTail)
{
    auto vinyl = MakeVinyl();
    vinyl->SetParameter(Vinyl::GetElectricalNoiseGainId(), 0.0f);
    EffectHarness harness(vinyl, vyr::ChannelLayout::Stereo, 44100.0f);
    // One second covers the hum's 9551 samples more than four times, so the seam of the loop is
    // crossed four times.
    const auto out = harness.RunSilence(44100, 64);
    const std::vector<float>& hum = vinyl->GetBuffer(Vinyl::kElectrical);
    // The hum loops through every channel alike, seamlessly.
    for (std::size_t i = 0; i < out[0].size(); ++i)
    {
        ASSERT_FLOAT_EQ(out[0][i], hum[i % hum.size()]) << i;
        ASSERT_EQ(out[1][i], out[0][i]);
    }
    // The noise sounds without any input, so no finite tail would be right; -1 stands for a tail
    // without end.
    EXPECT_EQ(harness.Effect().GetTailLength(harness.Context()), -1);
}

TEST(VinylTest, RecordingsAtTheRecordedRate)
{
    EffectHarness harness(MakeVinyl(), vyr::ChannelLayout::Stereo, 44100.0f);
    const Vinyl& vinyl = static_cast<Vinyl&>(harness.Effect());
    const std::vector<float>& mechanical = vinyl.GetBuffer(Vinyl::kMechanical);
    ASSERT_EQ(mechanical.size(), 124930u);
    // At 44.1 kHz the buffers hold the stored 16-bit values divided by 32768, unaltered by
    // resampling. A stride of 997 checks 126 samples spread over the whole recording.
    for (std::size_t i = 0; i < mechanical.size(); i += 997)
        EXPECT_EQ(mechanical[i], vyr::vinyl::kMechanicalNoise.values[i] / 32768.0f);
    for (std::uint32_t k = 0; k < vyr::vinyl::kDustCount; ++k)
        EXPECT_EQ(vinyl.GetBuffer(k).size(), vyr::vinyl::kDustClicks[k].count - 1);
    for (std::uint32_t k = 0; k < vyr::vinyl::kScratchCount; ++k)
    {
        EXPECT_EQ(vinyl.GetBuffer(Vinyl::kFirstScratch + 2 * k).size(),
                  vyr::vinyl::kScratches[k].count / 2 - 1);
        EXPECT_EQ(vinyl.GetBuffer(Vinyl::kFirstScratch + 2 * k + 1).size(),
                  vyr::vinyl::kScratches[k].count / 2 - 1);
    }
    EXPECT_EQ(vinyl.GetBuffer(Vinyl::kElectrical).size(), 9551u);
}

TEST(VinylTest, MonoMixAveragesTheChannels)
{
    auto vinyl = MakeVinyl();
    vinyl->SetParameter(Vinyl::GetMixToMonoId(), true);
    // At 48 kHz the other defaults leave the signal untouched, as the first test shows, so the
    // average is the only change to expect.
    EffectHarness harness(vinyl, vyr::ChannelLayout::Stereo, 48000.0f);
    const std::vector<float> left = vyr::test::effects::Noise(512, 1, 0.5f);
    const std::vector<float> right = vyr::test::effects::Noise(512, 2, 0.5f);
    const auto out = harness.Run({left, right}, 64);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_FLOAT_EQ(out[0][i], (left[i] + right[i]) * 0.5f);
        // Both outputs carry the same computed mix, hence exact equality here, where the average
        // itself is allowed float rounding.
        ASSERT_EQ(out[1][i], out[0][i]);
    }
}

TEST(VinylTest, LegacyValuesOutsideTheRangesAreHeldWhereUsed)
{
    // Older documents set their values unclamped: a speed past the table, an era before it, a negative
    // scratch amount. They play as the nearest entries.
    tinyxml2::XMLDocument document;
    // Used as they stand, these values would index past the speed table or ask for a negative
    // number of scratches, and a dust amount of 250 would make the longest wait 5 s x (1 - 2.5),
    // which is negative.
    document.Parse("<Vinyl Name=\"V\" VinylRPMType=\"7\" VinylYear=\"-3\" VinylScratchAmount=\"-50\" "
                   "VinylWear=\"400\" VinylDustAmount=\"250\" VinylDustGain=\"0\"/>");
    auto vinyl = MakeVinyl();
    vinyl->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::legacy);
    // Loading keeps the 7 as written. The limit is applied where the state uses the value, so code
    // that reads the parameter must not take it to be in range.
    EXPECT_EQ(vinyl->GetParameter<std::int32_t>(Vinyl::GetRPMTypeId()), 7);
    EffectHarness harness(vinyl, vyr::ChannelLayout::Stereo, 44100.0f);
    auto& state = harness.LiveState<VinylState>();
    EXPECT_EQ(state.samplesPerRevolution, 33923u);
    EXPECT_EQ(state.scratchCount, 0u);
    EXPECT_EQ(state.wearLevel, 10u);
    // The era and the dust amount have no field checked here; a run with finite output covers
    // them.
    const auto out = harness.Run({vyr::test::effects::Noise(8192, 4, 0.5f)}, 64);
    for (const auto& channel : out)
        for (const float v : channel)
            ASSERT_TRUE(std::isfinite(v));
    // The same names in a current document are not read.
    auto current = MakeVinyl();
    current->LoadState(document.FirstChildElement(), vyr::ElementLoadContext{}, vyr::DocumentFormat::current);
    EXPECT_EQ(current->GetParameter<std::int32_t>(Vinyl::GetRPMTypeId()), 0);
}

TEST(VinylTest, AWearWithinTheSameLevelAndAnEmptyBlockChangeNothing)
{
    const std::vector<float> first = vyr::test::effects::Noise(1024, 5, 0.8f);
    const std::vector<float> second = vyr::test::effects::Noise(1024, 6, 0.8f);
    auto steady = MakeVinyl();
    // 11 percent is wear level 1 after rounding, and so is the 14 used below.
    steady->SetParameter(Vinyl::GetWearId(), 11.0f);
    auto moved = MakeVinyl();
    moved->SetParameter(Vinyl::GetWearId(), 11.0f);
    EffectHarness a(steady, vyr::ChannelLayout::Mono, 48000.0f);
    EffectHarness b(moved, vyr::ChannelLayout::Mono, 48000.0f);
    // Both effects must agree before one is changed, otherwise a later difference would say
    // nothing about the change.
    EXPECT_EQ(a.RunMono(first, 64), b.RunMono(first, 64));
    // 14 keeps level 1: the filters run on with their histories.
    moved->SetParameter(Vinyl::GetWearId(), 14.0f);
    // The histories still hold the end of the first noise, so filters restarted by the change to
    // 14 would differ from the steady effect in the first samples.
    EXPECT_EQ(a.RunMono(second, 64), b.RunMono(second, 64));
    // Level 2 restarts them from silence.
    moved->SetParameter(Vinyl::GetWearId(), 20.0f);
    EXPECT_EQ(b.LiveState<VinylState>().wearLevel, 2u);

    auto& state = b.LiveState<VinylState>();
    const std::uint32_t rotation = state.rotation;
    const std::uint32_t hum = state.electricalPosition;
    vyr::MemoryPool scratch(1 << 12);
    // With no frames to process the channel pointer must not be followed, so a null one is enough.
    // Neither the turn nor the hum may advance.
    float* channels[1] = {nullptr};
    state.Process(*moved, 0, channels, 1, scratch);
    EXPECT_EQ(state.rotation, rotation);
    EXPECT_EQ(state.electricalPosition, hum);
}

TEST(VinylTest, AClickThatPlaysFinishesWhenTheAmountChanges)
{
    auto vinyl = MakeVinyl();
    vinyl->SetParameter(Vinyl::GetDustAmountId(), 100.0f);
    EffectHarness harness(vinyl, vyr::ChannelLayout::Mono, 44100.0f);
    auto& state = harness.LiveState<VinylState>();
    // One silent block gets the click going. At 100 percent there is no wait, so its position has
    // to be above 0 afterwards.
    harness.Run({std::vector<float>(64, 0.0f)}, 64);
    const std::uint32_t playing = state.dustRecording;
    const std::uint32_t position = state.dustPosition;
    ASSERT_GT(position, 0u);
    vinyl->SetParameter(Vinyl::GetDustAmountId(), 30.0f);
    EXPECT_EQ(state.dustRecording, playing);
    EXPECT_EQ(state.dustPosition, position);
    // A redraw at 30 percent could set a wait of up to 3.5 s. The countdown stays at 0 because a
    // playing click is left alone; only amount 0 stops it.
    EXPECT_EQ(state.dustCountdown, 0u);
}

TEST(VinylTest, VoicesTakeTheirFiltersFromTheirArena)
{
    auto vinyl = MakeVinyl();
    vinyl->SetParameter(Vinyl::GetWearId(), 60.0f);
    EffectHarness harness(vinyl, vyr::ChannelLayout::Stereo, 48000.0f);
    vyr::MemoryPool pool(1 << 16);
    auto* clone = static_cast<VinylState*>(vinyl->GetPrototypeState()->Clone(pool));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->filters.Channels(), 0u) << "a copy holds no filters";
    const vyr::MemoryPool::Position before = pool.GetPosition();
    // The filters are made here and not by Clone, out of the pool the copy was placed in. Position
    // is therefore noted between the two calls, to measure the filters alone.
    clone->Prepare(512, 48000.0f);
    EXPECT_EQ(clone->filters.Channels(), 2u);
    // Subtracting the two pointers has a meaning only inside one block, so this has to hold before
    // the size is taken.
    ASSERT_EQ(pool.GetPosition().block, before.block);
    // VoiceBytes is an upper bound for two channels: a voice that reserves that much must never
    // need more.
    EXPECT_LE(static_cast<std::size_t>(pool.GetPosition().pointer - before.pointer),
              vyr::VinylFilterBank::VoiceBytes(2));
    EXPECT_EQ(clone->wearLevel, 6u);
    // The clone lives in the pool's memory, so it is ended by calling its destructor and must not
    // be deleted. This has to happen while the pool still exists.
    clone->~VinylState();
}
} // namespace vinyl_test
