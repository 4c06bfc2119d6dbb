// A keygroup inside a layer with constant oscillators: a note reaches a voice that renders at its place in
// the block, the trigger rules choose the oscillators, release triggers and latch, the range gain and note
// volume scale the voice, and an oscillator whose per-voice state cannot be made is skipped without a throw.
// (Here rather than with the engine's tests: a real oscillator needs the oscillator library.)
#include "support/AmpEnvelope.h"
#include "OscillatorTestSupport.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Engine/Synth/SynthElementTestSupport.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <array>
#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::Oscillator;
using vyr::OscillatorState;
using vyr::String;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

/** Writes `level` into every frame; counts the voices it starts. */
class ConstantOscillator : public vyr::test::LevelOscillator
{
  public:
    explicit ConstantOscillator(float value) : LevelOscillator(value) {}

    void StartVoice(vyr::RenderContext& context, const vyr::Event& event) override
    {
        ++starts;
        if (!refuseState)
            Oscillator::StartVoice(context, event);
    }

    bool IsReady() const override { return ready; }

    int starts = 0;
    bool ready = true;
    /** Leaves the voice without a state of this oscillator, as a full voice arena would. */
    bool refuseState = false;
};

/** Makes no per-voice state at all: every lookup in a voice fails. */
class StatelessOscillator : public ConstantOscillator
{
  public:
    StatelessOscillator() : ConstantOscillator(5.0f) { refuseState = true; }
    vyr::ElementState* MakeStateSnapshot(vyr::MemoryPool&) override { return nullptr; }
};

class KeygroupRenderTest : public ::testing::Test
{
  protected:
    KeygroupRenderTest()
    {
        Keygroup::RegisterParameters();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->SetRandomSeed(7);
    }

