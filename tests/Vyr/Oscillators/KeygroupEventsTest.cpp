// A keygroup's events beside plain notes: loops started and stopped by sequence and transport events,
// per-voice parameter values, where a release trigger's modulation starts, and notes held for a beat or bar
// that their note-off cancels.
#include "OscillatorTestSupport.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Keygroups/KeygroupLoopOscillator.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelopeState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::ElementParamEnvelopeState;
using vyr::Event;
using vyr::EventType;
using vyr::Keygroup;
using vyr::Layer;
using vyr::Oscillator;
using vyr::OscillatorState;
using vyr::String;
using vyr::VoiceContext;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

using EventsLevelOscillator = vyr::test::LevelOscillator;

/** Plays a loop on its base note; remembers every change of its playing flag. */
class FakeLoopOscillator : public EventsLevelOscillator, public vyr::KeygroupLoopOscillator
{
  public:
    FakeLoopOscillator(std::int32_t note, bool startsWithTransport)
        : baseNote(note), autoPlay(startsWithTransport)
    {
        // Room is taken here because SetPlaying records only while there is some left; it can then
        // run inside an allocation check and stay noexcept.
        changes.reserve(16);
    }

    bool IsPlaying() const noexcept override { return playing; }
    void SetPlaying(bool on) noexcept override
    {
        playing = on;
        // Once the list is full, further changes still set the flag but are no longer recorded. A
        // test that reads the list must stay within the reserved room.
        if (changes.size() < changes.capacity())
            changes.push_back(on);
    }
    bool GetAutoPlay() const noexcept override { return autoPlay; }
    std::int32_t GetBaseNote() const noexcept override { return baseNote; }

    std::int32_t baseNote;
    bool autoPlay;
    bool playing = false;
    std::vector<bool> changes;
};

/** A modulation source that notes where each voice asked it to start. */
class OffsetRecorder : public vyr::ControlSignalSource
{
  public:
    OffsetRecorder() : ControlSignalSource("OffsetRecorder", "Recorder", kUnipolar) { offsets.reserve(16); }

    using ControlSignalSource::StartVoice;
    // Notes the offset and then passes the call on, so the voice is started by the base class as
    // for any other source. The using-declaration above keeps the base's other StartVoice
    // overloads visible, which this override would otherwise hide.
    void StartVoice(vyr::RenderContext& context, const Event& event, int offset) override
    {
        if (offsets.size() < offsets.capacity())
            offsets.push_back(offset);
        ControlSignalSource::StartVoice(context, event, offset);
    }
    void RenderControl(vyr::RenderContext&, vyr::ControlSignalSourceState& state, std::uint32_t,
                       bool) override
    {
        // A constant 1.0 keeps the modulated gain open, so the recorder does not shape the voice
        // it watches.
        state.BeginOutput();
        state.SetOutput(1.0f);
    }

    std::vector<int> offsets;
};

class KeygroupEventsTest : public ::testing::Test
{
  protected:
    KeygroupEventsTest()
    {
        Keygroup::RegisterParameters();
        vyr::RegisterOscillatorElementTypes();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
    }

    // The reference returned outlives the argument only because the keygroup shares the
    // oscillator; it is good for as long as the keygroup holds it.
    template <class T> T& Add(std::shared_ptr<T> oscillator)
    {
        keygroup->AddOscillator(oscillator);
        return *oscillator;
    }

    /** The voices of a key that still sound (neither stolen nor stopping). */
    std::size_t SoundingVoicesOf(int key) const
    {
        std::size_t count = 0;
        // A released voice can stay in the layer while it fades, so a plain count of the key's
        // voices may include the old one beside its successor.
        for (const VoiceContext* voice : rig.VoicesOf(key))
            if (!voice->IsStolen() && voice->GetState() != VoiceContext::State::Stopping)
                ++count;
        return count;
    }

    VoiceContext& OnlyVoice()
    {
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a reference.
        EXPECT_EQ(rig.layer->GetVoiceCount(), 1u);
        return *rig.layer->GetVoices().InOrder().front().voice;
    }

