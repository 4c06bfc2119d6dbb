// A voice whose glide has arrived and whose "Amp. Env" holds at its sustain keeps its pitch and its gain
// without evaluating or writing them again, block after block. Whatever moves them meanwhile (an edit of the
// parameter, of its connection's ratio, a bypass, a new glide) must reach the voice's samples on the next
// block exactly as it reaches a voice whose sources render every block: sources with an Edition connection
// never rest, so they are the reference. The voice that rests is the first of a unison pair (the last one
// started is shown, and a shown state never rests).
#include "GlidingUnisonRig.h"

#include "Vyr/Engine/Elements/ElementModulationRequest.h"
#include "Vyr/Engine/Layers/Portamento.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalMapper.h"
#include "Vyr/Engine/ModulationRouting/ControlSignalSourceState.h"
#include "Vyr/Engine/ModulationRouting/ElementParamEnvelope.h"
#include "Vyr/Engine/ModulationRouting/SignalConnection.h"
#include "Vyr/Engine/Runtime/VoiceContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using namespace vyr::test::instrument;
using vyr::ControlSignalSource;
using vyr::DAHDSR;
using vyr::Keygroup;
using vyr::Layer;
using vyr::SignalConnection;
using vyr::String;

/** The unison pair in mono portamento. */
struct ModulationRestRig : vyr::test::GlidingUnisonRig
{
    explicit ModulationRestRig(bool neverRests)
        : GlidingUnisonRig(static_cast<std::int32_t>(Layer::kMonoPortamento), neverRests)
    {
    }

    /** The voices whose envelope state and glide state were both left unrendered in the block just played. */
    int VoicesAtRest() const
    {
        int resting = 0;
        const ControlSignalSource* sources[] = {envelope, rig.layer->GetPortamento()};
        for (const auto& node : rig.layer->GetVoices().InOrder())
        {
            bool rests = true;
            for (const ControlSignalSource* source : sources)
            {
                const auto* state =
                    static_cast<const vyr::ControlSignalSourceState*>(node.voice->FindElementState(*source));
                rests = rests && state != nullptr &&
                        state->GetLastRenderedBlock() !=
                            static_cast<std::int64_t>(rig.context.GetBlockCounter()) - 1;
            }
            resting += rests ? 1 : 0;
        }
        return resting;
    }
};

/** What happens to the rig before the block that follows the resting ones. */
using RestChange = std::function<void(ModulationRestRig&)>;

struct RestRun
{
    std::vector<float> samples;
    /** Where the changed blocks start. */
    std::size_t changedFrom = 0;
    /** Voices at rest just before the change. */
    int restingBefore = 0;
};

/** Key 60, then a legato glide to 72 that arrives and rests; the change; then blocks after it. */
RestRun PlayThroughRest(ModulationRestRig& rest, const RestChange& change)
{
    Instrument& rig = rest.rig;
    rig.Block({KeyDown(60)});
    rig.Run(0.05);
    rig.Block({KeyDown(72, 77)});
    rig.Run(0.2);
    RestRun played;
    played.restingBefore = rest.VoicesAtRest();
    played.changedFrom = rig.Rendered();
    if (change)
        change(rest);
    rig.Run(0.1);
    played.samples = rig.out;
    return played;
}

