// A layer renders sample-accurately: slices of the block end at its events (controllers that change no voice
// excepted), held-back events come at their beat, a MIDI-muted layer takes no notes, and a busy voice lock
// skips the slice. A voice pass gives the scratch memory each voice's render took back after it, and keeps
// what a start took for the rest of the block.
#include "Vyr/Engine/Runtime/EngineTestSupport.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::Layer;
using vyr::VoiceContext;
using vyr::test::layer::Controller;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

/** A fake keygroup whose voices take scratch memory as they start, filled with their key and read by every
    later render of the block, and as they render, filled with a mark no start writes. */
class ScratchTakingKeygroup : public FakeKeygroup
{
  public:
    static constexpr std::size_t kStartFloats = 24;
    static constexpr std::size_t kRenderFloats = 40;

    void BeginVoice(vyr::RenderContext& context, VoiceContext& voice) override
    {
        FakeKeygroup::BeginVoice(context, voice);
        float* taken = context.GetScratchPool().AllocateArray<float>(kStartFloats);
        ASSERT_NE(taken, nullptr);
        std::fill(taken, taken + kStartFloats, static_cast<float>(voice.GetKey()));
        starts.push_back({voice.GetKey(), taken});
    }

    void RenderVoice(vyr::RenderContext& context, VoiceContext& voice, std::uint32_t frames) override
    {
        for (const StartTaken& start : starts)
            startsKept = startsKept &&
                         std::all_of(start.memory, start.memory + kStartFloats,
                                     [&](float value) { return value == static_cast<float>(start.key); });
        float* taken = context.GetScratchPool().AllocateArray<float>(kRenderFloats);
        ASSERT_NE(taken, nullptr);
        std::fill(taken, taken + kRenderFloats, -1.0f);
        renderMemory.push_back(taken);
        FakeKeygroup::RenderVoice(context, voice, frames);
    }

    /** What the block's starts took; the scratch pool is rewound with the next block. */
    struct StartTaken
    {
        int key;
        const float* memory;
    };
    std::vector<StartTaken> starts;
    std::vector<const float*> renderMemory;
    bool startsKept = true;
};

TEST(LayerRenderTest, AVoiceSoundsFromItsNoteOnAndIsReleasedAtItsNoteOff)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    keygroup.level = 0.25f;
    rig.Render({NoteOn(100, 60), NoteOff(300, 60)});
    EXPECT_EQ(rig.Out(99), 0.0f);
    EXPECT_FLOAT_EQ(rig.Out(100), 0.25f);
    EXPECT_FLOAT_EQ(rig.Out(511), 0.25f) << "the fake keeps sounding in its release";
    ASSERT_EQ(keygroup.begun.size(), 1u);
    EXPECT_EQ(keygroup.begun[0].offset, 100u);
    ASSERT_EQ(keygroup.released.size(), 1u);
    EXPECT_EQ(keygroup.released[0].offset, 300u);
}

TEST(LayerRenderTest, OnlyControllersThatChangeVoicesCutTheBlock)
{
    struct Case
    {
        int controller;
        int slices;
    };
    for (const Case& c : {Case{7, 1}, Case{1, 1}, Case{64, 2}, Case{123, 2}})
    {
        LayerRig rig;
        FakeKeygroup& keygroup = rig.Add();
        rig.Render({NoteOn(0, 60)});
        const int before = keygroup.renders;
        rig.Render({Controller(200, c.controller, 0)});
        EXPECT_EQ(keygroup.renders - before, c.slices) << "controller " << c.controller;
    }
}

TEST(LayerRenderTest, AHeldBackNoteStartsAtItsBeatWithItsWaitDone)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.layer->DeferEvent(rig.context, NoteOn(0, 60), Layer::kNextBeat, keygroup);
    rig.context.samplesToNextBeat = 20000.0;
    rig.Render();
    EXPECT_TRUE(keygroup.handled.empty()) << "the beat is further than this block";

    rig.context.samplesToNextBeat = 100.0;
    rig.Render({NoteOn(50, 40), NoteOn(300, 42)});
    ASSERT_EQ(keygroup.handled.size(), 3u);
    EXPECT_EQ(keygroup.handled[0].key, 40);
    EXPECT_EQ(keygroup.handled[1].key, 60);
    EXPECT_EQ(keygroup.handled[1].offset, 100u) << "between the block's own events, at the beat";
    EXPECT_EQ(keygroup.handled[1].event.reserved, 1) << "marked as having waited";
    EXPECT_EQ(keygroup.handled[2].key, 42);

    rig.Render();
    EXPECT_EQ(keygroup.handled.size(), 3u) << "released once";
}