    /** Hands the voice a per-voice parameter event as the layer does before the voice's next slice. */
    void ApplyToVoice(VoiceContext& voice, const Event& event)
    {
        // The voice is made current for this one call and cleared again afterwards, so that the
        // next render does not begin with a voice left over from the test.
        rig.context.SetCurrentVoice(&voice);
        keygroup->ApplyVoiceParameter(rig.context, voice, event);
        rig.context.SetCurrentVoice(nullptr);
    }

    static Event VoiceParameter(EventType type, vyr::ParameterId id, float value)
    {
        // The parameter's id travels in data1, and the mark in data2 says the value is meant for a
        // voice and not for the element itself. The value is stored as a float whatever the type,
        // also for the int and bool events that are expected to change nothing.
        Event event = Event::Make(type, 0);
        event.data1 = static_cast<std::int32_t>(id);
        event.data2 = Event::kParameterOfVoice;
        event.parameter.floatValue = value;
        return event;
    }

    /** The holder's state in the voice, as the voice's render would find it (made now when the voice's start
        left it for its first read). */
    static const ElementParamEnvelopeState* HolderState(const VoiceContext& voice, const vyr::Element& element,
                                                        vyr::ParameterId id)
    {
        // Null comes back either when the element has no holder for this parameter or when the
        // voice has no state for it, as with an oscillator the voice does not play. The cast is
        // needed because the lookup may create the state in the voice.
        vyr::ElementParamEnvelope* holder = element.GetParameterModulation(id);
        return holder != nullptr ? holder->VoiceState(const_cast<VoiceContext&>(voice)) : nullptr;
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
};

// ---- Loops ------------------------------------------------------------------------------------------------

TEST_F(KeygroupEventsTest, SequenceStartPlaysEachLoopOnItsBaseNoteAndRestartsOneThatPlays)
{
    FakeLoopOscillator& first = Add(std::make_shared<FakeLoopOscillator>(60, false));
    Add(std::make_shared<EventsLevelOscillator>());
    FakeLoopOscillator& second = Add(std::make_shared<FakeLoopOscillator>(64, false));

    rig.Render({Event::Make(EventType::SequenceStart, 10)});
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_EQ(rig.VoicesOf(60).size(), 1u);
    EXPECT_EQ(rig.VoicesOf(64).size(), 1u);
    EXPECT_EQ(rig.layer->GetVoiceCount(), 2u) << "the plain oscillator plays no loop note";
    const VoiceContext* firstVoice = rig.VoicesOf(60).front();
    // No played note stands behind a loop's voice, so the keygroup fills in the start event
    // itself: 127 in data2 and -1 as the port.
    EXPECT_EQ(firstVoice->GetStartEvent().data2, 127);
    EXPECT_EQ(firstVoice->GetStartEvent().port, -1);

    // Playing already: the loop's note is released and struck again.
    rig.Render({Event::Make(EventType::SequenceStart, 10)});
    // Counting only sounding voices matters here, because the struck-again loop may share its key
    // with the first voice while that one fades.
    EXPECT_EQ(SoundingVoicesOf(60), 1u);
    EXPECT_EQ(SoundingVoicesOf(64), 1u);
    // The newest voice must be another one than before: a loop left running would also give one
    // sounding voice, but the same one.
    EXPECT_NE(rig.VoicesOf(60).back(), firstVoice);
    // The flag is set to true a second time with no false in between, so a restart does not pass
    // through a stopped state.
    EXPECT_EQ(first.changes, (std::vector<bool>{true, true}));
}

TEST_F(KeygroupEventsTest, SequenceStopStopsTheLoopsAndReleasesTheirNotes)
{
    FakeLoopOscillator& loop = Add(std::make_shared<FakeLoopOscillator>(62, false));
    rig.Render({Event::Make(EventType::SequenceStart, 0)});
    ASSERT_EQ(SoundingVoicesOf(62), 1u);

    rig.Render({Event::Make(EventType::SequenceStop, 100)});
    EXPECT_FALSE(loop.IsPlaying());
    // In the block of the stop the voice may still be in the layer while it fades; it just no
    // longer counts as sounding. The extra render below lets the fade finish.
    EXPECT_EQ(SoundingVoicesOf(62), 0u);
    rig.Render();
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u) << "released without an envelope: faded out and gone";
}