    ConstantOscillator& AddOscillator(float level)
    {
        auto oscillator = std::make_shared<ConstantOscillator>(level);
        oscillator->SetName(String("Osc ") +
                            String::FromInt(static_cast<int>(keygroup->GetOscillators().size())));
        keygroup->AddOscillator(oscillator);
        return *oscillator;
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
};

TEST_F(KeygroupRenderTest, NoteStartsAVoiceThatLandsAtItsFrame)
{
    AddOscillator(0.5f);
    rig.Render({NoteOn(17, 60)}, 64);
    ASSERT_EQ(rig.Voices().size(), 1u);
    EXPECT_EQ(rig.Out(16), 0.0f);
    EXPECT_GT(rig.Out(17), 0.0f);
    const float level = rig.Out(17);
    EXPECT_EQ(rig.Out(63), level);

    // The next block sounds from its first frame; the note-off ends the voice with its 10 ms fade.
    rig.Render({}, 64);
    EXPECT_EQ(rig.Out(0), level);
    rig.Render({NoteOff(0, 60)}, 512);
    rig.Render({}, 512);
    EXPECT_TRUE(rig.Voices().empty());
}

TEST_F(KeygroupRenderTest, RangeGainAndNoteVolumeScaleTheVoice)
{
    AddOscillator(1.0f);
    rig.Render({NoteOn(0, 62)}, 64);
    const float unity = rig.Out(10);
    ASSERT_GT(unity, 0.0f);
    rig.Render({NoteOff(0, 62)}, 512);
    rig.Render({}, 512);

    keygroup->SetLowKey(60);
    keygroup->SetHighKey(71);
    keygroup->SetLowKeyFade(4);
    rig.Render({NoteOn(0, 62)}, 64);
    EXPECT_FLOAT_EQ(rig.Out(10), unity * 0.70710677f);
    rig.Render({NoteOff(0, 62)}, 512);
    rig.Render({}, 512);

    vyr::Event loud = NoteOn(0, 65);
    loud.note.vol = 0.5f;
    rig.Render({loud}, 64);
    EXPECT_FLOAT_EQ(rig.Out(10), unity * 0.5f);
}

TEST_F(KeygroupRenderTest, TriggerRulesChooseTheOscillators)
{
    struct Case
    {
        std::int32_t rule;
        std::vector<int> expected; // the oscillator each of six voices plays
    };
    for (const Case& c : {Case{Keygroup::kRuleCycle, {0, 1, 2, 0, 1, 2}}})
    {
        SCOPED_TRACE(c.rule);
        ConstantOscillator& a = AddOscillator(1.0f);
        ConstantOscillator& b = AddOscillator(2.0f);
        ConstantOscillator& d = AddOscillator(4.0f);
        keygroup->SetTriggerRule(c.rule);
        std::vector<int> played;
        for (int note = 0; note < 6; ++note)
        {
            const int before[] = {a.starts, b.starts, d.starts};
            rig.Render({NoteOn(0, 60 + note)}, 32);
            const int after[] = {a.starts, b.starts, d.starts};
            for (int k = 0; k < 3; ++k)
                if (after[k] != before[k])
                    played.push_back(k);
        }
        EXPECT_EQ(played, c.expected);
    }
}

TEST_F(KeygroupRenderTest, RandomCyclePlaysEachOscillatorOncePerPass)
{
    std::vector<ConstantOscillator*> list;
    for (int k = 0; k < 3; ++k)
        list.push_back(&AddOscillator(1.0f));
    keygroup->SetTriggerRule(Keygroup::kRuleRandomCycle);
    std::vector<int> played;
    for (int note = 0; note < 12; ++note)
    {
        std::vector<int> before;
        for (auto* oscillator : list)
            before.push_back(oscillator->starts);
        rig.Render({NoteOn(0, 40 + note), NoteOff(16, 40 + note)}, 32);
        for (int k = 0; k < 3; ++k)
            if (list[static_cast<std::size_t>(k)]->starts != before[static_cast<std::size_t>(k)])
                played.push_back(k);
    }
    ASSERT_EQ(played.size(), 12u);
    // The first voice plays oscillator 0; every later pass of three holds each oscillator once, and a pass
    // never starts with the one that ended the pass before.
    for (std::size_t pass = 1; pass + 3 <= played.size(); pass += 3)
    {
        std::vector<int> group(played.begin() + static_cast<long>(pass),
                               played.begin() + static_cast<long>(pass + 3));
        std::sort(group.begin(), group.end());
        EXPECT_EQ(group, (std::vector<int>{0, 1, 2})) << "pass from " << pass;
        EXPECT_NE(played[pass], played[pass - 1]);
    }
}

TEST_F(KeygroupRenderTest, EventOscillatorIndexPicksOneOrAll)
{
    ConstantOscillator& a = AddOscillator(1.0f);
    ConstantOscillator& b = AddOscillator(2.0f);
    keygroup->SetTriggerRule(Keygroup::kRuleCycle);
    vyr::Event one = NoteOn(0, 60);
    one.note.oscIndex.Set(1);
    rig.Render({one}, 32);
    EXPECT_EQ(a.starts, 0);
    EXPECT_EQ(b.starts, 1);
    EXPECT_EQ(keygroup->GetNextOscillator(), 0);

    // Out of range: the voice plays both, each started at its first render.
    vyr::Event outside = NoteOn(0, 61);
    outside.note.oscIndex.Set(5);
    rig.Render({outside}, 32);
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(b.starts, 2);
}

TEST_F(KeygroupRenderTest, ReleaseTriggerStartsOnTheNoteOff)
{
    AddOscillator(1.0f);
    keygroup->SetTriggerMode(Keygroup::kTriggerOff);
    rig.Render({NoteOn(0, 60)}, 64);
    EXPECT_TRUE(rig.Voices().empty());
    rig.Render({NoteOff(10, 60)}, 64);
    EXPECT_EQ(rig.Voices().size(), 1u);
    EXPECT_EQ(rig.Out(9), 0.0f);
    EXPECT_GT(rig.Out(10), 0.0f);
}

TEST_F(KeygroupRenderTest, LatchedKeyIsReleasedByPressingItAgain)
{
    ConstantOscillator& oscillator = AddOscillator(1.0f);
    keygroup->SetLatchTrigger(true);
    rig.Render({NoteOn(0, 60), NoteOff(8, 60)}, 64);
    EXPECT_EQ(oscillator.starts, 1);
    rig.Render({}, 512);
    EXPECT_EQ(rig.Voices().size(), 1u);
    EXPECT_GT(rig.Out(500), 0.0f);

    rig.Render({NoteOn(0, 60)}, 512);
    rig.Render({}, 512);
    EXPECT_EQ(oscillator.starts, 1);
    EXPECT_TRUE(rig.Voices().empty());

    rig.Render({NoteOn(0, 60)}, 64);
    EXPECT_EQ(oscillator.starts, 2);
}

TEST_F(KeygroupRenderTest, OscillatorWithoutAVoiceStateIsSkippedWithoutThrowing)
{
    ConstantOscillator& good = AddOscillator(1.0f);
    auto stateless = std::make_shared<StatelessOscillator>();
    stateless->SetName(String("Stateless"));
    keygroup->AddOscillator(stateless);
    EXPECT_NO_THROW(rig.Render({NoteOn(0, 60)}, 64));
    EXPECT_NO_THROW(rig.Render({}, 64));
    EXPECT_GE(good.starts, 1);
    // Only the good oscillator's level reaches the output.
    EXPECT_GT(rig.Out(10), 0.0f);
    EXPECT_LT(rig.Out(10), 2.0f);
}

TEST_F(KeygroupRenderTest, WarmBlocksWith128VoicesAllocateNothing)
{
    constexpr int kKeys = 32;
    vyr::VoiceContextPool::Instance().Reserve(256);
    rig.layer->SetVoiceLimit(128);
    rig.layer->SetNumVoicesPerNote(4);
    AddOscillator(0.25f);
    std::vector<vyr::Event> notes;
    for (int k = 0; k < kKeys; ++k)
        notes.push_back(NoteOn(k * 4, 40 + k));
    rig.Render(notes, 512);
    rig.Render({}, 512);
    ASSERT_EQ(rig.Voices().size(), 128u);
    // Sixteen keys change in the block: voices end, start and render while the counter is armed.
    std::vector<vyr::Event> changes;
    for (int k = 0; k < 8; ++k)
    {
        changes.push_back(NoteOff(k * 8, 40 + k));
        changes.push_back(NoteOn(k * 8 + 1, 90 + k));
    }
    rig.Render(changes, 512);
    rig.Render(changes, 512);
    {
        vyr::test::ScopedAllocationCheck check;
        rig.Render({}, 512);
        rig.Render(changes, 512);
    }
}
TEST_F(KeygroupRenderTest, PostFaderSendCarriesTheVoiceGainOnce)
{
    AddOscillator(1.0f);
    keygroup->SetParameter(Keygroup::GetGainId(), 0.5f);
    auto* aux = new vyr::AuxEffect(String("Aux0"));
    aux->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f)); // an aux returns through its inserts
    rig.layer->AddAuxEffect(aux);
    auto* send = new vyr::BusRouter();
    send->SetDestination(String("../../Aux0"));
    send->SetParameter(vyr::BusRouter::GetGainId(), 1.0f);
    keygroup->AddBusRouter(send);
    const std::shared_ptr<vyr::MonitoringHelper> meter = aux->GetMonitoringHelper();
    meter->AcquireBus(0);

    rig.Render({NoteOn(0, 60)}, 512);
    std::array<float, 2> peaks{};
    meter->ReadPeak(peaks, 0);
    EXPECT_FLOAT_EQ(rig.Out(100), 1.0f) << "the direct mix and the aux return, each at the voice's gain";
    EXPECT_FLOAT_EQ(peaks[0], 0.5f) << "the send hears the voice as the direct mix does, not its gain squared";
    meter->ReleaseBus(0);
}
TEST_F(KeygroupRenderTest, MonoOscillatorsMeetInTheVoiceWithThePanLaw)
{
    class MonoOscillator : public vyr::test::LevelOscillator
    {
      public:
        int GetNumChannels() const override { return 1; }
    };
    keygroup->AddOscillator(std::make_shared<MonoOscillator>());
    keygroup->AddOscillator(std::make_shared<MonoOscillator>());
    struct Case
    {
        std::int32_t law;
        float each; // what one centred oscillator gives each side
    };
    for (const Case c : {Case{0, 0.5f}, Case{1, 0.70710677f}})
    {
        keygroup->SetParameter(Keygroup::GetPanLawId(), c.law);
        rig.Render({NoteOn(0, 60)}, 64);
        EXPECT_FLOAT_EQ(rig.Out(10), 2.0f * c.each) << "law " << c.law;
        rig.Render({NoteOff(0, 60)}, 512);
        rig.Render({}, 512);
        ASSERT_TRUE(rig.Voices().empty());
    }
}
} // namespace

