// How a layer starts, re-targets and releases voices in its five play modes, with the mono note stack and
// the glides it sets up.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using vyr::Event;
using vyr::EventType;
using vyr::Layer;
using vyr::Portamento;
using vyr::PortamentoState;
using vyr::VoiceContext;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;
using State = VoiceContext::State;

// Finds the glide state that this voice keeps for the layer's portamento. The result can be null,
// so the tests assert on it before they read the ramp.
const PortamentoState* GlideOf(const LayerRig& rig, const VoiceContext& voice)
{
    return static_cast<const PortamentoState*>(voice.FindElementState(*rig.layer->GetPortamento()));
}

TEST(LayerPlayModesTest, UnisonVoicesStartTogetherAndAreReleasedTogether)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.layer->SetNumVoicesPerNote(4);
    rig.Render({NoteOn(0, 60)});
    const auto voices = rig.Voices();
    ASSERT_EQ(voices.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(voices[static_cast<std::size_t>(i)]->GetUnisonIndex(), i);
        EXPECT_EQ(voices[static_cast<std::size_t>(i)]->GetUnisonCount(), 4);
    }
    // A single note-off has to reach all four voices of the note. They stay in the list afterwards
    // because the fake keeps sounding in its release, which is why their state can still be read.
    rig.Render({NoteOff(0, 60)});
    EXPECT_EQ(keygroup.released.size(), 4u);
    for (const VoiceContext* voice : rig.Voices())
        EXPECT_EQ(voice->GetState(), State::Released);
}

TEST(LayerPlayModesTest, ANoteOffReleasesTheOlderOfTwoNotesOfOneKey)
{
    LayerRig rig;
    rig.Add();
    rig.Render({NoteOn(0, 60)});
    rig.Render({NoteOn(0, 60)});
    rig.Render({NoteOff(0, 60)});
    const auto voices = rig.VoicesOf(60);
    ASSERT_EQ(voices.size(), 2u);
    // Voices come oldest first, so index 0 is the voice of the first note-on and the one the
    // single note-off must take.
    EXPECT_EQ(voices[0]->GetState(), State::Released);
    EXPECT_EQ(voices[1]->GetState(), State::Playing);
}

TEST(LayerPlayModesTest, NoteIdsPairNoteOffsWithTheirNoteOns)
{
    LayerRig rig;
    rig.Add();
    Event on = NoteOn(0, 60);
    on.note.noteId.Set(7);
    rig.Render({on});
    Event otherId = NoteOff(0, 60);
    otherId.note.noteId.Set(8);
    // The voice was started with id 7. A note-off with id 8 fails to match although its key is
    // right, and so does one on the same key without an id.
    rig.Render({otherId, NoteOff(10, 60)});
    EXPECT_EQ(rig.Voices()[0]->GetState(), State::Playing) << "neither another id nor no id releases it";

    Event sameId = NoteOff(0, 60);
    sameId.note.noteId.Set(7);
    rig.Render({sameId});
    EXPECT_EQ(rig.Voices()[0]->GetState(), State::Released);
}

TEST(LayerPlayModesTest, MonoRetriggerFadesTheSoundingVoiceAndLeavesItWhenAnEarlierKeyIsReleased)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.layer->SetPlayMode(Layer::kMonoRetrigger);
    rig.Render({NoteOn(0, 60)});
    // This block is kept to 64 frames because a stolen voice fades for 10 ms, 480 frames at 48
    // kHz. The old voice is therefore still present, marked as stolen, when the test looks.
    rig.Render({NoteOn(0, 64)}, 64);
    ASSERT_EQ(rig.Voices().size(), 2u);
    EXPECT_TRUE(rig.Voices()[0]->IsStolen()) << "the new note fades the sounding voice";
    EXPECT_FALSE(rig.Voices()[1]->IsStolen());

    // Gives the fade the time to finish, so that only the voice of 64 is left when 60 is let go.
    rig.Render();
    rig.Render({NoteOff(0, 60)});
    EXPECT_TRUE(keygroup.released.empty()) << "the later key still sounds";
    ASSERT_EQ(rig.Voices().size(), 1u);
    EXPECT_EQ(rig.Voices()[0]->GetKey(), 64);
    EXPECT_EQ(rig.Voices()[0]->GetState(), State::Playing);
}