TEST_F(KeygroupEventsTest, TransportStartPlaysOnlyTheAutoPlayLoops)
{
    FakeLoopOscillator& manual = Add(std::make_shared<FakeLoopOscillator>(60, false));
    FakeLoopOscillator& automatic = Add(std::make_shared<FakeLoopOscillator>(67, true));
    rig.Render({Event::Make(EventType::TransportStart, 0)});
    EXPECT_FALSE(manual.IsPlaying());
    // An empty list is stricter than a false flag: the keygroup must not have called SetPlaying on
    // this loop at all, not even with false.
    EXPECT_TRUE(manual.changes.empty());
    EXPECT_TRUE(automatic.IsPlaying());
    EXPECT_EQ(rig.VoicesOf(60).size(), 0u);
    EXPECT_EQ(SoundingVoicesOf(67), 1u);
}

TEST_F(KeygroupEventsTest, TransportStopStopsTheLoopsWithoutANoteOffOfItsOwn)
{
    FakeLoopOscillator& loop = Add(std::make_shared<FakeLoopOscillator>(60, true));
    // The loop is started by the sequence although it also has auto-play, which shows that the
    // transport's stop ends it whatever started it.
    rig.Render({Event::Make(EventType::SequenceStart, 0)});
    ASSERT_EQ(SoundingVoicesOf(60), 1u);

    // Straight to the keygroup: the layer's own transport stop releases every voice before this.
    keygroup->HandleLayerEvent(rig.context, Event::Make(EventType::TransportStop, 0));
    EXPECT_FALSE(loop.IsPlaying());
    // Only the flag is cleared; the voice plays on, since this handler leaves the note-off to the
    // layer.
    EXPECT_EQ(SoundingVoicesOf(60), 1u);
    EXPECT_EQ(rig.VoicesOf(60).front()->GetState(), VoiceContext::State::Playing);
}

TEST_F(KeygroupEventsTest, LoopWithABaseNoteOffTheKeyboardPlaysNoNote)
{
    // Note 200 lies above 127, the highest MIDI key. The playing flag must follow start and stop
    // all the same, only without a voice.
    FakeLoopOscillator& loop = Add(std::make_shared<FakeLoopOscillator>(200, false));
    rig.Render({Event::Make(EventType::SequenceStart, 0)});
    EXPECT_TRUE(loop.IsPlaying());
    EXPECT_EQ(rig.layer->GetVoiceCount(), 0u);
    rig.Render({Event::Make(EventType::SequenceStop, 0)});
    EXPECT_FALSE(loop.IsPlaying());
}

TEST_F(KeygroupEventsTest, WarmLoopAndVoiceEventsAllocateNothing)
{
    Add(std::make_shared<FakeLoopOscillator>(60, true));
    Add(std::make_shared<FakeLoopOscillator>(64, false));
    // The lists are built before the check is armed, because making a vector of events allocates.
    const std::vector<Event> start{Event::Make(EventType::SequenceStart, 0),
                                   Event::Make(EventType::TransportStart, 100)};
    const std::vector<Event> stop{Event::Make(EventType::SequenceStop, 300)};
    const std::vector<Event> transportStop{Event::Make(EventType::TransportStop, 0)};
    const Event gain = VoiceParameter(EventType::SetFloatParameter, Keygroup::GetGainId(), 0.5f);
    const Event pitch = VoiceParameter(EventType::SetFloatParameter, Oscillator::GetPitchId(), 2.0f);
    const auto round = [&]
    {
        rig.Render(start);
        // The newest voice is fetched anew in each round; the one from the round before has been
        // stopped by then and must not be kept.
        VoiceContext& voice = *rig.layer->GetVoices().InOrder().back().voice;
        ApplyToVoice(voice, gain);
        ApplyToVoice(voice, pitch);
        rig.Render(stop);
        rig.Render(transportStop);
    };
    // Warm: the voice pool holds as many contexts as a round uses.
    round();
    round();
    // From here to the end of the test an allocation counts as a failure, so all further setup
    // belongs above this line.
    vyr::test::ScopedAllocationCheck check;
    for (int i = 0; i < 4; ++i)
        round();
}

