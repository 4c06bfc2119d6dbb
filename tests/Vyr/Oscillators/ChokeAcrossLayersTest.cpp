// Two parts of one exclusive group, played block by block: a choke of the other part's voice waits while
// another thread holds that layer's voice lock, and the group's list keeps a voice ended outside the render
// (its context kept by the pool) until the next walk tells its ended life from a new one in the same context.
#include "InstrumentTestSupport.h"
#include "LayerVoiceLockHolder.h"

#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace
{
using vyr::test::instrument::Instrument;
using vyr::test::instrument::KeyDown;
using vyr::test::instrument::KeyUp;
using vyr::test::instrument::LayerVoiceLockHolder;

/** A note-on on another MIDI channel than the rig's part's (0). */
vyr::Event KeyDownOnChannel(int channel, int key)
{
    return vyr::Event(0, static_cast<int>(vyr::EventType::NoteOn), 0, channel, key, 100);
}

/** The rig's part and a second part on `secondChannel`, both in exclusive group 1 of the synth, each
    playing a sine. */
struct ChokeGroupParts
{
    explicit ChokeGroupParts(int secondChannel = 0)
    {
        second = std::make_shared<vyr::Part>(0, secondChannel, true);
        rig.synth->AddPart(second.get());
        secondProgram = Instrument::MakeProgram(&secondLayer, &secondKeygroup);
        Instrument::AddSine(*secondKeygroup);
        second->SetProgram(secondProgram.get());
        for (vyr::Part* part : {rig.part.get(), second.get()})
            part->SetExclusiveGroup(1);
        rig.AddSine();
        rig.engine->Prepare(vyr::test::instrument::kBlockSize, vyr::test::instrument::kSampleRate);
    }

    const vyr::ExclusiveGroupEntry& Group() const { return rig.synth->GetExclusiveGroups()[0]; }

    /** How often the context stands in the group's list, and under how many of those its current life. */
    std::pair<int, int> ListingsOf(const vyr::VoiceContext* voice) const
    {
        int listed = 0;
        int live = 0;
        for (std::size_t i = 0; i < Group().voices.size(); ++i)
            if (Group().voices[i] == voice)
            {
                ++listed;
                live += Group().owners[i].life == voice->GetLife() ? 1 : 0;
            }
        return {listed, live};
    }

    /** The second layer's voices end outside the render, as an editor ends them. */
    void KillSecondVoices() { static_cast<vyr::OscillatorKeygroupInterface*>(secondKeygroup)->KillVoices(); }

    Instrument rig;
    std::shared_ptr<vyr::Part> second;
    std::shared_ptr<vyr::Program> secondProgram;
    vyr::Layer* secondLayer = nullptr;
    vyr::Keygroup* secondKeygroup = nullptr;
};

TEST(ChokeAcrossLayers, ABusyLayersVoiceStaysListedAndTheGroupsNextTriggerChokesItOnceTheLockIsFree)
{
    // The second part listens to channel 1 alone: only the first part's triggers walk the list below.
    for (const bool busy : {false, true})
    {
        ChokeGroupParts parts(1);
        parts.rig.Block({KeyDownOnChannel(1, 60)});
        ASSERT_EQ(parts.secondLayer->GetVoiceCount(), 1u);
        vyr::VoiceContext* foreign = parts.secondLayer->GetVoices().InOrder().front().voice.get();
        {
            std::unique_ptr<LayerVoiceLockHolder> editor;
            if (busy)
                editor = std::make_unique<LayerVoiceLockHolder>(parts.secondLayer->GetVoiceLock());
            parts.rig.Block({KeyDown(62)});
        }
        EXPECT_EQ(foreign->IsStolen(), !busy) << "busy " << busy << ": choked at once unless its layer is busy";
        EXPECT_EQ(parts.ListingsOf(foreign), std::make_pair(busy ? 1 : 0, busy ? 1 : 0))
            << "busy " << busy << ": a voice left playing stays listed under its life";

        parts.rig.Block({KeyUp(62), KeyDown(64)});
        // Choked at once, it has faded out and ended by now.
        if (busy)
            EXPECT_TRUE(foreign->IsStolen()) << "the next trigger chokes it";
        EXPECT_EQ(parts.ListingsOf(foreign).first, 0) << "busy " << busy;
        EXPECT_EQ(parts.secondLayer->GetCountedVoices(), 0) << "busy " << busy << ": its layer counts it gone";
        parts.rig.Run(0.1);
        EXPECT_EQ(parts.secondLayer->GetVoiceCount(), 0u) << "busy " << busy << ": its fade ends it";
    }
}

TEST(ChokeAcrossLayers, AVoiceEndedOutsideTheRenderStaysListedThroughATrimAndTheNextWalkDropsIt)
{
    ChokeGroupParts parts;
    parts.rig.Block({KeyDown(60)});
    ASSERT_EQ(parts.Group().voices.size(), 2u) << "one trigger: both parts' voices listed together";
    vyr::VoiceContext* ended = parts.secondLayer->GetVoices().InOrder().front().voice.get();
    parts.KillSecondVoices();
    ASSERT_EQ(parts.secondLayer->GetVoiceCount(), 0u);
    EXPECT_EQ(parts.ListingsOf(ended), std::make_pair(1, 0)) << "listed still, under the life it ended";

    // With nothing to keep in reserve the pool deletes every idle context, but not one a list notes.
    vyr::VoiceContextPool& pool = vyr::VoiceContextPool::Instance();
    const auto target = static_cast<std::ptrdiff_t>(pool.GetReserveTarget());
    pool.AdjustReserveTarget(-target);
    pool.Trim();
    const std::size_t made = pool.GetNumCreated();
    pool.AdjustReserveTarget(target);
    EXPECT_EQ(made, parts.rig.layer->GetVoiceCount() + 1) << "the voices playing, and the listed context";
    EXPECT_TRUE(ended->IsListed());

    parts.rig.Block({KeyUp(60), KeyDown(61)});
    EXPECT_EQ(parts.Group().voices.size(), 2u) << "the new trigger's two voices alone";
    for (const vyr::VoiceContext* voice : parts.Group().voices)
        EXPECT_EQ(parts.ListingsOf(voice), std::make_pair(1, 1)) << "no entry of an ended life is left";
    EXPECT_EQ(parts.secondLayer->GetVoiceCount(), 1u);
    EXPECT_FALSE(parts.secondLayer->GetVoices().InOrder().front().voice->IsStolen());
    pool.TopUp();
}

TEST(ChokeAcrossLayers, AContextListedAgainUnderANewLifeIsToldApartFromItsStaleEntry)
{
    ChokeGroupParts parts;
    parts.rig.Block({KeyDown(60)});
    vyr::VoiceContext* first = parts.rig.layer->GetVoices().InOrder().front().voice.get();
    vyr::VoiceContext* reused = parts.secondLayer->GetVoices().InOrder().front().voice.get();
    parts.KillSecondVoices();
    ASSERT_EQ(parts.ListingsOf(reused), std::make_pair(1, 0));

    // The first part renders first: its new voice takes the context released last, whose stale entry its
    // own walk then meets.
    parts.rig.Block({KeyUp(60), KeyDown(61)});
    ASSERT_EQ(parts.rig.layer->GetVoiceCount(), 2u);
    ASSERT_EQ(parts.rig.layer->GetVoices().InOrder().back().voice.get(), reused)
        << "the pool hands the context released last to the next voice";
    EXPECT_TRUE(first->IsStolen()) << "the earlier trigger's voice is choked";
    EXPECT_FALSE(reused->IsStolen()) << "the stale entry does not choke the voice now in its context";
    EXPECT_EQ(parts.ListingsOf(reused), std::make_pair(1, 1)) << "listed once, under its new life";
    EXPECT_EQ(parts.Group().voices.size(), 2u);
    EXPECT_EQ(parts.rig.layer->GetCountedVoices(), 1) << "only the choked voice was counted out";
    EXPECT_EQ(parts.secondLayer->GetCountedVoices(), 1);
}
} // namespace