TEST(LayerPlayModesTest, MonoRetriggerStrikesTheEarlierHeldKeyAgainWhenTheLatestIsReleased)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    rig.layer->SetPlayMode(Layer::kMonoRetrigger);
    rig.Render({NoteOn(0, 60, 90)});
    // Kept to show later that striking the key again from the note stack is not recorded as a new
    // key press.
    const auto startOfA = rig.layer->GetMidiState().notes[60].onTime;
    ASSERT_TRUE(startOfA.has_value());
    rig.Render({NoteOn(0, 67)});
    rig.Render();

    // B released while A is held: B fades, and A is struck again, with a new attack, where the note-off is.
    rig.Render({NoteOff(40, 67)});
    EXPECT_TRUE(keygroup.released.empty());
    // The three attacks are 60, 67 and 60 again. The last carries the note-off's offset and the
    // velocity 90 of the first press, not that of 67.
    ASSERT_EQ(keygroup.begun.size(), 3u);
    EXPECT_EQ(keygroup.begun.back().key, 60);
    EXPECT_EQ(keygroup.begun.back().offset, 40u);
    EXPECT_EQ(keygroup.begun.back().event.data2, 90) << "with the velocity of A's last note-on";
    rig.Render();
    ASSERT_EQ(rig.Voices().size(), 1u) << "B's voice has faded out";
    EXPECT_EQ(rig.Voices()[0]->GetKey(), 60);
    for (const vyr::MidiState* midi : {&rig.layer->GetMidiState(), &rig.layer->GetPreviousMidiState()})
    {
        EXPECT_EQ(midi->notes[60].count, 1) << "still the one key press it was";
        EXPECT_EQ(midi->notes[60].onTime, startOfA);
    }

    // The one release is that of the voice struck again. The voice of 67 was faded instead, so it
    // never shows up in this log.
    rig.Render({NoteOff(0, 60)});
    EXPECT_EQ(keygroup.released.size(), 1u);
}

TEST(LayerPlayModesTest, MonoPortamentoGlidesToTheNewKeyAndBackToTheHeldOne)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    keygroup.drivesPortamento = true;
    rig.layer->SetPlayMode(Layer::kMonoPortamento);
    rig.Render({NoteOn(0, 60)});
    rig.Render({NoteOn(0, 64)});
    ASSERT_EQ(rig.Voices().size(), 1u) << "legato: no new voice";
    // The reference can be held across the following blocks because legato notes re-target this
    // same voice instead of replacing it.
    const VoiceContext& voice = *rig.Voices()[0];
    EXPECT_EQ(voice.GetCurrentEvent().data1, 64);
    ASSERT_EQ(keygroup.retargeted.size(), 1u);
    EXPECT_EQ(keygroup.begun.size(), 1u) << "no new attack";
    const PortamentoState* glide = GlideOf(rig, voice);
    ASSERT_NE(glide, nullptr);
    // Ramp values are semitones from the key the voice started with: 64 - 60 = 4 here, and 60 - 60
    // = 0 once the glide turns back.
    EXPECT_EQ(glide->ramp.end, 4.0) << "towards the new key, relative to the voice's own";

    rig.Render({NoteOff(0, 64)});
    ASSERT_EQ(keygroup.retargeted.size(), 2u);
    EXPECT_EQ(keygroup.retargeted[1].key, 60) << "back to the key still held";
    EXPECT_EQ(voice.GetState(), State::Playing);
    EXPECT_EQ(glide->ramp.end, 0.0);

    rig.Render({NoteOff(0, 60)});
    EXPECT_EQ(voice.GetState(), State::Released);
    EXPECT_EQ(keygroup.released.size(), 1u);
}

TEST(LayerPlayModesTest, ALegatoNoteWithTwoVoicesPerNoteRetargetsOneAndStartsTheOther)
{
    LayerRig rig;
    rig.Add();
    rig.layer->SetPlayMode(Layer::kMonoPortamento);
    rig.Render({NoteOn(0, 60)});
    // Raised only after the first note, so the legato note needs two voices but finds one. The old
    // voice is re-targeted as the first of the pair, and a new one fills unison index 1.
    rig.layer->SetNumVoicesPerNote(2);
    rig.Render({NoteOn(0, 64)});
    const auto voices = rig.Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0]->GetCurrentEvent().data1, 64);
    EXPECT_EQ(voices[1]->GetKey(), 64);
    EXPECT_EQ(voices[1]->GetUnisonIndex(), 1);
    EXPECT_EQ(voices[1]->GetUnisonCount(), 2);
}