// ---- Per-voice parameters ---------------------------------------------------------------------------------

TEST_F(KeygroupEventsTest, VoiceGainEventScalesOnlyThatVoice)
{
    Add(std::make_shared<EventsLevelOscillator>());
    rig.Render({NoteOn(0, 60, 127)});
    // The same frame is compared across blocks, which works because the oscillator holds a steady
    // level and the keygroup has no envelope to move it.
    const float full = rig.Out(100);
    ASSERT_GT(full, 0.0f);

    ApplyToVoice(OnlyVoice(), VoiceParameter(EventType::SetFloatParameter, Keygroup::GetGainId(), 0.5f));
    rig.Render();
    EXPECT_FLOAT_EQ(rig.Out(100), 0.5f * full);

    // A second voice plays at the keygroup's own gain.
    rig.Render({NoteOn(0, 64, 127)});
    // Both voices are summed: with a full level of 1.0 the first gives 0.5 and the second 1.0,
    // together 1.5. Had the event changed the keygroup's own gain, the sum would be 1.0.
    EXPECT_FLOAT_EQ(rig.Out(100), 1.5f * full);
}

TEST_F(KeygroupEventsTest, VoicePitchEventReachesTheOscillatorsTheVoicePlays)
{
    Add(std::make_shared<EventsLevelOscillator>());
    Oscillator& unplayed = Add(std::make_shared<EventsLevelOscillator>());
    // With the cycle rule a note plays one oscillator and not both, which leaves the second
    // without a state in this voice.
    keygroup->SetTriggerRule(Keygroup::kRuleCycle);
    rig.Render({NoteOn(0, 60)});
    VoiceContext& voice = OnlyVoice();

    ApplyToVoice(voice, VoiceParameter(EventType::SetFloatParameter, Oscillator::GetPitchId(), 3.0f));
    const ElementParamEnvelopeState* pitch =
        HolderState(voice, *keygroup->GetOscillators().front(), Oscillator::GetPitchId());
    ASSERT_NE(pitch, nullptr);
    EXPECT_TRUE(pitch->hasPushedValue);
    EXPECT_EQ(pitch->pushedValue, 3.0f);
    EXPECT_EQ(voice.FindElementState(unplayed), nullptr) << "the cycle gave this voice the first oscillator";
    // The event must not create a state for an oscillator that the voice does not play.
    EXPECT_EQ(HolderState(voice, unplayed, Oscillator::GetPitchId()), nullptr);
}

TEST_F(KeygroupEventsTest, NoteVolumePanAndTuneBecomeTheVoicesOwnValues)
{
    Oscillator& played = Add(std::make_shared<EventsLevelOscillator>());
    Add(std::make_shared<EventsLevelOscillator>());
    Event note = NoteOn(0, 60);
    note.note.vol = 0.5f;
    note.note.pan = -0.25f;
    note.note.tune = 1.5f;
    // The index counts only when present is set; with it the note picks oscillator 0 of the two,
    // and its tune has one clear target.
    note.note.oscIndex.present = 1;
    note.note.oscIndex.value = 0;
    rig.Render({note});
    const VoiceContext& voice = OnlyVoice();
    // Volume and pan go to the keygroup's own parameters, while the tune is checked on the
    // oscillator's Pitch below.
    for (const auto& [id, value] :
         {std::pair{Keygroup::GetGainId(), 0.5f}, std::pair{Keygroup::GetPanId(), -0.25f}})
    {
        const ElementParamEnvelopeState* state = HolderState(voice, *keygroup, id);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->hasPushedValue);
        EXPECT_EQ(state->pushedValue, value);
    }
    const ElementParamEnvelopeState* pitch = HolderState(voice, played, Oscillator::GetPitchId());
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->pushedValue, 1.5f) << "the tune goes to the oscillator the note names";
}