namespace
{
/** A constant level that keeps the pitch offset its last pitch update was given. */
class TuningOscillator : public vyr::test::LevelOscillator
{
  public:
    TuningOscillator() : LevelOscillator(0.5f) {}
    void UpdatePitch(OscillatorState&, vyr::RenderContext&, float, float pitchOffset) override
    {
        lastOffset = pitchOffset;
    }
    float lastOffset = -100.0f;
};

TEST_F(KeygroupRenderTest, MuteSoloAndTuningSetBetweenBlocksReachThePlayingVoices)
{
    // A keygroup reads these once per slice of its voices: a change made between blocks must be heard in
    // the next block, by a voice started before it.
    auto oscillator = std::make_shared<TuningOscillator>();
    keygroup->AddOscillator(oscillator);
    rig.Render({NoteOn(0, 60)}, 64);
    const float level = rig.Out(32);
    ASSERT_GT(level, 0.0f);
    EXPECT_EQ(oscillator->lastOffset, 0.0f);

    keygroup->SetCoarseTune(3);
    keygroup->SetFineTune(50);
    rig.Render({}, 64);
    EXPECT_EQ(oscillator->lastOffset, 3.5f);
    EXPECT_EQ(rig.Out(63), level);

    // Muted (or under a sibling's solo), the voice fades out over its block and is silent after it; let go,
    // it fades back in.
    auto* sibling = new Keygroup(String("Keygroup 2"));
    rig.layer->AddKeygroup(sibling);
    const std::function<void(bool)> silencers[] = {[&](bool on) { keygroup->SetMute(on); },
                                                   [&](bool on) { sibling->SetSolo(on); }};
    for (const auto& silence : silencers)
    {
        silence(true);
        rig.Render({}, 64);
        EXPECT_LT(rig.Out(63), level);
        rig.Render({}, 64);
        EXPECT_EQ(rig.Out(32), 0.0f);
        silence(false);
        rig.Render({}, 64);
        rig.Render({}, 64);
        EXPECT_EQ(rig.Out(32), level);
    }
}
} // namespace

