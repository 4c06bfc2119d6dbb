// A voice whose glide has arrived and whose "Amp. Env" holds at its sustain is held: its keygroup's and its
// oscillator's modulation passes settle on one stamp, without asking the connections or the sources. Every
// way such a value could go stale (a release, an edit of the source, the connection or the holder's element,
// a legato re-target, a pushed value, a fade, a routing change) must reach the held voice's samples in the
// next block exactly as it reaches a voice whose sources render every block (sources with an Edition
// connection never rest: they are the reference). The held voice is the first of a unison pair: the last
// one started is shown, and a shown state never rests.
#include "GlidingUnisonRig.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Elements/ElementState.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::DAHDSR;
using vyr::Keygroup;
using vyr::Layer;
using vyr::SignalConnection;
using vyr::String;

/** The unison pair with its voices limited to the pair. */
struct HoldRig : vyr::test::GlidingUnisonRig
{
    HoldRig(std::int32_t playMode, bool neverRests) : GlidingUnisonRig(playMode, neverRests)
    {
        rig.layer->SetVoiceLimit(2);
    }

    /** Whether the first voice's keygroup and oscillator passes both settled on a hold stamp. */
    bool FirstVoiceHeld() const
    {
        const vyr::VoiceContext& voice = FirstVoice();
        for (const vyr::Element* element : {static_cast<const vyr::Element*>(rig.keygroup),
                                            static_cast<const vyr::Element*>(&sine)})
        {
            const vyr::ElementState* state = voice.FindElementState(*element);
            if (state == nullptr || state->GetHoldStamp() == 0)
                return false;
        }
        return true;
    }
};

using HoldChange = std::function<void(HoldRig&)>;

struct HeldRun
{
    std::vector<float> samples;
    std::size_t changedFrom = 0;
    bool heldBefore = false;
};

/** Key 60 to its sustain, the glide long arrived; the change; then blocks after it. */
HeldRun PlayThroughHold(HoldRig& hold, const HoldChange& change)
{
    Instrument& rig = hold.rig;
    rig.Block({KeyDown(60)});
    rig.Run(0.2);
    HeldRun played;
    played.heldBefore = hold.FirstVoiceHeld();
    played.changedFrom = rig.Rendered();
    if (change)
        change(hold);
    rig.Run(0.1);
    played.samples = rig.out;
    return played;
}

/** A per-voice value as a note expression event brings it, into the held voice's keygroup. */
void PushVoiceGain(HoldRig& hold, float value)
{
    vyr::Event event = vyr::Event::Make(vyr::EventType::SetFloatParameter, 0);
    event.data1 = static_cast<std::int32_t>(Keygroup::GetGainId());
    event.data2 = vyr::Event::kParameterOfVoice;
    event.parameter.floatValue = value;
    vyr::VoiceContext& voice = hold.FirstVoice();
    hold.rig.context.SetCurrentVoice(&voice);
    hold.rig.keygroup->ApplyVoiceParameter(hold.rig.context, voice, event);
    hold.rig.context.SetCurrentVoice(nullptr);
}

TEST(VoiceModulationHold, WhatMovesAHeldValueReachesTheVoiceOnTheNextBlock)
{
    struct Case
    {
        const char* name;
        std::int32_t playMode;
        HoldChange change;
        /** Whether the first block after the change differs from the unchanged run. */
        bool heard;
    };
    const std::int32_t poly = Layer::kPoly;
    const std::int32_t mono = Layer::kMonoPortamento;
    const auto& envelopeIds = DAHDSR::GetParameterIds();
    const Case cases[] = {
        {"nothing", poly, nullptr, false},
        {"the held voice released", poly, [](HoldRig& h) { h.rig.Block({KeyUp(60, 17)}); }, true},
        {"the held voice released in mono", mono, [](HoldRig& h) { h.rig.Block({KeyUp(60)}); }, true},
        // A running sustain keeps the level its voice started with, rendered or held: the edit is for the
        // notes to come, and must not disturb the held one.
        {"the sustain level edited", poly,
         [&](HoldRig& h) { h.envelope->SetParameterDeferred(envelopeIds.sustainLevel, 0.25f, true); }, false},
        {"the sustain level set at once", poly,
         [&](HoldRig& h) { h.envelope->SetParameter(envelopeIds.sustainLevel, 0.25f); }, false},
        {"the sustain level edited, then the held voice released", poly,
         [&](HoldRig& h)
         {
             h.envelope->SetParameterDeferred(envelopeIds.sustainLevel, 0.25f, true);
             h.rig.Block();
             h.rig.Block({KeyUp(60, 3)});
         },
         false},
        {"a legato note re-targets the glide", mono, [](HoldRig& h) { h.rig.Block({KeyDown(67, 40)}); },
         true},
        {"the amplitude connection's ratio edited", poly,
         [](HoldRig& h) { h.AmpConnection().SetParameterDeferred(SignalConnection::GetRatioId(), 0.25f, true); },
         true},
        {"the glide connection's ratio edited after a legato glide (no longer held)", mono,
         [](HoldRig& h)
         {
             h.rig.Block({KeyDown(67)});
             h.rig.Run(0.1);
             h.GlideConnection().SetParameterDeferred(SignalConnection::GetRatioId(), 0.5f, true);
         },
         true},
        {"the amplitude connection bypassed", poly,
         [](HoldRig& h) { h.AmpConnection().SetParameterDeferred(vyr::Element::GetBypassId(), true, true); },
         true},
        {"the keygroup's gain edited", poly,
         [](HoldRig& h) { h.rig.keygroup->SetParameterDeferred(Keygroup::GetGainId(), 0.5f, true); }, true},
        {"the oscillator's pitch edited", poly,
         [](HoldRig& h) { h.sine.SetParameterDeferred(vyr::Oscillator::GetPitchId(), 7.0f, true); }, true},
        {"a per-voice gain pushed", poly, [](HoldRig& h) { PushVoiceGain(h, 0.5f); }, true},
        {"the held voice faded out by a steal", poly, [](HoldRig& h) { h.rig.Block({KeyDown(64, 9)}); },
         true},
        {"a second connection on the pitch", poly,
         [](HoldRig& h)
         {
             vyr::ModulationRequest second;
             second.name = "Amp On Pitch";
             second.parameterId = vyr::Oscillator::GetPitchId();
             second.source = "../Amp. Env";
             second.ratio = 0.5f;
             h.sine.AddConnection(second, true);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HoldRig unchangedRig(c.playMode, false);
        const HeldRun unchanged = PlayThroughHold(unchangedRig, nullptr);
        HoldRig held(c.playMode, false);
        HoldRig rendered(c.playMode, true);
        const HeldRun played = PlayThroughHold(held, c.change);
        const HeldRun reference = PlayThroughHold(rendered, c.change);
        EXPECT_TRUE(played.heldBefore) << "the first voice of the pair is held before the change";
        EXPECT_FALSE(reference.heldBefore) << "sources with an Edition connection are never held";
        vyr::test::ExpectSameSamples(played.samples, reference.samples, played.changedFrom);
        EXPECT_EQ(vyr::test::DiffersInBlockFrom(played.samples, unchanged.samples, played.changedFrom,
                                                kBlockSize),
                  c.heard)
            << "the first block after the change";
    }
}
} // namespace