TEST_F(KeygroupEventsTest, VoiceEventsForOtherParametersAndTypes)
{
    Oscillator& oscillator = Add(std::make_shared<EventsLevelOscillator>());
    rig.Render({NoteOn(0, 60)});
    VoiceContext& voice = OnlyVoice();

    // The oscillator's own Gain is none of the keygroup's parameters: it goes to the oscillator.
    ApplyToVoice(voice, VoiceParameter(EventType::SetFloatParameter, Oscillator::GetGainId(), 0.25f));
    const ElementParamEnvelopeState* oscillatorGain = HolderState(voice, oscillator, Oscillator::GetGainId());
    ASSERT_NE(oscillatorGain, nullptr);
    EXPECT_EQ(oscillatorGain->pushedValue, 0.25f);
    const ElementParamEnvelopeState* pan = HolderState(voice, *keygroup, Keygroup::GetPanId());
    ASSERT_NE(pan, nullptr);
    // Pan is checked here to show that the oscillator's event left the keygroup's values alone.
    EXPECT_FALSE(pan->hasPushedValue);

    ApplyToVoice(voice, VoiceParameter(EventType::SetFloatParameter, Keygroup::GetPanId(), -0.5f));
    // The state fetched before the event is read again, so the value has to arrive in the state
    // the voice already holds and not in a new one.
    EXPECT_EQ(pan->pushedValue, -0.5f);

    // Int and bool values have no per-voice place: nothing changes.
    for (EventType type : {EventType::SetIntParameter, EventType::SetBoolParameter})
    {
        ApplyToVoice(voice, VoiceParameter(type, Keygroup::GetGainId(), 0.1f));
        // The gain has not been pushed before in this test, so the flag would turn true at the
        // first event wrongly taken as a float.
        EXPECT_FALSE(HolderState(voice, *keygroup, Keygroup::GetGainId())->hasPushedValue);
    }
}

TEST_F(KeygroupEventsTest, ParameterEventOfTheElementSetsTheKeygroupsOwnValue)
{
    Event mode = Event::Make(EventType::SetIntParameter, 0);
    mode.data1 = static_cast<std::int32_t>(Keygroup::GetTriggerModeId());
    mode.parameter.intValue = Keygroup::kTriggerOffVelocity;
    Event forVoice = mode;
    forVoice.data2 = Event::kParameterOfVoice;
    forVoice.parameter.intValue = Keygroup::kTriggerOff;

    keygroup->HandleLayerEvent(rig.context, mode);
    // The voice's event is sent second on purpose: if the keygroup took it as its own, it would
    // overwrite the mode just set and the check below would see kTriggerOff.
    keygroup->HandleLayerEvent(rig.context, forVoice);
    EXPECT_EQ(keygroup->GetTriggerMode(), Keygroup::kTriggerOffVelocity);
}

// ---- Release triggers: where the modulation starts --------------------------------------------------------

TEST_F(KeygroupEventsTest, ReleaseTriggersWithEnvelopeStartTheirModulationAtTheHeldTime)
{
    struct Case
    {
        std::int32_t mode;
        int expected;
    };
    const Case cases[] = {
        {Keygroup::kTriggerOff, 0},
        {Keygroup::kTriggerOffEnvelope, 48000},
        {Keygroup::kTriggerOffVelocity, 0},
        {Keygroup::kTriggerOffVelocityEnvelope, 48000},
    };
    for (const Case& c : cases)
    {
        // A rig of its own for each mode keeps the key's strike and release times, and the
        // recorder's list, from leaking into the next case.
        LayerRig local;
        auto* releaseGroup = new Keygroup(String("Release"));
        local.layer->AddKeygroup(releaseGroup);
        releaseGroup->AddOscillator(std::make_shared<EventsLevelOscillator>());
        releaseGroup->SetTriggerMode(c.mode);
        auto* recorder = new OffsetRecorder();
        releaseGroup->AddControlSignalSource(recorder);
        vyr::ModulationRequest request;
        request.name = "Recorded";
        request.parameterId = Keygroup::GetGainId();
        request.source = recorder->GetName();
        releaseGroup->AddConnection(request, true);

        // Held from sample 1,000 (block 1 at 488) to sample 49,000 (block 95 at 360).
        local.Render();
        local.Render({NoteOn(488, 60, 90)});
        for (int block = 2; block < 95; ++block)
            local.Render();
        local.Render({NoteOff(360, 60, 40)});
        // Exactly one entry also proves that the note-on started no voice; only the note-off did.
        ASSERT_EQ(recorder->offsets.size(), 1u) << "mode " << c.mode;
        EXPECT_EQ(recorder->offsets.front(), c.expected) << "mode " << c.mode;
    }
}