namespace
{
class MonoLevelOscillator : public vyr::test::LevelOscillator
{
  public:
    int GetNumChannels() const override { return 1; }
};

TEST_F(KeygroupRenderTest, SendRaisedBetweenBlocksCarriesTheNextVoice)
{
    // What a keygroup decides once per slice of its voices about their mix route follows an edit made
    // between blocks. A voice keeps the send level it started with; one started after the edit is heard on
    // the raised send, and the first voice's direct mix goes on unchanged beside it.
    keygroup->AddOscillator(std::make_shared<MonoLevelOscillator>());
    auto* aux = new vyr::AuxEffect(String("Aux0"));
    aux->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    rig.layer->AddAuxEffect(aux);
    auto* send = new vyr::BusRouter();
    send->SetDestination(String("../../Aux0"));
    send->SetParameter(vyr::BusRouter::GetGainId(), 0.0f);
    keygroup->AddBusRouter(send);
    const std::shared_ptr<vyr::MonitoringHelper> meter = aux->GetMonitoringHelper();
    meter->AcquireBus(0);
    std::array<float, 2> peaks{};

    rig.Render({NoteOn(0, 60)}, 512);
    const float direct = rig.Out(100);
    ASSERT_GT(direct, 0.0f);
    meter->ReadPeak(peaks, 0);
    EXPECT_EQ(peaks[0], 0.0f) << "a silent send carries nothing";

    send->SetParameter(vyr::BusRouter::GetGainId(), 1.0f);
    rig.Render({NoteOn(0, 62)}, 512);
    rig.Render({}, 512);
    meter->ReadPeak(peaks, 0);
    EXPECT_FLOAT_EQ(peaks[0], direct) << "the raised send carries the new voice";
    EXPECT_FLOAT_EQ(rig.Out(100), 3.0f * direct) << "both direct mixes and the new voice's aux return";
    meter->ReleaseBus(0);
}

/** The keygroup keeps its sends' silence from block to block: a level queued from another thread (applied
    only when a send is asked) and a send added while the voices play must both end that answer. */
void ExpectSendEditCarriesTheVoices(LayerRig& rig, Keygroup& keygroup, bool addSendLater)
{
    keygroup.AddOscillator(std::make_shared<MonoLevelOscillator>());
    auto* aux = new vyr::AuxEffect(String("Aux0"));
    aux->AddInsertEffect(new vyr::test::synth::ScaleInsert(1.0f));
    rig.layer->AddAuxEffect(aux);
    auto* send = new vyr::BusRouter();
    send->SetDestination(String("../../Aux0"));
    send->SetParameter(vyr::BusRouter::GetGainId(), addSendLater ? 1.0f : 0.0f);
    std::unique_ptr<vyr::BusRouter> notYetAdded(addSendLater ? send : nullptr);
    if (!addSendLater)
        keygroup.AddBusRouter(send);
    const std::shared_ptr<vyr::MonitoringHelper> meter = aux->GetMonitoringHelper();
    meter->AcquireBus(0);
    std::array<float, 2> peaks{};

    rig.Render({NoteOn(0, 60)}, 512);
    rig.Render({}, 512);
    const float direct = rig.Out(100);
    ASSERT_GT(direct, 0.0f);
    if (addSendLater)
        keygroup.AddBusRouter(notYetAdded.release());
    else
        send->SetParameterDeferred(vyr::BusRouter::GetGainId(), 1.0f, true);
    rig.Render({NoteOn(0, 62)}, 512);
    rig.Render({}, 512);
    meter->ReadPeak(peaks, 0);
    // Both voices from then on: a queued value is applied as a new revision, which running voices take
    // too, and an added send is one neither voice has a level of its own on.
    EXPECT_FLOAT_EQ(peaks[0], 2.0f * direct);
    meter->ReleaseBus(0);
}

TEST_F(KeygroupRenderTest, SendLevelQueuedBetweenBlocksCarriesTheVoices)
{
    ExpectSendEditCarriesTheVoices(rig, *keygroup, false);
}

TEST_F(KeygroupRenderTest, SendAddedBetweenBlocksCarriesTheVoices)
{
    ExpectSendEditCarriesTheVoices(rig, *keygroup, true);
}

TEST_F(KeygroupRenderTest, GainAndPanConnectionsEditedBetweenBlocksReachThePlayingVoice)
{
    // The amplitude envelope on the Gain halves the held voice; taken off the Gain, the voice sounds at its
    // plain gain. Put on the Pan, its sustain pans the voice and its release brings it back within the block
    // (a curve, which the mix must read per frame).
    keygroup->AddOscillator(std::make_shared<MonoLevelOscillator>());
    vyr::test::AddAmpEnvelope(*keygroup, {.attack = 0.0f, .sustain = 0.5f, .release = 0.005f});
    rig.Render({NoteOn(0, 60, 127)}, 512);
    rig.Render({}, 512);
    const float sustain = rig.Out(511);
    ASSERT_GT(sustain, 0.0f);
    EXPECT_FLOAT_EQ(rig.Out(0), sustain) << "held at the sustain level";

    keygroup->RemoveConnection(Keygroup::GetGainId(), String("AmpEnvMod"), true);
    rig.Render({}, 512);
    rig.Render({}, 512);
    const float centred = rig.Out(511);
    EXPECT_FLOAT_EQ(centred, 2.0f * sustain) << "the plain gain, without the envelope's half";

    vyr::ModulationRequest request;
    request.name = "PanMod";
    request.parameterId = Keygroup::GetPanId();
    request.source = "Amp. Env";
    keygroup->AddConnection(request, true);
    rig.Render({}, 512);
    rig.Render({}, 512);
    const float panned = rig.Out(511);
    EXPECT_LT(panned, centred) << "the envelope's sustain pans the voice to the right";
    EXPECT_FLOAT_EQ(rig.Out(0), panned);

    rig.Render({NoteOff(0, 60)}, 512);
    EXPECT_LT(rig.Out(0), rig.Out(120)) << "the release brings the voice back within the block";
}
} // namespace

