// A layer's voices: the voice and per-note limits and the stealing rule, the fade length, the key map and the
// naming of keygroups, killing and fading, and the exclusive groups voices join and leave.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Engine/Parts/PartsGroup.h"
#include "Vyr/Engine/Parts/Program.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::Event;
using vyr::Layer;
using vyr::String;
using vyr::VoiceContext;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;
using State = VoiceContext::State;

// Keeps the order it is given, so comparing the keys of rig.Voices() checks the acquisition order
// as well as which voices are left.
std::vector<int> KeysOf(const std::vector<const VoiceContext*>& voices)
{
    std::vector<int> keys;
    for (const VoiceContext* voice : voices)
        keys.push_back(voice->GetKey());
    return keys;
}

TEST(LayerVoicesTest, TheThirdHeldNoteFadesTheOldestVoiceWhichCountsUntilItIsFreed)
{
    LayerRig rig(44100.0f, 2);
    rig.Add();
    rig.Render({NoteOn(0, 60), NoteOn(10, 62)});
    // The third note exceeds the limit of 2. The block is kept to 256 frames, shorter than the
    // 441-sample fade at 44.1 kHz, so that the stolen voice can still be inspected afterwards.
    rig.Render({NoteOn(0, 64)}, 256);

    const auto voices = rig.Voices();
    ASSERT_EQ(voices.size(), 3u) << "the stolen voice stays in the set while it fades";
    EXPECT_TRUE(voices[0]->IsStolen());
    EXPECT_EQ(voices[0]->GetKey(), 60);
    EXPECT_FALSE(voices[1]->IsStolen());
    EXPECT_FALSE(voices[2]->IsStolen());
    EXPECT_EQ(rig.layer->GetCountedVoices(), 2) << "a fading voice no longer counts against the limit";

    // 441 samples of fade from sample 0 of the block: the voice ends in the next block of 256 samples.
    rig.Render({}, 256);
    EXPECT_EQ(KeysOf(rig.Voices()), (std::vector<int>{62, 64}));
}

TEST(LayerVoicesTest, AReleasedVoiceIsStolenBeforeAnOlderHeldOne)
{
    LayerRig rig(44100.0f, 2);
    rig.Add();
    rig.Render({NoteOn(0, 60), NoteOn(10, 62)});
    // The fake keygroup does not end a voice on its note-off, so key 62 stays in the set as
    // released and still counts. The next note therefore finds the limit of 2 reached, with one
    // held and one released voice to choose from.
    rig.Render({NoteOff(0, 62)});
    rig.Render({NoteOn(0, 64)}, 64);

    const auto voices = rig.Voices();
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_FALSE(voices[0]->IsStolen()) << "the held voice is older but still held";
    EXPECT_TRUE(voices[1]->IsStolen());
    // Being stolen is kept apart from the state: the voice fades, yet still reports that it was
    // released.
    EXPECT_EQ(voices[1]->GetState(), State::Released);
}

TEST(LayerVoicesTest, APerNoteLimitStealsTheKeysOwnVoiceWhateverTheTotalLimit)
{
    LayerRig rig(44100.0f, 16);
    rig.Add();
    rig.layer->SetNoteVoiceLimit(1);
    rig.Render({NoteOn(0, 60), NoteOn(0, 62)});
    // Three voices are far below the total of 16, so only the limit of one voice per key can cause
    // a steal. The repeated key 60 takes its own earlier voice, and key 62 is left alone.
    rig.Render({NoteOn(0, 60)}, 64);

    const auto voices = rig.VoicesOf(60);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_TRUE(voices[0]->IsStolen());
    EXPECT_FALSE(voices[1]->IsStolen());
    EXPECT_FALSE(rig.VoicesOf(62)[0]->IsStolen());
}