TEST(LayerPlayModesTest, InMonoModesTheLastKeygroupOfAKeyWinsAndALegatoNoteStartsNothingNew)
{
    for (int mode : {Layer::kMonoRetrigger, Layer::kMonoPortamento})
    {
        SCOPED_TRACE(mode);
        LayerRig rig;
        // Both keygroups take key 60, so each note-on calls them one after the other, and in the
        // mono modes the second call undoes what the first left pending.
        FakeKeygroup& first = rig.Add();
        FakeKeygroup& second = rig.Add();
        rig.layer->SetPlayMode(mode);
        rig.Render({NoteOn(0, 60)});
        EXPECT_TRUE(first.begun.empty()) << "its pending voices were removed by the second call";
        ASSERT_EQ(second.begun.size(), 1u);
        ASSERT_EQ(rig.Voices().size(), 1u);

        if (mode == Layer::kMonoPortamento)
        {
            rig.Render({NoteOn(0, 62)});
            EXPECT_EQ(rig.Voices().size(), 1u);
            EXPECT_EQ(second.begun.size(), 1u);
            // One voice re-targeted by two calls makes two entries. The sum is tested because it
            // does not matter which fake logs them.
            EXPECT_EQ(first.retargeted.size() + second.retargeted.size(), 2u)
                << "both calls re-target the voice";
        }
    }
}

TEST(LayerPlayModesTest, ANoteOffInTheNoteOnsSliceStartsAndReleasesInPolyAndRemovesInMono)
{
    struct Case
    {
        int mode;
        bool sounds;
    };
    // Both events share offset 10, so the note-off arrives while the voice is still pending. The
    // poly modes let it start and then release it; the mono modes take it away before it begins,
    // so neither call is logged.
    for (const Case& c :
         {Case{Layer::kPoly, true}, Case{Layer::kPolyPortamento, true}, Case{Layer::kMonoRetrigger, false},
          Case{Layer::kMonoPortamento, false}, Case{Layer::kMonoPortamentoSlide, false}})
    {
        SCOPED_TRACE(c.mode);
        LayerRig rig;
        FakeKeygroup& keygroup = rig.Add();
        rig.layer->SetPlayMode(c.mode);
        rig.Render({NoteOn(10, 60), NoteOff(10, 60)});
        EXPECT_EQ(keygroup.begun.size(), c.sounds ? 1u : 0u);
        EXPECT_EQ(keygroup.released.size(), c.sounds ? 1u : 0u);
        // In the poly modes the released voice still counts, as the fake sounds on in its release.
        EXPECT_EQ(rig.layer->GetVoiceCount(), c.sounds ? 1u : 0u);
    }
}

TEST(LayerPlayModesTest, PolyPortamentoGlidesEachNewVoiceFromTheLastKeyPlayed)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    keygroup.drivesPortamento = true;
    rig.layer->SetPlayMode(Layer::kPolyPortamento);
    rig.Render({NoteOn(0, 60)});
    const PortamentoState* first = GlideOf(rig, *rig.Voices()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->ramp.done) << "the first note after loading has no key to glide from";
    EXPECT_EQ(first->ramp.current, 0.0);

    rig.Render({NoteOn(0, 64)});
    const PortamentoState* second = GlideOf(rig, *rig.Voices()[1]);
    ASSERT_NE(second, nullptr);
    // The new voice starts at the pitch of the last key and ends at its own: 60 - 64 = -4, then 0.
    EXPECT_EQ(second->ramp.start, -4.0);
    EXPECT_EQ(second->ramp.end, 0.0);
    EXPECT_EQ(second->ramp.length, 1440u) << "0.03 s at 48 kHz";
    EXPECT_EQ(rig.Voices()[0]->GetState(), State::Playing) << "the other voices sound on";
}

TEST(LayerPlayModesTest, MonoPortamentoSlideGlidesANewVoiceFromThePortamentosLastNote)
{
    LayerRig rig;
    FakeKeygroup& keygroup = rig.Add();
    keygroup.drivesPortamento = true;
    rig.layer->SetPlayMode(Layer::kMonoPortamentoSlide);
    rig.Render({NoteOn(0, 60)});
    EXPECT_EQ(rig.layer->GetPortamento()->GetLastNote(), 60);
    rig.Render({NoteOff(0, 60)});
    rig.Render({}, 512);
    rig.Render({}, 512);
    rig.Render({}, 512);
    // Removes the released voice that the fake would keep sounding. The next note must then start
    // a fresh voice, and the earlier key is known only through the portamento's last note.
    rig.layer->KillAllVoices();

    rig.Render({NoteOn(0, 67)});
    const PortamentoState* glide = GlideOf(rig, *rig.Voices()[0]);
    ASSERT_NE(glide, nullptr);
    // The slide begins at 60 - 67 = -7. Had it begun at the key of the new event, the offset would
    // be 67 - 67 = 0.
    EXPECT_EQ(glide->ramp.start, -7.0) << "from the last mono note, not from the new key";
    EXPECT_EQ(rig.layer->GetPortamento()->GetLastNote(), 67);
}
} // namespace