namespace
{
TEST_F(KeygroupRenderTest, AnEnvelopeBehindOtherGainConnectionsStillEndsTheVoice)
{
    // The end test reads every connection of the Gain, however many there are: here the short envelope
    // that ends the voice comes after envelopes with a long release, which hold their voice on.
    AddOscillator(1.0f);
    const auto addEnvelope = [&](const String& name, float release)
    {
        std::unique_ptr<vyr::DAHDSR> made = vyr::DAHDSR::CreateDefault(name);
        made->SetParameter(vyr::DAHDSR::GetParameterIds().attackTime, 0.0f);
        made->SetParameter(vyr::DAHDSR::GetParameterIds().releaseTime, release);
        keygroup->AddControlSignalSource(made.release());
        vyr::ModulationRequest request;
        request.name = name + "Mod";
        request.parameterId = Keygroup::GetGainId();
        request.source = name;
        keygroup->AddConnection(request, true);
    };
    int added = 0;
    for (const int before : {0, 3, 5})
    {
        SCOPED_TRACE(before);
        while (added < before)
            addEnvelope(String("Long ") + String::FromInt(added++), 10.0f);
        addEnvelope(String("Short ") + String::FromInt(before), 0.002f);
        rig.Render({NoteOn(0, 60)}, 512);
        rig.Render({NoteOff(0, 60)}, 512);
        rig.Render({}, 512);
        EXPECT_TRUE(rig.Voices().empty()) << "the short envelope's end ends the voice";
        keygroup->RemoveConnection(Keygroup::GetGainId(), String("Short ") + String::FromInt(before) + "Mod",
                                   true);
    }
}
} // namespace