TEST(LayerVoicesTest, APendingVoiceIsRemovedAtOnceWhenItIsTheOldestCandidate)
{
    LayerRig rig(44100.0f, 1);
    FakeKeygroup& keygroup = rig.Add();
    // Both notes fall at sample 100: the first voice is still pending when the second note takes its place.
    rig.Render({NoteOn(100, 60), NoteOn(100, 62)});

    EXPECT_EQ(KeysOf(rig.Voices()), (std::vector<int>{62}));
    // BeginVoice fills this log, so a single entry means the voice of key 60 was taken out before
    // the layer ever began it. It had made no sound, so there was nothing to fade.
    ASSERT_EQ(keygroup.begun.size(), 1u) << "the removed voice never started";
    EXPECT_EQ(keygroup.begun[0].key, 62);
    EXPECT_FALSE(rig.Voices()[0]->IsStolen());
}

TEST(LayerVoicesTest, LoweringTheProgramsPolyphonyFadesTheOldestSurplusAtOnce)
{
    LayerRig rig(44100.0f, 8);
    rig.Add();
    // The notes come one sample apart, at 0 to 7, so the acquisition order is the key order and
    // the index of a voice below is also its age.
    std::vector<Event> notes;
    for (int key = 60; key < 68; ++key)
        notes.push_back(NoteOn(key - 60, key));
    rig.Render(notes);
    ASSERT_EQ(rig.layer->GetCountedVoices(), 8);

    // No block is rendered after this call, so the steals are made by the setter itself. Going
    // from 8 to 4 marks the four oldest voices, indices 0 to 3, which stop counting but remain in
    // the list.
    rig.layer->SetVoiceLimit(4);
    const auto voices = rig.Voices();
    for (std::size_t i = 0; i < voices.size(); ++i)
        EXPECT_EQ(voices[i]->IsStolen(), i < 4) << "voice " << i;
    EXPECT_EQ(rig.layer->GetCountedVoices(), 4);
}

TEST(LayerVoicesTest, TheLayersOwnPolyphonyWinsOverTheProgramsAndAppliesAtOnce)
{
    Layer::RegisterParameters();
    auto program = std::make_shared<vyr::Program>();
    auto* layer = new Layer();
    program->AddLayer(layer);
    EXPECT_EQ(layer->GetVoiceLimit(), vyr::Program::kDefaultPolyphony);

    // A value above zero overrides the program's polyphony, and 0 hands the limit back to it. The
    // program's change to 12 in between has no effect while 5 is set, but must be picked up once
    // the override is cleared.
    layer->SetParameter(Layer::GetCustomPolyphonyId(), std::int32_t{5});
    EXPECT_EQ(layer->GetVoiceLimit(), 5);
    program->SetPolyphony(12);
    EXPECT_EQ(layer->GetVoiceLimit(), 5);
    layer->SetParameter(Layer::GetCustomPolyphonyId(), std::int32_t{0});
    EXPECT_EQ(layer->GetVoiceLimit(), 12);
}

TEST(LayerVoicesTest, EveryFadeLastsTenMillisecondsInWholeSamples)
{
    struct Case
    {
        float rate;
        std::uint32_t samples;
    };
    // The length is the rate times 0.01 s: 44100 gives 441 samples, 48000 gives 480 and 96000
    // gives 960. The step is its reciprocal, so a ramp starting at 1 reaches 0 after exactly that
    // many samples.
    for (const Case& c : {Case{44100.0f, 441}, Case{48000.0f, 480}, Case{96000.0f, 960}})
    {
        SCOPED_TRACE(c.rate);
        LayerRig rig(c.rate, 1);
        rig.Add();
        EXPECT_EQ(rig.layer->GetFadeLength(), c.samples);
        rig.Render({NoteOn(0, 60)});
        // With a limit of 1 the second note steals the first voice. 64 frames are fewer than the
        // shortest fade tested, so the stolen voice is still first in the list when its step is
        // read.
        rig.Render({NoteOn(0, 61)}, 64);
        const VoiceContext* stolen = rig.Voices()[0];
        ASSERT_TRUE(stolen->IsStolen());
        EXPECT_FLOAT_EQ(stolen->GetStealFadeStep(), 1.0f / static_cast<float>(c.samples));
    }
}

