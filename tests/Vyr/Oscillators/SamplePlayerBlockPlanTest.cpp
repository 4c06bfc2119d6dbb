// A sample voice's kept block plan through the whole instrument (engine, part, program, layer, keygroup): each
// case plays a note twice, once as it plays (the plan renders the steady blocks) and once with every plan
// dropped before each block (a setter that stores the same interpolation mode moves the player's plan count),
// so that every block takes the general way. Both must give the same samples, bit for bit, whatever happens
// between two blocks or inside one: a tuning, a voice's pitch, the reference pitch, the gain, the
// interpolation mode, an edit of the data (moved to new memory, with and without its version raised), a loop
// end, the sample's end.
#include "SamplePlayerTestSupport.h"

#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace block_plan
{
using vyr::Oscillator;
using vyr::SamplePlayer;
using vyr::test::instrument::KeyDown;
using vyr::test::sampler::SamplerRig;
using vyr::test::sampler::SamplerSine;
using vyr::test::sampler::WavLoop;
using vyr::test::sampler::WriteSamplerWav;

constexpr std::uint32_t kBlock = 64;
constexpr int kBlocks = 60;
/** The block before which a case's change is made. */
constexpr int kChangeBlock = 30;
constexpr std::uint32_t kFrames = 6000;

/** A parameter of the rig's one voice ("Pitch", "Gain"), as the layer hands a voice its per-voice parameter
    events. */
void SetVoiceParameter(SamplerRig& s, vyr::ParameterId id, float value)
{
    ASSERT_EQ(s.rig.layer->GetVoiceCount(), 1u);
    vyr::VoiceContext& voice = *s.rig.layer->GetVoices().InOrder().front().voice;
    vyr::Event event = vyr::Event::Make(vyr::EventType::SetFloatParameter, 0);
    event.data1 = static_cast<std::int32_t>(id);
    event.data2 = vyr::Event::kParameterOfVoice;
    event.parameter.floatValue = value;
    s.rig.context.SetCurrentVoice(&voice);
    s.rig.keygroup->ApplyVoiceParameter(s.rig.context, voice, event);
    s.rig.context.SetCurrentVoice(nullptr);
}

/** Moves the sample's data to new memory under the write lock (growing it far past its buffer, then back)
    and writes a quieter sine there. */
void MoveAndRewrite(SamplerRig& s, bool raiseVersion)
{
    vyr::SampleRef& reference = *s.player->GetSample();
    const std::uint32_t frames = reference.GetInfo().frames;
    const std::vector<float> tail(96000, 0.5f);
    std::vector<float> values(frames);
    for (std::uint32_t f = 0; f < frames; ++f)
        values[f] = 0.2f * std::sin(0.03f * static_cast<float>(f));
    {
        vyr::ScopedSampleDataWrite hold(reference.dataLock);
        vyr::MemorySample& memory = *reference.GetMemorySample();
        const void* before = memory.GetRawData();
        const std::uint32_t channels = reference.GetInfo().channels;
        memory.Insert(frames, tail.data(), static_cast<std::uint32_t>(tail.size()) / channels);
        // Blocks of the old data's size (16-bit or float) take the place it left, so that shrinking back
        // cannot land there again, whatever the allocator reuses first.
        std::vector<std::unique_ptr<char[]>> blockers;
        for (const std::size_t width : {sizeof(std::int16_t), sizeof(float)})
            blockers.emplace_back(std::make_unique<char[]>(std::size_t{frames} * channels * width));
        memory.Remove(frames, frames + static_cast<std::uint32_t>(tail.size()) / channels);
        for (std::uint32_t c = 0; c < channels; ++c)
            memory.WriteChannel(0, c, values.data(), frames);
        EXPECT_NE(memory.GetRawData(), before) << "the data moved";
    }
    if (raiseVersion)
        reference.BumpVersion();
}

struct PlanCase
{
    const char* what;
    std::uint32_t frames = kFrames;
    std::uint32_t channels = 1;
    std::int32_t interpolation = 1;
    std::optional<WavLoop> loop;
    /** Made before kChangeBlock; none: the plan must serve the case's own boundaries. */
    std::function<void(SamplerRig&)> change;
    /** Whether the block after the change must take the general way (a gain is applied from the plan). */
    bool planFalls = true;
    /** The note played: two semitones up reads through the steady reads; the player's base note (60) reads
        at a step of exactly 1, whole frames copied, through its plan's general read. */
    int key = 62;
};

struct Played
{
    std::vector<float> out;
    std::uint64_t plannedBlocks = 0;
    /** Planned blocks during the block after the change. */
    std::uint64_t plannedAtChange = 0;
};

Played Play(const PlanCase& c, bool everyBlockGeneral, bool withChange)
{
    SamplerRig s;
    s.rig.program->SetStreaming(false);
    WriteSamplerWav(s.File("plan.wav"), c.channels, 48000, SamplerSine(c.frames, 441.0, 48000.0, c.channels),
                    c.loop);
    s.player->LoadSample(vyr::Path(vyr::String(s.File("plan.wav").c_str())));
    s.player->SetInterpolationMode(c.interpolation);
    Played played;
    for (int b = 0; b < kBlocks; ++b)
    {
        if (withChange && c.change && b == kChangeBlock)
            c.change(s);
        if (everyBlockGeneral)
            s.player->SetInterpolationMode(s.player->GetInterpolationMode());
        const std::uint64_t before = s.player->GetPlannedBlockCount();
        s.rig.Block(b == 0 ? std::vector<vyr::Event>{KeyDown(c.key)} : std::vector<vyr::Event>{}, kBlock);
        if (b == kChangeBlock)
            played.plannedAtChange = s.player->GetPlannedBlockCount() - before;
    }
    played.out = s.rig.out;
    played.plannedBlocks = s.player->GetPlannedBlockCount();
    return played;
}

TEST(SamplePlayerBlockPlan, APlannedBlockGivesTheGeneralWaysSamplesWhateverChangesBetweenOrInsideBlocks)
{
    const std::vector<PlanCase> cases = {
        {.what = "steady, one channel, linear"},
        {.what = "steady, two channels, linear", .channels = 2},
        {.what = "steady, one channel, nearest", .interpolation = 0},
        {.what = "steady, two channels, cubic", .channels = 2, .interpolation = 2},
        {.what = "steady, one channel, cubic", .interpolation = 2},
        // The loops' boundaries fall inside blocks, several times each.
        {.what = "a forward loop's ends", .frames = 2000, .loop = WavLoop{0, 1000, 1999}},
        {.what = "an alternating loop's turns", .frames = 2000, .channels = 2, .loop = WavLoop{1, 1000, 1499}},
        {.what = "the oscillator's fine tune",
         .change = [](SamplerRig& s) { s.player->SetParameter(Oscillator::GetFineTuneId(), std::int32_t{30}); }},
        {.what = "the oscillator's coarse tune",
         .change = [](SamplerRig& s) { s.player->SetParameter(Oscillator::GetCoarseTuneId(), std::int32_t{-1}); }},
        {.what = "the keygroup's fine tune", .change = [](SamplerRig& s) { s.rig.keygroup->SetFineTune(-40); }},
        {.what = "the program's coarse tune", .change = [](SamplerRig& s) { s.rig.program->SetCoarseTune(1); }},
        {.what = "the voice's pitch",
         .change = [](SamplerRig& s) { SetVoiceParameter(s, Oscillator::GetPitchId(), 0.75f); }},
        {.what = "the reference pitch", .change = [](SamplerRig& s) { s.rig.context.SetReferencePitch(446.0f); }},
        {.what = "the interpolation mode",
         .channels = 2,
         .change = [](SamplerRig& s) { s.player->SetInterpolationMode(2); }},
        {.what = "the voice's gain",
         .change = [](SamplerRig& s) { SetVoiceParameter(s, Oscillator::GetGainId(), 0.5f); },
         .planFalls = false},
        {.what = "data moved and rewritten, version raised",
         .channels = 2,
         .change = [](SamplerRig& s) { MoveAndRewrite(s, true); }},
        {.what = "data moved and rewritten, version not yet raised",
         .change = [](SamplerRig& s) { MoveAndRewrite(s, false); }},
        // At a step of exactly 1 the reads copy whole frames: the plan keeps the general read.
        {.what = "a step of 1, one channel, linear", .key = 60},
        {.what = "a step of 1, two channels, cubic", .channels = 2, .interpolation = 2, .key = 60},
        {.what = "a step of 1, two channels, nearest", .channels = 2, .interpolation = 0, .key = 60},
        {.what = "a step of 1 through a forward loop's ends",
         .frames = 2000,
         .loop = WavLoop{0, 1000, 1999},
         .key = 60},
        {.what = "a step of 1, the oscillator's fine tune",
         .change = [](SamplerRig& s) { s.player->SetParameter(Oscillator::GetFineTuneId(), std::int32_t{30}); },
         .key = 60},
        {.what = "a step of 1, the keygroup's fine tune",
         .change = [](SamplerRig& s) { s.rig.keygroup->SetFineTune(-40); },
         .key = 60},
        {.what = "a step of 1, data moved and rewritten, version not yet raised",
         .channels = 2,
         .change = [](SamplerRig& s) { MoveAndRewrite(s, false); },
         .key = 60},
    };
    for (const PlanCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Played planned = Play(c, false, true);
        const Played general = Play(c, true, true);
        EXPECT_EQ(general.plannedBlocks, 0u) << "the reference takes the general way throughout";
        EXPECT_GT(planned.plannedBlocks, static_cast<std::uint64_t>(kBlocks / 2)) << "the steady blocks are planned";
        ASSERT_EQ(planned.out.size(), general.out.size());
        std::size_t firstDifference = planned.out.size();
        for (std::size_t n = 0; n < planned.out.size() && firstDifference == planned.out.size(); ++n)
            if (planned.out[n] != general.out[n])
                firstDifference = n;
        EXPECT_EQ(firstDifference, planned.out.size())
            << "first different frame " << firstDifference << ", block " << firstDifference / kBlock;
        if (!c.change)
            continue;
        EXPECT_NE(planned.out, Play(c, false, false).out) << "the change is heard";
        if (c.planFalls)
        {
            EXPECT_EQ(planned.plannedAtChange, 0u) << "the block after the change takes the general way";
        }
    }
}

TEST(SamplePlayerBlockPlan, TheVoiceThatEndsInsideABlockEndsAsTheGeneralWayEndsIt)
{
    // A one-shot whose end falls inside a block: the planned run renders the blocks before it, the last block
    // takes the general way, and the voice ends on the same frame.
    const PlanCase oneShot{.what = "one shot", .frames = 3000};
    const Played planned = Play(oneShot, false, false);
    const Played general = Play(oneShot, true, false);
    EXPECT_GT(planned.plannedBlocks, 0u);
    EXPECT_EQ(planned.out, general.out);
    std::size_t last = 0;
    for (std::size_t n = 0; n < planned.out.size(); ++n)
        if (planned.out[n] != 0.0f)
            last = n;
    EXPECT_GT(last, 0u);
    EXPECT_LT(last, planned.out.size() - kBlock) << "the sample ended inside the render";
    EXPECT_NE((last + 1) % kBlock, 0u) << "inside a block, not at its end";
}
} // namespace block_plan