namespace
{
TEST_F(KeygroupRenderTest, VoiceBusRebuiltBetweenBlocksCarriesThePlayingVoice)
{
    // The layer's output set anew makes a new voice bus for its keygroups: the voice that plays on writes
    // into the new one from the next block.
    AddOscillator(1.0f);
    rig.Render({NoteOn(0, 60)}, 512);
    const float level = rig.Out(100);
    ASSERT_GT(level, 0.0f);
    rig.layer->SetOutputBus(0, rig.output.get());
    rig.Render({}, 512);
    ASSERT_EQ(rig.Voices().size(), 1u);
    EXPECT_EQ(rig.Out(0), level);
    EXPECT_EQ(rig.Out(511), level);
}
} // namespace

namespace
{
/** Adds `offset` to every frame: an insert whose place before or after the gain is heard. */
class OffsetInsert : public vyr::ProcessingElement
{
  public:
    explicit OffsetInsert(float value) : ProcessingElement("OffsetInsert", String()), offset(value) {}

    void Render(vyr::RenderContext&, std::uint32_t frames, vyr::ProcessingElementState&) override
    {
        vyr::Bus* bus = GetOutputBus(0);
        if (bus == nullptr || bus->IsSilent())
            return;
        float* const* channels = bus->GetWritePointers();
        for (int k = 0; k < bus->GetNumChannels(); ++k)
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[k][i] += offset;
    }

    float offset;
};

/** A keygroup of one mono oscillator at half gain, the voice pass's plainest voice, in its own layer. */
struct LoneOscillatorRig
{
    LoneOscillatorRig()
    {
        Keygroup::RegisterParameters();
        keygroup = new Keygroup(String("Keygroup 1"));
        rig.layer->AddKeygroup(keygroup);
        keygroup->AddOscillator(std::make_shared<MonoLevelOscillator>());
        keygroup->SetParameter(Keygroup::GetGainId(), 0.5f);
    }

