// A glide that has arrived holds its rest until told, while no slide may read the last offset its resting
// blocks write; each glide set-up reaches its voice's hold count, and the first known last note moves the
// process-wide one.
#include "Vyr/Engine/Layers/LayerTestSupport.h"

#include "Vyr/Engine/ModulationRouting/ModulationRoutingEpoch.h"
#include "Vyr/Engine/Runtime/VoiceContextPool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using vyr::Event;
using vyr::Portamento;
using vyr::PortamentoState;
using vyr::RenderContext;
using vyr::String;
using vyr::test::layer::NoteOn;

/** A glide of its own and one started voice, the render context's current one. */
struct HeldGlideRig
{
    HeldGlideRig()
    {
        vyr::test::layer::RegisterLayerUnits();
        glide = std::make_shared<Portamento>(String("Portamento"), 0.03f, 0.0f);
        glide->Prepare(512, 48000.0f);
        context.SetSampleRate(48000.0f);
        voice = vyr::VoiceContextPool::Instance().Acquire();
        voice->Init(context, NoteOn(0, 60), nullptr);
        voice->Start(context);
        context.SetCurrentVoice(voice.get());
        glide->StartVoice(context, voice->GetStartEvent());
    }
    ~HeldGlideRig() { context.SetCurrentVoice(nullptr); }
    HeldGlideRig(const HeldGlideRig&) = delete;
    HeldGlideRig& operator=(const HeldGlideRig&) = delete;

    PortamentoState& State() { return *static_cast<PortamentoState*>(context.GetElementState(*glide)); }

    RenderContext context;
    std::shared_ptr<Portamento> glide;
    vyr::VoiceContextRef voice;
};

TEST(LayerPortamentoHold, GlideSetUpsReachTheVoiceAndALastNoteEndsTheHold)
{
    struct Case
    {
        const char* name;
        std::function<void(HeldGlideRig&)> setUp;
        /** A slide may now read the last offset. */
        bool lastNoteKnown;
    };
    const Case cases[] = {
        {"a poly glide", [](HeldGlideRig& r) { r.glide->StartGlideFrom(r.context, NoteOn(0, 55)); }, false},
        {"a mono slide", [](HeldGlideRig& r) { r.glide->StartSlide(r.context, NoteOn(0, 55)); }, true},
        {"a legato re-target", [](HeldGlideRig& r) { r.glide->NoteOn(r.context, NoteOn(0, 67)); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeldGlideRig rig;
        EXPECT_TRUE(rig.glide->HoldsRest(rig.State())) << "no last note yet";
        const std::uint32_t voiceCount = rig.voice->GetHoldCount();
        const std::uint32_t epoch = vyr::ModulationHoldEpoch();
        c.setUp(rig);
        EXPECT_GT(rig.voice->GetHoldCount(), voiceCount) << "the set-up reaches the voice";
        EXPECT_EQ(vyr::ModulationHoldEpoch() != epoch, c.lastNoteKnown);
        EXPECT_EQ(rig.glide->HoldsRest(rig.State()), !c.lastNoteKnown);
    }
}
} // namespace