TEST(VoiceModulationAtRest, ChangesReachARestingVoiceOnTheNextBlock)
{
    struct Case
    {
        const char* name;
        RestChange change;
    };
    // Edits as the editor makes them: deferred to the next block's apply step, which running voices follow.
    const Case cases[] = {
        {"the keygroup's gain edited", [](ModulationRestRig& r)
         { r.rig.keygroup->SetParameterDeferred(Keygroup::GetGainId(), 0.5f, true); }},
        {"the amplitude connection's ratio edited", [](ModulationRestRig& r)
         { r.AmpConnection().SetParameterDeferred(SignalConnection::GetRatioId(), 0.25f, true); }},
        {"the amplitude connection bypassed", [](ModulationRestRig& r)
         { r.AmpConnection().SetParameterDeferred(vyr::Element::GetBypassId(), true, true); }},
        {"the oscillator's pitch edited", [](ModulationRestRig& r)
         { r.sine.SetParameterDeferred(vyr::Oscillator::GetPitchId(), 7.0f, true); }},
        {"the glide connection's ratio edited", [](ModulationRestRig& r)
         { r.GlideConnection().SetParameterDeferred(SignalConnection::GetRatioId(), 0.5f, true); }},
        {"the glide connection bypassed", [](ModulationRestRig& r)
         { r.GlideConnection().SetParameterDeferred(vyr::Element::GetBypassId(), true, true); }},
        {"a new legato glide", [](ModulationRestRig& r) { r.rig.Block({KeyDown(67, 31)}); }},
        {"the glide released back to the held key",
         [](ModulationRestRig& r) { r.rig.Block({vyr::test::instrument::KeyUp(72, 5)}); }},
        // The holder's connection list changes under the resting voice: its rest belonged to the lone one.
        {"a second connection added to the gain", [](ModulationRestRig& r)
         { vyr::test::ConnectAmpEnvelope(*r.rig.keygroup, "AmpEnvMod Twice", Keygroup::GetGainId()); }},
        {"the amplitude connection removed", [](ModulationRestRig& r)
         { r.rig.keygroup->RemoveConnection(Keygroup::GetGainId(), String("AmpEnvMod"), true); }},
        {"the amplitude connection re-pointed to a new envelope",
         [](ModulationRestRig& r)
         {
             r.rig.keygroup->AddControlSignalSource(DAHDSR::CreateDefault(String("Second Env")).release());
             r.AmpConnection().SetParameter(SignalConnection::GetSourceId(), String("Second Env"));
         }},
        // The resting pitch reads the states it found in the voice while the routing stands: each of these
        // moves the routing under it.
        {"the glide connection re-pointed to the envelope", [](ModulationRestRig& r)
         { r.GlideConnection().SetParameter(SignalConnection::GetSourceId(), String("../Amp. Env")); }},
        {"the glide connection inverted", [](ModulationRestRig& r)
         { r.GlideConnection().SetParameter(SignalConnection::GetInvertedId(), true); }},
        {"the glide connection removed", [](ModulationRestRig& r)
         { r.sine.RemoveConnection(vyr::Oscillator::GetPitchId(), String("Portamento"), true); }},
        {"the glide connection replaced by a half one",
         [](ModulationRestRig& r)
         {
             r.sine.RemoveConnection(vyr::Oscillator::GetPitchId(), String("Portamento"), true);
             vyr::ModulationRequest half;
             half.name = "Half Portamento";
             half.parameterId = vyr::Oscillator::GetPitchId();
             half.source = "$Layer/Portamento";
             half.ratio = 0.5f;
             r.sine.AddConnection(half, true);
         }},
        {"a mapper set on the amplitude connection",
         [](ModulationRestRig& r)
         {
             auto* shape = new vyr::ControlSignalMapper(String("Half"));
             shape->SetParameter(vyr::ControlSignalMapper::GetMaxId(), 0.5f);
             r.rig.keygroup->AddMapper(shape);
             r.AmpConnection().SetParameter(SignalConnection::GetMapperId(), String("Half"));
         }},
    };
    ModulationRestRig unchangedRig(false);
    const RestRun unchanged = PlayThroughRest(unchangedRig, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModulationRestRig resting(false);
        ModulationRestRig rendered(true);
        const RestRun played = PlayThroughRest(resting, c.change);
        const RestRun reference = PlayThroughRest(rendered, c.change);
        EXPECT_EQ(played.restingBefore, 1) << "the first voice of the pair rests before the change";
        EXPECT_EQ(reference.restingBefore, 0) << "sources with an Edition connection render every block";
        vyr::test::ExpectSameSamples(played.samples, reference.samples, played.changedFrom);
        EXPECT_TRUE(vyr::test::DiffersInBlockFrom(played.samples, unchanged.samples, played.changedFrom,
                                                  kBlockSize))
            << "the change moves the first block after it";
    }
}
// Out of rest too, a voice's gain reads the states its lone connection found in the voice while the routing
// stands: a connection that reads another source, or another connection in its place, is heard in the first
// block after the change, while the envelope still moves.
TEST(VoiceModulationAtRest, RoutingChangesReachAVoiceWhoseGainMoves)
{
    struct Case
    {
        const char* name;
        RestChange change;
    };
    const Case cases[] = {
        {"the amplitude connection re-pointed to a new envelope",
         [](ModulationRestRig& r)
         {
             r.rig.keygroup->AddControlSignalSource(DAHDSR::CreateDefault(String("Second Env")).release());
             r.AmpConnection().SetParameter(SignalConnection::GetSourceId(), String("Second Env"));
         }},
        {"the amplitude connection replaced by a half one",
         [](ModulationRestRig& r)
         {
             r.rig.keygroup->RemoveConnection(Keygroup::GetGainId(), String("AmpEnvMod"), true);
             vyr::ModulationRequest half;
             half.name = "Half AmpEnvMod";
             half.parameterId = Keygroup::GetGainId();
             half.source = "Amp. Env";
             half.ratio = 0.5f;
             r.rig.keygroup->AddConnection(half, true);
         }},
    };
    // Into the envelope's decay, the change, then on.
    const auto play = [](ModulationRestRig& rest, const RestChange& change)
    {
        rest.rig.Block({KeyDown(60)});
        rest.rig.Run(0.01);
        const std::size_t changedFrom = rest.rig.Rendered();
        if (change)
            change(rest);
        rest.rig.Run(0.02);
        return std::make_pair(changedFrom, rest.rig.out);
    };
    ModulationRestRig unchangedRig(false);
    const auto unchanged = play(unchangedRig, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ModulationRestRig changedRig(false);
        const auto changed = play(changedRig, c.change);
        ASSERT_EQ(changed.second.size(), unchanged.second.size());
        bool heard = false;
        for (std::size_t k = changed.first; k < changed.first + kBlockSize; ++k)
            heard = heard || changed.second[k] != unchanged.second[k];
        EXPECT_TRUE(heard) << "the change moves the first block after it";
    }
}
} // namespace