TEST(LayerVoicesTest, AStolenVoiceFadesOutLinearlyAndIsFreedWhenItsRampEnds)
{
    LayerRig rig(44100.0f, 1);
    rig.Add();
    rig.Render({NoteOn(0, 60)});
    rig.Render({NoteOn(0, 61)}, 256);
    // Both voices write 1.0: the new one at full level, the stolen one down its ramp of 441 samples.
    EXPECT_FLOAT_EQ(rig.Out(0), 2.0f);
    // At frame 100 the stolen voice has dropped to 1 - 100/441, about 0.773, so the sum is about
    // 1.773.
    EXPECT_NEAR(rig.Out(100), 1.0f + (1.0f - 100.0f / 441.0f), 1e-5f);
    ASSERT_EQ(rig.layer->GetVoiceCount(), 2u);
    rig.Render({}, 256);
    EXPECT_EQ(KeysOf(rig.Voices()), (std::vector<int>{61})) << "the ramp ran out in the second block";
    // The first block used 256 of the 441 samples, leaving 185. Frame 200 lies past the end of the
    // ramp, so only the new voice's 1.0 remains.
    EXPECT_NEAR(rig.Out(200), 1.0f, 1e-6f);
}

TEST(LayerVoicesTest, UnnamedKeygroupsTakeTheFirstFreeNamesAndDisplayTheNextNumber)
{
    LayerRig rig;
    FakeKeygroup& a = rig.Add();
    FakeKeygroup& b = rig.Add();
    FakeKeygroup& c = rig.Add();
    // Names count from 0 and display names from 1, so one keygroup is named "Keygroup 0" and shown
    // as "Keygroup 1". Code that looks a keygroup up by name must not use the displayed number.
    EXPECT_EQ(a.GetName().Get(), "Keygroup 0");
    EXPECT_EQ(b.GetName().Get(), "Keygroup 1");
    EXPECT_EQ(c.GetName().Get(), "Keygroup 2");
    EXPECT_EQ(a.GetDisplayName(), "Keygroup 1");
    EXPECT_EQ(b.GetDisplayName(), "Keygroup 2");
    EXPECT_EQ(c.GetDisplayName(), "Keygroup 3");

    FakeKeygroup& named = rig.Add(new FakeKeygroup(String("Bass")));
    EXPECT_EQ(named.GetName().Get(), "Bass");
    EXPECT_EQ(rig.layer->GetKeygroups().size(), 4u);
    EXPECT_EQ(a.GetLayer(), rig.layer.get());
    EXPECT_EQ(a.GetOutputBus(0), rig.layer->GetVoiceBus())
        << "a prepared layer gives a new keygroup its voice bus";
}

TEST(LayerVoicesTest, AChangedKeyRangeMovesTheKeygroupToTheEndOfItsKeysLists)
{
    LayerRig rig;
    FakeKeygroup& a = rig.Add(48, 72);
    FakeKeygroup& b = rig.Add(60, 72);
    ASSERT_EQ(rig.layer->GetKeyMapList(66).size(), 2u);
    EXPECT_EQ(rig.layer->GetKeyMapList(66)[0].keygroup, &a);

    // Narrowing the range takes the keygroup off keys 61 to 72. Its remaining keys are filed
    // afresh, so on key 60 it now comes after b although it was added first.
    a.SetKeyRange(48, 60);
    for (int key = 61; key <= 72; ++key)
    {
        ASSERT_EQ(rig.layer->GetKeyMapList(key).size(), 1u) << key;
        EXPECT_EQ(rig.layer->GetKeyMapList(key)[0].keygroup, &b);
    }
    const auto& list60 = rig.layer->GetKeyMapList(60);
    ASSERT_EQ(list60.size(), 2u);
    EXPECT_EQ(list60[0].keygroup, &b);
    EXPECT_EQ(list60[1].keygroup, &a) << "re-filed at the end";
    // Key 50 lies below b's low key of 60, so the one entry left here is a's.
    EXPECT_EQ(rig.layer->GetKeyMapList(50).size(), 1u);

    // An inverted range is accepted and simply covers no key: the keygroup stays in the layer but
    // is on none of the 128 lists.
    a.SetKeyRange(70, 65);
    for (int key = 0; key < 128; ++key)
        for (const Layer::KeyMapEntry& entry : rig.layer->GetKeyMapList(key))
            EXPECT_NE(entry.keygroup, &a)
                << "a keygroup whose low key lies above its high key is offered no note";
}

