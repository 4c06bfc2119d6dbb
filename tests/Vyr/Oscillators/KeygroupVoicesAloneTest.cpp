// A keygroup whose tree keeps every voice to states of its own lets the layer's other voices render on past
// its note-ons and note-offs from its very first note: the others are not cut at the event. A keygroup with a
// connection to a source out of the voices (one state for all, its own or the layer's) cuts them until one
// of its voices has shown otherwise, and an edit that brings such a connection in between two slices is seen
// at the next event.
#include "OscillatorTestSupport.h"
#include "support/AmpEnvelope.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Keygroups/Keygroup.h"
#include "Vyr/Engine/Layers/LayerTestSupport.h"
#include "Vyr/Modulation/ConstantModulation.h"
#include "Vyr/Modulation/DAHDSR.h"
#include "Vyr/Modulation/ModulationElementTypes.h"
#include "Vyr/Oscillators/OscillatorRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using vyr::Keygroup;
using vyr::String;
using vyr::test::layer::FakeKeygroup;
using vyr::test::layer::LayerRig;
using vyr::test::layer::NoteOff;
using vyr::test::layer::NoteOn;

constexpr std::uint32_t kAloneBlock = 128;
constexpr std::int64_t kAloneEventFrame = 40;
constexpr int kWitnessKey = 40;

/** A voice source on one key whose voices go alone once they have rendered, and which logs the frames of
    each render: a render cut at another source's event shows as two. */
class AloneWitnessKeygroup : public FakeKeygroup
{
  public:
    AloneWitnessKeygroup() : FakeKeygroup(String("Witness"), kWitnessKey, kWitnessKey) {}
    bool StartsVoicesAlone(const vyr::Event&) const noexcept override { return VoicesHaveStayedPrivate(); }
    bool ReleasesVoicesAlone() const noexcept override { return ReleasesHaveStayedPrivate(); }
    void RenderVoice(vyr::RenderContext& context, vyr::VoiceContext& voice, std::uint32_t frames) override
    {
        renderedFrames.push_back(frames);
        FakeKeygroup::RenderVoice(context, voice, frames);
    }
    std::vector<std::uint32_t> renderedFrames;
};

/** A layer with the witness holding a note, and keygroups of a constant oscillator shaped by their own
    "Amp. Env", one per key from 60, none of which has played yet; the layer also holds sources of its own,
    an envelope per voice ("Layer Env") and a macro, one for all voices ("Layer Macro"). */
struct AloneRig
{
    explicit AloneRig(int keygroupCount)
    {
        vyr::RegisterModulationElementTypes();
        vyr::RegisterOscillatorElementTypes();
        witness = static_cast<AloneWitnessKeygroup*>(&rig.Add(new AloneWitnessKeygroup()));
        rig.layer->AddControlSignalSource(vyr::DAHDSR::CreateDefault(String("Layer Env")).release());
        rig.layer->AddControlSignalSource(new vyr::ConstantModulation(String("Layer Macro")));
        for (int k = 0; k < keygroupCount; ++k)
        {
            auto* keygroup = new Keygroup(String(("Keygroup " + std::to_string(k + 1)).c_str()));
            keygroup->SetLowKey(60 + k);
            keygroup->SetHighKey(60 + k);
            rig.layer->AddKeygroup(keygroup);
            keygroup->AddOscillator(std::make_shared<vyr::test::LevelOscillator>(0.25f));
            vyr::test::AddAmpEnvelope(*keygroup, {.attack = 0.001f, .release = 0.01f});
            keygroups.push_back(keygroup);
        }
        rig.Render({NoteOn(0, kWitnessKey)}, kAloneBlock);
    }

    /** Connects the keygroup's Pan to `source` (a path from the keygroup). */
    static void ConnectPan(Keygroup& keygroup, const char* source)
    {
        vyr::ModulationRequest request;
        request.name = "PanMod";
        request.parameterId = Keygroup::GetPanId();
        request.source = source;
        request.ratio = 0.5f;
        keygroup.AddConnection(request, true);
    }

    /** The witness's renders in one block with the event: one render when the event left it alone. */
    std::vector<std::uint32_t> WitnessRendersAt(const vyr::Event& event)
    {
        witness->renderedFrames.clear();
        rig.Render({event}, kAloneBlock);
        return witness->renderedFrames;
    }