    LayerRig rig;
    Keygroup* keygroup = nullptr;
};

using KeygroupEdit = std::function<void(Keygroup&)>;

TEST_F(KeygroupRenderTest, EditsBetweenBlocksReachTheLoneOscillatorsPlayingVoice)
{
    // A voice whose keygroup is edited while it plays sounds, from the next block, as one started after the
    // edit: what the pass decides about its plainest voices is decided again each block.
    struct Case
    {
        const char* name;
        KeygroupEdit edit;
        float factor; // the voice's level after the edit over its level before; 0: only as the reference
    };
    const Case cases[] = {
        {"an insert added", [](Keygroup& k) { k.AddInsertEffect(new vyr::test::synth::ScaleInsert(0.25f)); },
         0.25f},
        {"an insert added and the inserts bypassed",
         [](Keygroup& k)
         {
             k.AddInsertEffect(new vyr::test::synth::ScaleInsert(0.25f));
             k.SetBypassInsertFX(true);
         },
         1.0f},
        {"an offset insert", [](Keygroup& k) { k.AddInsertEffect(new OffsetInsert(0.125f)); }, 1.125f},
        {"an offset insert after the gain",
         [](Keygroup& k)
         {
             k.AddInsertEffect(new OffsetInsert(0.125f));
             k.SetFXPostGain(true);
         },
         1.25f},
        {"a second oscillator", [](Keygroup& k) { k.AddOscillator(std::make_shared<MonoLevelOscillator>()); },
         0.0f},
    };
    for (const Case& c : cases)
    {
        LoneOscillatorRig edited;
        edited.rig.Render({NoteOn(0, 60)}, 64);
        const float before = edited.rig.Out(10);
        ASSERT_GT(before, 0.0f) << c.name;
        c.edit(*edited.keygroup);
        edited.rig.Render({}, 64);

        LoneOscillatorRig reference;
        c.edit(*reference.keygroup);
        reference.rig.Render({NoteOn(0, 60)}, 64);
        reference.rig.Render({}, 64);
        ASSERT_GT(reference.rig.Out(10), 0.0f) << c.name;
        // The level 1 voice at gain 0.5: an offset before the gain is halved with the voice, after it is not.
        if (c.factor > 0.0f)
            EXPECT_FLOAT_EQ(reference.rig.Out(10), c.factor * before) << c.name;
        for (const int frame : {0, 10, 63})
            EXPECT_FLOAT_EQ(edited.rig.Out(frame), reference.rig.Out(frame)) << c.name << ", frame " << frame;
    }
}

TEST_F(KeygroupRenderTest, ALoneOscillatorsStolenOrFadedVoiceFallsAwayAndEnds)
{
    // The voice's own fades on the plainest route: a steal by the next note of its key, and a script's
    // fade that ends it. Either way the voice falls from full level over the fade and then is gone.
    struct Case
    {
        const char* name;
        std::function<void(LoneOscillatorRig&)> fade;
        float remaining; // the level left once the old voice has gone
    };
    const Case cases[] = {
        {"stolen by the next note of its key",
         [](LoneOscillatorRig& r)
         {
             r.rig.layer->SetNoteVoiceLimit(1);
             r.rig.Render({NoteOn(0, 60)}, 64);
         },
         1.0f},
        {"faded to its end",
         [](LoneOscillatorRig& r)
         {
             vyr::Event fade = vyr::Event::Make(vyr::EventType::VoiceFade, 0);
             fade.voiceFade.voiceId = r.rig.Voices()[0]->GetNoteId();
             fade.voiceFade.targetGain = 0.0f;
             fade.voiceFade.duration = 1.0; // ms
             fade.voiceFade.killVoice = true;
             r.rig.Render({fade}, 64);
         },
         0.0f},
    };
    for (const Case& c : cases)
    {
        LoneOscillatorRig r;
        r.rig.Render({NoteOn(0, 60)}, 64);
        const float level = r.rig.Out(10);
        ASSERT_GT(level, 0.0f) << c.name;
        c.fade(r);
        EXPECT_LT(r.rig.Out(63), r.rig.Out(0) + c.remaining * level) << c.name << ": the old voice falls away";
        for (int block = 0; block < 20; ++block)
            r.rig.Render({}, 64);
        EXPECT_EQ(r.rig.Voices().size(), c.remaining > 0.0f ? 1u : 0u) << c.name;
        EXPECT_FLOAT_EQ(r.rig.Out(10), c.remaining * level) << c.name;
    }
}
} // namespace

namespace
{
/** A mono constant oscillator whose readiness a test sets, alone in a keygroup at half gain. */
class MonoReadyOscillator : public MonoLevelOscillator
{
  public:
    bool IsReady() const override { return ready; }
    bool ready = true;
};

struct LoneReadyOscillatorRig : LoneOscillatorRig
{
    LoneReadyOscillatorRig()
    {
        keygroup->RemoveAllOscillators();
        oscillator = std::make_shared<MonoReadyOscillator>();
        keygroup->AddOscillator(oscillator);
    }

