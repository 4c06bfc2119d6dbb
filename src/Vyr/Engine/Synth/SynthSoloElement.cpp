#include "Vyr/Engine/Synth/SynthSoloElement.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

namespace vyr
{
void SynthSoloElement::Render(RenderContext& context, std::uint32_t frames,
                              ProcessingElementState& processingState)
{
    // Mute wins: the base handles it (and the plain audible case) with its own fades.
    if (IsMutedInHierarchy() || IsAudibleUnderSolo())
    {
        BasicSynthElement::Render(context, frames, processingState);
        return;
    }
    Bus* inner = GetInnerMixBus();
    if (GetOutputBus(0) == nullptr || inner == nullptr)
        return;
    auto& state = static_cast<BasicSynthElementState&>(processingState);
    RenderBlock(context, state, frames);
    if (!state.mutedLastBlock)
    {
        inner->FadeOut(static_cast<int>(frames));
        MixToOutput(context, state, frames);
        state.mutedLastBlock = true;
        RetireBuses();
        return;
    }
    // With the inner bus retired the mix finds it silent and only tells the meter so.
    RetireBuses();
    MixToOutput(context, state, frames);
}

void SynthSoloElement::RenderBlock(RenderContext& context, BasicSynthElementState& state,
                                   std::uint32_t frames)
{
    Bus* inner = GetInnerMixBus();
    if (inner == nullptr)
        return;
    inner->Allocate(&context.GetScratchPool(), static_cast<int>(frames));
    PrepareAuxBuses(context, frames);
    for (BasicSynthElement* child : GetChildren())
        child->Process(context, frames);
    RenderAuxEffects(context, frames, true);
    if (!GetBypassInsertFX())
        RenderInserts(context, frames);
    RenderAuxEffects(context, frames, false);
    if (!IsSilenced())
        RenderBusRouters(context, state, frames);
}
} // namespace vyr
