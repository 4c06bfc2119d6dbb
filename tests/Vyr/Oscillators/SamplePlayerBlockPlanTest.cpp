// A sample voice's kept block plan through the whole instrument (engine, part, program, layer, keygroup): each
// case plays a note twice, once as it plays (the plan renders the steady blocks) and once with every plan
// dropped before each block (a setter that stores the same interpolation mode moves the player's plan count),
// so that every block takes the general way. Both must give the same samples, bit for bit, whatever happens
// between two blocks or inside one: a tuning, a voice's pitch, the reference pitch, the gain, the
// interpolation mode, an edit of the data (moved to new memory, with and without its version raised), a loop
// end, the sample's end.
#include "SamplePlayerTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/DSP/Vector/Int16Conversion.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/Layer.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"
#include "Vyr/Samples/MemorySample.h"
#include "Vyr/Samples/SampleRef.h"
#include "Vyr/Samples/Streaming/StreamingEngine.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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
    std::vector<float> values(frames);
    for (std::uint32_t f = 0; f < frames; ++f)
        values[f] = 0.2f * std::sin(0.03f * static_cast<float>(f));
    {
        vyr::ScopedSampleDataWrite hold(reference.dataLock);
        vyr::MemorySample& memory = *reference.GetMemorySample();
        const void* before = memory.GetRawData();
        const std::uint32_t channels = reference.GetInfo().channels;
        // Blocks of the old data's size (16-bit or float) take the place it left, so that shrinking back
        // cannot land there again, whatever the allocator reuses first.
        std::vector<std::unique_ptr<char[]>> blockers;
        // A buffer next to the heap's free top grows into it where it stands: the top is trimmed first, and
        // a grow that still stays put is tried again, larger.
        for (std::uint32_t tailFrames = 48000; memory.GetRawData() == before && tailFrames <= 768000;
             tailFrames *= 4)
        {
            malloc_trim(0);
            const std::vector<float> tail(std::size_t{tailFrames} * channels, 0.5f);
            memory.Insert(frames, tail.data(), tailFrames);
            for (const std::size_t width : {sizeof(std::int16_t), sizeof(float)})
                blockers.emplace_back(std::make_unique<char[]>(std::size_t{frames} * channels * width));
            memory.Remove(frames, frames + tailFrames);
        }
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
/** A steady voice whose oscillator reads its frames and mixes them straight into the layer's bus in one call:
    the keygroup under "Amp. Env" (its sustain held after a short decay), played once as it plays and once with
    a unity insert, which keeps every voice of the keygroup on the general way (its own bus filled, then
    mixed). */
struct FusedMixCase
{
    const char* what;
    std::uint32_t channels = 1;
    float pan = -0.5f;
    float sustain = 0.2f;
    std::uint32_t frames = 64;
    /** One voice writes over the layer's silent bus; a second one adds to it. */
    std::vector<int> keys = {62, 65};
    std::int32_t interpolation = 1;
    std::optional<WavLoop> loop;
    /** Both runs with the readers and mixes of the processor path without AVX2. */
    bool baseline = false;
    /** Made before the block a third of the way in. */
    std::function<void(SamplerRig&)> change;
    /** Whether the voices' steady blocks mix as they read; none: either (only the samples are compared). */
    std::optional<bool> mixes = true;
    /** Whether the block right after the change mixes as it reads; none: either. */
    std::optional<bool> mixesAtChange;
    /** Whether the change ends the voices (a sample no longer loaded is not ready to play). */
    bool voicesEnd = false;
    /** The sustain pedal lifted at this frame of every block from the second, slicing the voices' blocks
        there; none if negative. */
    std::int64_t pedalUpAt = -1;
};

struct FusedMixPlayed
{
    /** Both channels of the output, block after block. */
    std::vector<float> left;
    std::vector<float> right;
    std::uint32_t mixedBlocks = 0;
    std::uint32_t mixedAtChange = 0;
};

std::uint32_t CountFusedMixedBlocks(SamplerRig& s)
{
    std::uint32_t mixed = 0;
    for (const auto& entry : s.rig.layer->GetVoices().InOrder())
        mixed += s.rig.keygroup->GetOscillatorMixedBlocks(*entry.voice);
    return mixed;
}

/** Drops the loaded flag of the player's pooled sample while its memory data stays and plays: a streamed load
    of its file, gone meanwhile, fails. With `reload`, a load in memory then raises the flag again. */
void FailStreamedLoad(SamplerRig& s, bool reload)
{
    const vyr::Path path = s.player->GetSample()->GetPath();
    std::remove(s.File("fused.wav").c_str());
    vyr::StreamingEngine::Acquire();
    vyr::SampleRef* streamed = vyr::SampleRef::Acquire(path, vyr::SampleRef::kStreamed);
    EXPECT_FALSE(streamed->IsLoaded());
    vyr::SampleRef::Release(streamed, vyr::SampleRef::kStreamed);
    vyr::StreamingEngine::Release();
    if (!reload)
        return;
    vyr::SampleRef* memory = vyr::SampleRef::Acquire(path, vyr::SampleRef::kInMemory);
    EXPECT_TRUE(memory->IsLoaded());
    vyr::SampleRef::Release(memory, vyr::SampleRef::kInMemory);
}

FusedMixPlayed PlayFusedMix(const FusedMixCase& c, bool general)
{
    SamplerRig s;
    s.rig.program->SetStreaming(false);
    // Two channels that differ, so that a side taken for the other is heard.
    constexpr std::uint32_t kLength = 48000;
    std::vector<std::int16_t> values;
    for (std::uint32_t f = 0; f < kLength; ++f)
        for (std::uint32_t ch = 0; ch < c.channels; ++ch)
            values.push_back(static_cast<std::int16_t>(
                std::lround((ch == 0 ? 16000.0 : 9000.0) * std::sin((ch == 0 ? 0.0577 : 0.0291) * f))));
    WriteSamplerWav(s.File("fused.wav"), c.channels, 48000, values, c.loop);
    s.player->LoadSample(vyr::Path(vyr::String(s.File("fused.wav").c_str())));
    s.player->SetInterpolationMode(c.interpolation);
    vyr::test::AddAmpEnvelope(*s.rig.keygroup, {.attack = 0.005f, .decay = 0.02f, .sustain = c.sustain});
    s.rig.keygroup->SetParameter(vyr::Keygroup::GetPanId(), c.pan);
    if (general)
        s.rig.keygroup->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    std::vector<vyr::Event> starts;
    for (const int key : c.keys)
        starts.push_back(KeyDown(key));
    const int blocks = static_cast<int>(0.3 * 48000.0) / static_cast<int>(c.frames);
    FusedMixPlayed played;
    for (int b = 0; b < blocks; ++b)
    {
        if (c.change && b == blocks / 3)
            c.change(s);
        const std::uint32_t mixedBefore = b == blocks / 3 ? CountFusedMixedBlocks(s) : 0;
        std::vector<vyr::Event> events = b == 0 ? starts : std::vector<vyr::Event>{};
        if (b > 0 && c.pedalUpAt >= 0)
            events.emplace_back(c.pedalUpAt, static_cast<int>(vyr::EventType::Controller), 0, 0, 64, 0);
        s.rig.Block(events, c.frames);
        if (b == blocks / 3)
            played.mixedAtChange = std::max(CountFusedMixedBlocks(s), mixedBefore) - mixedBefore;
        for (std::uint32_t n = 0; n < c.frames; ++n)
        {
            played.left.push_back(s.rig.LastBlock(0, n));
            played.right.push_back(s.rig.LastBlock(1, n));
        }
    }
    EXPECT_EQ(s.rig.layer->GetVoiceCount(), c.voicesEnd ? 0u : c.keys.size());
    played.mixedBlocks = CountFusedMixedBlocks(s);
    return played;
}

/** Sets the processor path for the scope and restores the one before. */
struct FusedMixPathScope
{
    explicit FusedMixPathScope(bool baseline) : before(vyr::GetInt16ConversionPath())
    {
        if (baseline)
            vyr::SetInt16ConversionPath(vyr::Int16ConversionPath::Baseline);
    }
    ~FusedMixPathScope() { vyr::SetInt16ConversionPath(before); }
    vyr::Int16ConversionPath before;
};

TEST(SamplePlayerBlockPlan, AVoiceMixedAsItIsReadSoundsAsItsBusMixedAfterwards)
{
    if (vyr::GetInt16ConversionPath() != vyr::Int16ConversionPath::Avx2)
        GTEST_SKIP() << "the fused mix reads eight lanes at a time with AVX2";
    const auto setGain = [](float gain)
    { return [gain](SamplerRig& s) { s.rig.keygroup->SetParameterDeferred(vyr::Keygroup::GetGainId(), gain, true); }; };
    const auto setPan = [](float pan)
    { return [pan](SamplerRig& s) { s.rig.keygroup->SetParameterDeferred(vyr::Keygroup::GetPanId(), pan, true); }; };
    const std::vector<FusedMixCase> cases = {
        // A lone voice's oscillator runs its modulation pass every block here: its blocks fill its bus.
        {.what = "one channel, one voice (written over)", .keys = {62}, .mixes = std::nullopt},
        {.what = "one channel, two voices (written over, then added)"},
        {.what = "one channel at the centre, blocks of 128", .pan = 0.0f, .frames = 128},
        {.what = "one channel, blocks of 32", .frames = 32},
        {.what = "one channel, blocks of 96", .frames = 96},
        {.what = "two channels, scaled by the sustain", .channels = 2, .pan = 0.0f},
        {.what = "two channels at unity", .channels = 2, .pan = 0.0f, .sustain = 1.0f, .frames = 128},
        // The route planned again: its new factors, or no kernel where it has no fused form any more.
        {.what = "one channel, the pan moved mid-note", .change = setPan(0.3f)},
        {.what = "one channel, the pan moved hard right mid-note (one side silent)", .change = setPan(1.0f)},
        {.what = "two channels, the pan moved off the centre mid-note",
         .channels = 2,
         .pan = 0.0f,
         .change = setPan(0.4f)},
        {.what = "two channels, the gain moved mid-note", .channels = 2, .pan = 0.0f, .change = setGain(0.7f)},
        {.what = "two channels, the gain moved to unity mid-note",
         .channels = 2,
         .pan = 0.0f,
         .sustain = 0.5f,
         .change = setGain(2.0f)},
        // The oscillator's own gain scales its bus after the read: its blocks from then on fill the bus.
        {.what = "two channels, the oscillator's gain moved mid-note",
         .channels = 2,
         .pan = 0.0f,
         .change = [](SamplerRig& s) { s.player->SetParameterDeferred(Oscillator::GetGainId(), 0.5f, true); }},
        // What the player's plan stands on, moved under a steady voice: its kernel must not read on.
        {.what = "one channel, the oscillator's fine tune mid-note",
         .change = [](SamplerRig& s) { s.player->SetParameter(Oscillator::GetFineTuneId(), std::int32_t{30}); }},
        {.what = "two channels, the interpolation moved to cubic mid-note",
         .channels = 2,
         .pan = 0.0f,
         .change = [](SamplerRig& s) { s.player->SetInterpolationMode(2); }},
        {.what = "two channels, data moved and rewritten, version raised",
         .channels = 2,
         .pan = 0.0f,
         .change = [](SamplerRig& s) { MoveAndRewrite(s, true); }},
        {.what = "one channel, data moved and rewritten, version not yet raised",
         .change = [](SamplerRig& s) { MoveAndRewrite(s, false); }},
        // The sample's version and loaded flag, moved under a steady voice without a write: the block after
        // takes the usual lane (the version's resync), and mixes again once the voice has caught up.
        {.what = "one channel, version raised without a write",
         .change = [](SamplerRig& s) { s.player->GetSample()->BumpVersion(); },
         .mixesAtChange = false},
        {.what = "two channels, the sample's loaded flag dropped mid-note",
         .channels = 2,
         .pan = 0.0f,
         .change = [](SamplerRig& s) { FailStreamedLoad(s, false); },
         .mixes = std::nullopt,
         .voicesEnd = true},
        {.what = "two channels, the sample's loaded flag dropped and raised again mid-note",
         .channels = 2,
         .pan = 0.0f,
         .change = [](SamplerRig& s) { FailStreamedLoad(s, true); },
         .mixesAtChange = true},
        // Loop ends inside blocks, many times: those blocks take the general way, the rest mix.
        {.what = "one channel through a forward loop", .loop = WavLoop{0, 2000, 3999}},
        {.what = "two channels through an alternating loop",
         .channels = 2,
         .pan = 0.0f,
         .loop = WavLoop{1, 2000, 3499}},
        // A count off whole eights would overlap its last eight: added twice. The general way's.
        {.what = "one channel, blocks of 100", .frames = 100, .mixes = false},
        {.what = "two channels, blocks of 36", .channels = 2, .pan = 0.0f, .frames = 36, .mixes = false},
        // No steady linear read: the read's own bus.
        {.what = "a step of 1", .keys = {60}, .mixes = false},
        {.what = "two channels, cubic", .channels = 2, .pan = 0.0f, .interpolation = 2, .mixes = false},
        {.what = "one channel, nearest", .interpolation = 0, .mixes = false},
        // Off the centre a stereo voice's balance is not one of the kernels.
        {.what = "two channels off the centre", .channels = 2, .pan = 0.4f, .mixes = false},
        // Without AVX2 the route's kernels and the reads are the baseline's.
        {.what = "one channel, the baseline path", .baseline = true, .mixes = false},
        {.what = "two channels, the baseline path", .channels = 2, .pan = 0.0f, .baseline = true, .mixes = false},
    };
    for (const FusedMixCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FusedMixPathScope path(c.baseline);
        const FusedMixPlayed lane = PlayFusedMix(c, false);
        const FusedMixPlayed general = PlayFusedMix(c, true);
        EXPECT_EQ(general.mixedBlocks, 0u);
        if (c.mixes == true)
            EXPECT_GT(lane.mixedBlocks, static_cast<std::uint32_t>(0.05 * 48000.0 / c.frames))
                << "the sustain's blocks mix as they read";
        else if (c.mixes == false)
            EXPECT_EQ(lane.mixedBlocks, 0u);
        if (c.mixesAtChange.has_value())
            EXPECT_EQ(lane.mixedAtChange != 0, *c.mixesAtChange) << "mixed blocks after the change";
        for (const auto& [played, reference, side] :
             {std::tuple{&lane.left, &general.left, "left"}, std::tuple{&lane.right, &general.right, "right"}})
        {
            ASSERT_EQ(played->size(), reference->size());
            std::size_t firstDifference = played->size();
            for (std::size_t n = 0; n < played->size() && firstDifference == played->size(); ++n)
                if ((*played)[n] != (*reference)[n])
                    firstDifference = n;
            EXPECT_EQ(firstDifference, played->size())
                << side << ": first different frame " << firstDifference << ", block " << firstDifference / c.frames;
        }
    }
}
TEST(SamplePlayerBlockPlan, AVoiceMixedAsItIsReadInsideABlockSoundsAsItsBusMixedAfterwards)
{
    if (vyr::GetInt16ConversionPath() != vyr::Int16ConversionPath::Avx2)
        GTEST_SKIP() << "the fused mix reads eight lanes at a time with AVX2";
    // Every block sliced in two of the plan's length: the second slice lands past frame 0 of the layer's bus.
    const std::vector<FusedMixCase> cases = {
        {.what = "one channel, two voices, blocks of 32 sliced at 16", .frames = 32, .pedalUpAt = 16},
        {.what = "one channel at the centre, blocks of 16 sliced at 8", .pan = 0.0f, .frames = 16, .pedalUpAt = 8},
        {.what = "two channels, scaled by the sustain, blocks of 32 sliced at 16",
         .channels = 2,
         .pan = 0.0f,
         .frames = 32,
         .pedalUpAt = 16},
        {.what = "two channels at unity, blocks of 32 sliced at 16",
         .channels = 2,
         .pan = 0.0f,
         .sustain = 1.0f,
         .frames = 32,
         .pedalUpAt = 16},
    };
    for (const FusedMixCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FusedMixPlayed lane = PlayFusedMix(c, false);
        const FusedMixPlayed general = PlayFusedMix(c, true);
        EXPECT_EQ(general.mixedBlocks, 0u);
        const auto blocks = static_cast<std::uint32_t>(0.3 * 48000.0) / c.frames;
        EXPECT_GT(lane.mixedBlocks, blocks) << "both slices of the sustain's blocks mix as they read";
        for (const auto& [played, reference, side] :
             {std::tuple{&lane.left, &general.left, "left"}, std::tuple{&lane.right, &general.right, "right"}})
        {
            ASSERT_EQ(played->size(), reference->size());
            const auto [at, unused] = std::mismatch(played->begin(), played->end(), reference->begin());
            const auto firstDifference = static_cast<std::size_t>(at - played->begin());
            EXPECT_EQ(firstDifference, played->size())
                << side << ": first different frame " << firstDifference << ", block " << firstDifference / c.frames;
        }
    }
}
} // namespace block_plan