// The receiver of the layer's removal signal. It stores the pointers without following them, and
// the test compares only their number, so it does not matter whether a removed keygroup still
// exists.
struct RemovalLog
{
    void OnRemoved(Layer*, vyr::VoiceSource* keygroup) { removed.push_back(keygroup); }
    std::vector<vyr::VoiceSource*> removed;
};

TEST(LayerVoicesTest, RemovingKeygroupsKillsTheirVoicesAndTellsWhenAsked)
{
    // Declared before the rig so that it outlives the layer whose signal is connected to it.
    RemovalLog log;
    const std::vector<vyr::VoiceSource*>& removed = log.removed;
    LayerRig rig;
    FakeKeygroup& a = rig.Add(0, 63);
    rig.Add(64, 127);
    rig.layer->KeygroupRemoved.Connect(&log, &RemovalLog::OnRemoved);
    rig.Render({NoteOn(0, 60), NoteOn(0, 70)});
    ASSERT_EQ(rig.layer->GetVoiceCount(), 2u);

    // The flag asks for the removal signal. The voices are killed rather than faded: key 60 is
    // gone from the list without another block being rendered, while the other keygroup's voice
    // plays on.
    rig.layer->RemoveKeygroup(&a, true);
    EXPECT_EQ(KeysOf(rig.Voices()), (std::vector<int>{70}));
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_TRUE(rig.layer->GetKeyMapList(60).empty());

    // With false the remaining keygroup goes silently, so the log keeps its single entry from the
    // call above.
    rig.layer->RemoveAllKeygroups(false);
    EXPECT_TRUE(rig.layer->GetKeygroups().empty());
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    EXPECT_EQ(removed.size(), 1u);
}

TEST(LayerVoicesTest, KillingFadingAndStoppingVoicesOfOneKeygroup)
{
    LayerRig rig;
    FakeKeygroup& a = rig.Add(0, 63);
    FakeKeygroup& b = rig.Add(64, 127);
    rig.Render({NoteOn(0, 60), NoteOn(0, 61), NoteOn(0, 70)});

    // The result tells whether the call set a voice fading. The second call finds both voices of
    // the keygroup already stolen and returns false, so a caller can tell when there is nothing
    // new to wait for.
    EXPECT_TRUE(rig.layer->FadeKeygroupVoices(&a));
    for (const VoiceContext* voice : rig.VoicesOf(60))
        EXPECT_TRUE(voice->IsStolen());
    EXPECT_FALSE(rig.VoicesOf(70)[0]->IsStolen());
    EXPECT_FALSE(rig.layer->FadeKeygroupVoices(&a)) << "its voices are all stolen now";

    // Killing takes the voice out of the set at once, with no fade and no block rendered in
    // between.
    rig.layer->KillKeygroupVoices(&b);
    EXPECT_TRUE(rig.VoicesOf(70).empty());

    // A voice whose sound has ended is freed by the voice pass that rendered it.
    a.endingKeys = {60, 61};
    rig.Render();
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
}

TEST(LayerVoicesTest, FewerVoicesPerNoteFadeTheSurplusUnisonVoices)
{
    LayerRig rig;
    rig.Add();
    rig.layer->SetNumVoicesPerNote(4);
    rig.Render({NoteOn(0, 60)});
    ASSERT_EQ(rig.layer->GetVoiceCount(), 4u);

    // One note started four voices with unison indices 0 to 3. Lowering the number to 2 fades
    // indices 2 and 3 straight away and leaves 0 and 1 sounding.
    rig.layer->SetNumVoicesPerNote(2);
    const auto voices = rig.Voices();
    for (const VoiceContext* voice : voices)
        EXPECT_EQ(voice->IsStolen(), voice->GetUnisonIndex() >= 2);
}