    LayerRig rig;
    AloneWitnessKeygroup* witness = nullptr;
    std::vector<Keygroup*> keygroups;
};

const std::vector<std::uint32_t> kWholeBlock = {kAloneBlock};
const std::vector<std::uint32_t> kCutBlock = {static_cast<std::uint32_t>(kAloneEventFrame),
                                              kAloneBlock - static_cast<std::uint32_t>(kAloneEventFrame)};

TEST(KeygroupVoicesAlone, AKeygroupOfPrivateStatesStartsAndReleasesAloneFromItsFirstNote)
{
    struct Case
    {
        const char* name;
        std::function<void(Keygroup&)> build;
        /** The witness's renders at the keygroup's first note-on and at its note-off. */
        std::vector<std::uint32_t> atNoteOn;
        std::vector<std::uint32_t> atNoteOff;
    };
    const std::vector<Case> cases = {
        {"its own envelope only", [](Keygroup&) {}, kWholeBlock, kWholeBlock},
        {"pan from the layer's envelope, per voice",
         [](Keygroup& k) { AloneRig::ConnectPan(k, "../Layer Env"); }, kWholeBlock, kWholeBlock},
        {"pan from the layer's macro", [](Keygroup& k) { AloneRig::ConnectPan(k, "../Layer Macro"); }, kCutBlock,
         kCutBlock},
        {"pan from its own macro",
         [](Keygroup& k)
         {
             k.AddControlSignalSource(new vyr::ConstantModulation(String("Macro")));
             AloneRig::ConnectPan(k, "Macro");
         },
         kCutBlock, kCutBlock},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AloneRig rig(1);
        c.build(*rig.keygroups[0]);
        const vyr::RenderContext& context = rig.rig.context;
        const std::uint64_t touchesBefore = context.GetSharedVoiceReads() + context.GetSharedVoiceStarts();
        EXPECT_EQ(rig.WitnessRendersAt(NoteOn(kAloneEventFrame, 60)), c.atNoteOn);
        EXPECT_EQ(rig.rig.VoicesOf(60).size(), 1u);
        EXPECT_EQ(rig.WitnessRendersAt(NoteOff(kAloneEventFrame, 60)), c.atNoteOff);
        // What the engine counts of the voice reaching shared states agrees with the keygroup's answer.
        const std::uint64_t touches = context.GetSharedVoiceReads() + context.GetSharedVoiceStarts() - touchesBefore;
        EXPECT_EQ(touches == 0, c.atNoteOn == kWholeBlock) << touches;
    }
}

TEST(KeygroupVoicesAlone, AConnectionToASharedSourceMadeMidPlayIsSeenAtTheNextNote)
{
    // Two keygroups alike: the first plays and releases alone; then the second's Pan takes the layer's
    // macro, and its first note cuts the witness's block.
    AloneRig rig(2);
    EXPECT_EQ(rig.WitnessRendersAt(NoteOn(kAloneEventFrame, 60)), kWholeBlock);
    EXPECT_EQ(rig.WitnessRendersAt(NoteOff(kAloneEventFrame, 60)), kWholeBlock);
    AloneRig::ConnectPan(*rig.keygroups[1], "../Layer Macro");
    EXPECT_EQ(rig.WitnessRendersAt(NoteOn(kAloneEventFrame, 61)), kCutBlock);
}
TEST(KeygroupVoicesAlone, WhileAnEditorHoldsTheKeygroupsInsertChainItsNotesCutTheOthersAsBefore)
{
    // Inserts enter the chain under the chain's lock alone, while the layer plays: the keygroup's tree cannot
    // be read then, so its first note is taken as one that may reach a shared state. Once the editor lets go
    // its next note goes alone again.
    AloneRig rig(2);
    std::promise<void> held;
    std::promise<void> letGo;
    std::thread editor(
        [&]
        {
            const vyr::ScopedRecursiveLock chain(rig.keygroups[0]->GetInsertChainLock());
            held.set_value();
            letGo.get_future().wait();
        });
    held.get_future().wait();
    EXPECT_EQ(rig.WitnessRendersAt(NoteOn(kAloneEventFrame, 60)), kCutBlock);
    letGo.set_value();
    editor.join();
    EXPECT_EQ(rig.WitnessRendersAt(NoteOn(kAloneEventFrame, 61)), kWholeBlock);
}
} // namespace