    std::shared_ptr<MonoReadyOscillator> oscillator;
};

TEST_F(KeygroupRenderTest, ALoneOscillatorsReadinessDecidesItsVoicesFromTheNextBlock)
{
    // The plainest voice ends at its first block when its oscillator cannot play, and a playing voice ends
    // in the block after its oscillator stops being ready; one that becomes ready plays the next note.
    struct Case
    {
        const char* name;
        bool readyAtTheNote;
        bool readyAfterIt;
        std::size_t voicesLeft;
    };
    const Case cases[] = {
        {"ready throughout", true, true, 1},
        {"never ready", false, false, 0},
        {"unready while playing", true, false, 0},
        {"ready after the note", false, true, 0},
    };
    LoneOscillatorRig reference;
    reference.rig.Render({NoteOn(0, 60)}, 64);
    const float level = reference.rig.Out(10);
    ASSERT_GT(level, 0.0f);
    for (const Case& c : cases)
    {
        LoneReadyOscillatorRig r;
        r.oscillator->ready = c.readyAtTheNote;
        r.rig.Render({NoteOn(0, 60)}, 64);
        // The voice's first block sounds whatever is decided then: a voice that cannot play is already gone.
        EXPECT_FLOAT_EQ(r.rig.Out(10), c.readyAtTheNote ? level : 0.0f) << c.name;
        EXPECT_EQ(r.rig.Voices().size(), c.readyAtTheNote ? 1u : 0u) << c.name;
        r.oscillator->ready = c.readyAfterIt;
        r.rig.Render({}, 64);
        r.rig.Render({}, 64);
        EXPECT_EQ(r.rig.Voices().size(), c.voicesLeft) << c.name;
        EXPECT_FLOAT_EQ(r.rig.Out(10), static_cast<float>(c.voicesLeft) * level) << c.name;

        // A note after the change plays as the oscillator now is.
        r.rig.Render({NoteOn(0, 62)}, 64);
        const std::size_t sounding = c.voicesLeft + (c.readyAfterIt ? 1 : 0);
        EXPECT_FLOAT_EQ(r.rig.Out(10), static_cast<float>(sounding) * level) << c.name;
    }
}
} // namespace

namespace
{
/** Counts the blocks it is asked to render for: a shared source of an oscillator's own. */
class CountingSource : public vyr::ProcessingElement
{
  public:
    CountingSource() : ProcessingElement("CountingSource", String("Counter")) { SetActive(false); }
    void EnsureOutput(vyr::RenderContext&, std::uint32_t, vyr::ElementState*) override { ++blocks; }
    int blocks = 0;
};

/** A mono constant oscillator that may render while bypassed. */
class BypassAwareOscillator : public MonoLevelOscillator
{
  public:
    bool ProcessesWhenBypassed() const override { return rendersBypassed; }
    bool rendersBypassed = false;
};

TEST_F(KeygroupRenderTest, ALoneOscillatorsBypassAndOwnSourcesHoldInItsVoice)
{
    // The plainest voice renders its oscillator as Process would: a bypassed oscillator is silent unless it
    // renders while bypassed (either way the voice then ends), and its own shared sources render each block.
    struct Case
    {
        const char* name;
        bool bypassed;
        bool rendersBypassed;
        bool ownSource;
        bool sounds;
        std::size_t voicesLeft;
    };
    const Case cases[] = {
        {"plain", false, false, false, true, 1},
        {"bypassed", true, false, false, false, 0},
        {"bypassed, rendering while bypassed", true, true, false, true, 0},
        {"with a shared source of its own", false, false, true, true, 1},
    };
    LoneOscillatorRig reference;
    reference.rig.Render({NoteOn(0, 60)}, 64);
    const float level = reference.rig.Out(10);
    ASSERT_GT(level, 0.0f);
    for (const Case& c : cases)
    {
        LoneOscillatorRig r;
        r.keygroup->RemoveAllOscillators();
        auto oscillator = std::make_shared<BypassAwareOscillator>();
        oscillator->rendersBypassed = c.rendersBypassed;
        auto* source = new CountingSource();
        if (c.ownSource)
            oscillator->AddControlSignalSource(source);
        else
            delete source;
        r.keygroup->AddOscillator(oscillator);
        oscillator->SetParameter(vyr::Element::GetBypassId(), c.bypassed);

        r.rig.Render({NoteOn(0, 60)}, 64);
        EXPECT_FLOAT_EQ(r.rig.Out(10), c.sounds ? level : 0.0f) << c.name;
        r.rig.Render({}, 64);
        EXPECT_EQ(r.rig.Voices().size(), c.voicesLeft) << c.name;
        if (c.ownSource)
        {
            EXPECT_EQ(source->blocks, 2) << c.name;
            EXPECT_FLOAT_EQ(r.rig.Out(10), level) << c.name;
        }
    }
}
} // namespace