TEST(LayerVoicesTest, StreamingKillsEveryVoiceEvenWhenUnchangedAndTellsKeygroupsOnlyOfAChange)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.Render({NoteOn(0, 60), NoteOn(0, 64)});
    ASSERT_EQ(rig.layer->GetVoiceCount(), 2u);

    // The layer is already streaming, so this call changes nothing and the keygroup is not told,
    // but the voices are killed all the same. The later switch to false is a real change and gives
    // the one update.
    rig.layer->SetStreaming(true);
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    EXPECT_EQ(rig.layer->GetCountedVoices(), 0);
    EXPECT_EQ(keygroup.streamingUpdates, 0);
    rig.layer->SetStreaming(false);
    EXPECT_EQ(keygroup.streamingUpdates, 1);
    EXPECT_FALSE(keygroup.lastStreaming);
}

// ---- Exclusive groups -------------------------------------------------------------------------------------

TEST(LayerVoicesTest, KeygroupsOfOneGroupTriggeredTogetherSoundTogetherAndTheNextNoteChokesBoth)
{
    LayerRig rig;
    FakeKeygroup& a = rig.Add();
    FakeKeygroup& b = rig.Add();
    a.SetExclusiveGroup(1);
    b.SetExclusiveGroup(1);
    // Both keygroups cover the whole keyboard, so this one note starts two voices of group 1. The
    // choke must spare voices that came from the same trigger.
    rig.Render({NoteOn(0, 60)});
    auto voices = rig.Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FALSE(voices[0]->IsStolen()) << "one trigger does not choke itself";
    EXPECT_FALSE(voices[1]->IsStolen());

    // 64 frames are fewer than the 480 of a fade at 48 kHz, so the choked pair is still listed
    // ahead of the new pair.
    rig.Render({NoteOn(0, 62)}, 64);
    voices = rig.Voices();
    ASSERT_EQ(voices.size(), 4u);
    EXPECT_TRUE(voices[0]->IsStolen());
    EXPECT_TRUE(voices[1]->IsStolen());
    EXPECT_FALSE(voices[2]->IsStolen());
    EXPECT_FALSE(voices[3]->IsStolen());
}

TEST(LayerVoicesTest, AVoiceLeavesTheGroupItJoinedEvenAfterTheKeygroupChangedGroups)
{
    LayerRig rig;
    FakeKeygroup& a = rig.Add(0, 63);
    FakeKeygroup& b = rig.Add(64, 127);
    a.SetExclusiveGroup(1);
    b.SetExclusiveGroup(1);
    rig.Render({NoteOn(0, 60)});
    // Group numbers start at 1 and this list at 0, so group 1 is entry 0 and group 2 is entry 1.
    ASSERT_EQ(rig.layer->GetExclusiveGroups()[0].voices.size(), 1u);

    // The group changes while the voice sounds; the voice then ends and its context goes back to the pool.
    a.SetExclusiveGroup(2);
    a.endingKeys = {60};
    rig.Render();
    ASSERT_EQ(rig.layer->GetVoiceCount(), 0u);
    EXPECT_TRUE(rig.layer->GetExclusiveGroups()[0].voices.empty()) << "no stale entry left in group 1";
    EXPECT_TRUE(rig.layer->GetExclusiveGroups()[1].voices.empty());

    // A later voice (which may reuse the context) is not choked by the next note of group 1.
    a.endingKeys.clear();
    rig.Render({NoteOn(0, 61)});
    // This block of 512 frames is longer than the 480-sample fade, so a choked voice of key 61
    // would already have been freed. The count of two below therefore checks the choke as well.
    rig.Render({NoteOn(0, 70)});
    const auto voices = rig.Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FALSE(voices[0]->IsStolen()) << "key 61 plays in group 2 now";
    EXPECT_FALSE(voices[1]->IsStolen());

    // Killed voices leave too.
    a.SetExclusiveGroup(1);
    rig.Render({NoteOn(0, 62)});
    // The voice of key 62 joined group 1 and the keygroup now says 3. Leaving by the keygroup's
    // present number would miss the entry in group 1, so the voice has to remember the group it
    // joined.
    a.SetExclusiveGroup(3);
    rig.layer->KillAllVoices();
    for (const vyr::ExclusiveGroupEntry& group : rig.layer->GetExclusiveGroups())
        EXPECT_TRUE(group.voices.empty());
}