TEST_F(KeygroupEventsTest, StartOffsetIsZeroWithoutAFullRecordOfTheKey)
{
    Add(std::make_shared<EventsLevelOscillator>());
    keygroup->SetTriggerMode(Keygroup::kTriggerOffEnvelope);
    const Event noteOff = NoteOff(0, 60);
    EXPECT_EQ(keygroup->GetModulationStartOffset(noteOff), 0) << "never struck";

    // Struck again after its last release: the release before says nothing of this hold.
    rig.Render({NoteOn(0, 60)});
    rig.Render({NoteOff(10, 60)});
    rig.Render({NoteOn(0, 60)});
    // The key was struck at 0, released at 522 and struck again at 1,024. The latest release is
    // older than the latest strike, so there is no finished hold to measure.
    EXPECT_EQ(keygroup->GetModulationStartOffset(noteOff), 0);
    rig.Render({NoteOff(0, 60)});
    // Now the record is complete: released at 1,536, struck at 1,024, which gives 512, one block.
    EXPECT_EQ(keygroup->GetModulationStartOffset(noteOff), 512);

    keygroup->SetTriggerMode(Keygroup::kTriggerOn);
    // The record is still there, but a keygroup that triggers on note-on has no use for it and
    // starts its modulation at 0.
    EXPECT_EQ(keygroup->GetModulationStartOffset(noteOff), 0);
}

// ---- Notes held for a beat or a bar ----------------------------------------------------------------------

TEST_F(KeygroupEventsTest, NoteOffBeforeItsBeatOrBarDropsTheHeldNoteOfItsKeyOnly)
{
    struct Case
    {
        std::int32_t sync;
        // A pointer to the context's member lets one test body set the distance that belongs to
        // the sync under test.
        double vyr::RenderContext::*distance;
    };
    const Case cases[] = {
        {Layer::kNextBeat, &vyr::RenderContext::samplesToNextBeat},
        {Layer::kNextBar, &vyr::RenderContext::samplesToNextBar},
    };
    for (const Case& c : cases)
    {
        LayerRig local;
        auto* synced = new Keygroup(String("Synced"));
        local.layer->AddKeygroup(synced);
        synced->AddOscillator(std::make_shared<EventsLevelOscillator>());
        synced->SetTriggerSync(c.sync);
        // 20,000 frames lie far beyond the two blocks of 512 rendered before the distance is
        // changed, so neither note can start before the note-off arrives.
        local.context.*c.distance = 20000.0;

        local.Render({NoteOn(0, 60), NoteOn(0, 62)});
        local.Render({NoteOff(50, 60)});
        // No voice yet does not mean that both notes were dropped: key 62 is still waiting, as the
        // next render shows.
        EXPECT_EQ(local.layer->GetVoiceCount(), 0u) << "sync " << c.sync;

        // Moving the boundary into the coming block releases what is still held: key 62 starts at
        // frame 100, and key 60 must not.
        local.context.*c.distance = 100.0;
        local.Render();
        ASSERT_EQ(local.layer->GetVoiceCount(), 1u) << "sync " << c.sync;
        EXPECT_EQ(local.Voices().front()->GetKey(), 62);
        EXPECT_EQ(local.Out(99), 0.0f);
        EXPECT_GT(local.Out(100), 0.0f) << "starts at its boundary";
    }
}

TEST_F(KeygroupEventsTest, LatchedNoteOffKeepsItsHeldNote)
{
    Add(std::make_shared<EventsLevelOscillator>());
    keygroup->SetTriggerSync(Layer::kNextBeat);
    keygroup->SetLatchTrigger(true);
    rig.context.samplesToNextBeat = 20000.0;
    rig.Render({NoteOn(0, 60)});
    rig.Render({NoteOff(0, 60)});
    // The boundary now falls within the next block, at frame 10. The note-off came before it, yet
    // the latch must let the note start.
    rig.context.samplesToNextBeat = 10.0;
    rig.Render();
    EXPECT_EQ(rig.VoicesOf(60).size(), 1u);
}
} // namespace