TEST(LayerRenderTest, AMidiMutedLayerTakesNoNotesButItsVoicesGoOn)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.Render({NoteOn(0, 60)});
    rig.layer->SetMidiMute(true);
    rig.Render({NoteOn(0, 64), NoteOff(0, 60)});
    EXPECT_EQ(rig.layer->GetVoiceCount(), 1u);
    EXPECT_TRUE(keygroup.released.empty());
    EXPECT_FLOAT_EQ(rig.Out(10), 1.0f);
}

TEST(LayerRenderTest, ABusyVoiceLockSkipsTheSliceAndTheVoicesWait)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    {
        vyr::test::LockHolder holder(rig.layer->GetVoiceLock());
        rig.Render({NoteOn(0, 60)});
        EXPECT_EQ(keygroup.renders, 0);
        EXPECT_EQ(rig.Out(0), 0.0f);
        // Voices start only under the lock, which a thread killing a keygroup's voices holds: the note-on
        // waits in the queue.
        EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    }
    rig.Render();
    EXPECT_EQ(keygroup.renders, 1);
    ASSERT_EQ(rig.layer->GetVoiceCount(), 1u);
    EXPECT_EQ(rig.Voices()[0]->GetState(), VoiceContext::State::Playing);
}

TEST(LayerRenderTest, AVoicePassGivesBackWhatEachRenderTookAndKeepsWhatAStartTook)
{
    // Voices starting in the pass between voices that render: the starts' memory outlives the renders that
    // follow in the block, and every render of a block without a start begins where the pass began.
    LayerRig rig;
    auto& keygroup = static_cast<ScratchTakingKeygroup&>(rig.Add(new ScratchTakingKeygroup()));
    const auto block = [&](std::initializer_list<Event> events)
    {
        keygroup.starts.clear();
        keygroup.renderMemory.clear();
        rig.Render(events, 64);
    };
    block({NoteOn(0, 60), NoteOn(0, 61)});
    block({NoteOn(0, 62), NoteOn(0, 63), NoteOn(0, 64)});
    EXPECT_EQ(keygroup.starts.size(), 3u);
    EXPECT_EQ(keygroup.renderMemory.size(), 5u);
    EXPECT_TRUE(keygroup.startsKept) << "a later voice's render wrote over what a start took";
    block({});
    ASSERT_EQ(keygroup.renderMemory.size(), 5u);
    EXPECT_TRUE(std::all_of(keygroup.renderMemory.begin(), keygroup.renderMemory.end(),
                            [&](const float* memory) { return memory == keygroup.renderMemory.front(); }))
        << "each render's memory given back before the next voice's";
}

/** A fake keygroup that lets its voices render on past a note-on while its renders have reached no shared
    state, as a keygroup does, and whose render of one key reads such a state; it logs each render's frames. */
class PrivateRenderKeygroup : public FakeKeygroup
{
  public:
    bool StartsVoicesAlone(const Event&) const noexcept override { return VoicesHaveStayedPrivate(); }

    void RenderVoice(vyr::RenderContext& context, VoiceContext& voice, std::uint32_t frames) override
    {
        if (voice.GetKey() == sharedReadKey)
            context.NoteSharedVoiceRead();
        renderedFrames.push_back({voice.GetKey(), frames});
        FakeKeygroup::RenderVoice(context, voice, frames);
    }

    int sharedReadKey = -1;
    std::vector<std::pair<int, std::uint32_t>> renderedFrames;
};

TEST(LayerRenderTest, VoicesRenderOnPastANoteOnUntilARenderReadsASharedState)
{
    // A render that reads no shared state is noted once for its source, and then every such render finds
    // the voices private; one render that reads a shared state ends that for the source and the layer.
    struct Case
    {
        const char* name;
        int sharedReadKey;
        std::vector<std::pair<int, std::uint32_t>> expected;
    };
    const std::vector<Case> cases = {
        {"private renders", -1, {{60, 128}, {60, 128}, {62, 128 - 40}, {60, 128}, {62, 128}, {64, 128 - 40}}},
        // The voice of 60 reads a shared state in the first block: the later note-ons cut the block.
        {"a shared read", 60, {{60, 128}, {60, 40}, {60, 128 - 40}, {62, 128 - 40}, {60, 40}, {62, 40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LayerRig rig;
        auto& keygroup = static_cast<PrivateRenderKeygroup&>(rig.Add(new PrivateRenderKeygroup()));
        keygroup.sharedReadKey = c.sharedReadKey;
        rig.Render({NoteOn(0, 60)}, 128);
        rig.Render({NoteOn(40, 62)}, 128);
        rig.Render({NoteOn(40, 64)}, 128);
        std::vector<std::pair<int, std::uint32_t>> rendered = keygroup.renderedFrames;
        // The last block's renders past the note-on's cut are not compared.
        rendered.resize(std::min(rendered.size(), c.expected.size()));
        EXPECT_EQ(rendered, c.expected);
    }
}
} // namespace