/** Two parts in a parts group, each with a program and a layer holding one keygroup. */
struct TwoPartRig
{
    TwoPartRig() : storage(2, std::vector<float>(512, 0.0f))
    {
        vyr::test::layer::RegisterLayerUnits();
        vyr::PartsGroup::RegisterParameters();
        vyr::Part::RegisterParameters();
        vyr::Program::RegisterParameters();
        group = std::make_shared<vyr::PartsGroup>();
        // Each branch is built from the keygroup upwards and handed over as raw pointers. The
        // exclusive group is set on the part and not on the keygroup, so any choking has to cross
        // from one part's layer to the other's.
        for (int i = 0; i < 2; ++i)
        {
            auto* part = new vyr::Part(0, i, false);
            part->SetExclusiveGroup(1);
            auto* program = new vyr::Program();
            auto* layer = new Layer();
            keygroups[i] = new FakeKeygroup();
            layer->AddKeygroup(keygroups[i]);
            program->AddLayer(layer);
            part->SetProgram(program);
            group->AddPart(part);
            layers[i] = layer;
        }
        for (auto& channel : storage)
            pointers.push_back(channel.data());
        output = std::make_unique<vyr::Bus>(vyr::ChannelLayout::Stereo, 512, pointers.data());
        context.SetSampleRate(48000.0f);
        // Prepared once both branches are in place, so that preparing the group can reach every
        // layer below it.
        group->Prepare(512, 48000.0f);
        group->SetOutputBus(0, output.get());
    }

    // Follows the block order of LayerRig::Render, but enters at the group, which passes the
    // events down to its parts. The storage is not zeroed here, so this rig is for checking voice
    // states and not samples.
    void Render(std::vector<Event> events, std::uint32_t frames = 512)
    {
        context.BeginBlock();
        output->Allocate(nullptr, static_cast<int>(frames));
        group->ReceiveEvents(context, events.data(), events.size(), frames);
        group->Process(context, frames);
        context.EndBlock(frames);
    }

    // The members are destroyed in reverse order: the group goes before the output bus, and the
    // bus before the sample storage it points into.
    vyr::RenderContext context;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::unique_ptr<vyr::Bus> output;
    std::shared_ptr<vyr::PartsGroup> group;
    // Borrowed from the tree that the group holds; they must not be used once the group is gone.
    Layer* layers[2] = {};
    FakeKeygroup* keygroups[2] = {};
};

// The channel picks the part: a note on channel 0 starts a voice in layer 0 and one on channel 1
// in layer 1. The event is taken by value, so the result of NoteOn can be passed straight in.
Event OnChannel(Event event, int channel)
{
    event.channel = channel;
    return event;
}

TEST(LayerVoicesTest, APartsGroupChokesTheVoicesOfAnotherPartInItsOwnLayer)
{
    TwoPartRig rig;
    rig.Render({OnChannel(NoteOn(0, 60), 0)});
    ASSERT_EQ(rig.layers[0]->GetVoiceCount(), 1u);
    rig.Render({OnChannel(NoteOn(0, 62), 1)}, 64);
    ASSERT_EQ(rig.layers[1]->GetVoiceCount(), 1u);

    // The 64-frame block ends well inside the 480-sample fade, so the choked voice is still the
    // first in its layer's list. It must fade by its own layer's step and leave that layer's
    // count, although the note that choked it was played in the other layer.
    const VoiceContext& choked = *rig.layers[0]->GetVoices().InOrder().front().voice;
    EXPECT_TRUE(choked.IsStolen());
    EXPECT_FLOAT_EQ(choked.GetStealFadeStep(), 1.0f / 480.0f);
    EXPECT_EQ(rig.layers[0]->GetCountedVoices(), 0) << "the choked voice counts in its own layer";
    EXPECT_FALSE(rig.layers[1]->GetVoices().InOrder().front().voice->IsStolen());

    // The group goes first when the tree is destroyed with voices sounding: the layers must not reach it.
    rig.group->SetOutputBus(0, nullptr);
    rig.group.reset();
}
} // namespace
