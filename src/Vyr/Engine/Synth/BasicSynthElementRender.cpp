// Rendering of a synth element: the render order of its children and effects, the mute fades, the final
// mix with gain, pan and pan law, the sends, and the feeding of its level monitor.
#include "Vyr/Engine/Synth/BasicSynthElement.h"

#include "Vyr/DSP/MonitoringHelper.h"
#include "Vyr/DSP/PanGainMixer.h"
#include "Vyr/Engine/Synth/AuxEffect.h"
#include "Vyr/Engine/Synth/BusRouter.h"
#include "Vyr/Engine/ModulationRouting/PerSampleParameter.h"
#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Utils/Bus.h"

namespace vyr
{
/** The gain and pan of one mix: constants, or per-frame curves from the render's sub-block offset on. */
struct BasicSynthElement::MixSources
{
    std::uint32_t law = PanGainMixer::kEqualPowerLaw;
    bool constantGain = true;
    float gain = 1.0f;
    const float* gainCurve = nullptr;
    bool constantPan = true;
    float pan = 0.0f;
    const float* panCurve = nullptr;

    PanGainMixer Mixer() const noexcept
    {
        PanGainMixer mixer;
        mixer.law = law;
        mixer.constantGain = constantGain;
        mixer.gain = gain;
        mixer.gainCurve = gainCurve;
        mixer.constantPan = constantPan;
        mixer.pan = pan;
        mixer.panCurve = panCurve;
        return mixer;
    }
};

BasicSynthElement::MixSources BasicSynthElement::ReadMixSources(RenderContext& context,
                                                                const BasicSynthElementState& state) const
{
    MixSources sources;
    sources.law = static_cast<std::uint32_t>(state.panLaw);
    const detail::PerSampleValue gain =
        detail::ReadPerSampleParameter(context, gainInfo, state.subBlockOffset, state.gain);
    sources.constantGain = gain.constant;
    sources.gain = gain.value;
    sources.gainCurve = gain.curve;
    // Without a pan binding the mix is centred.
    if (panInfo != nullptr)
    {
        const detail::PerSampleValue pan =
            detail::ReadPerSampleParameter(context, panInfo, state.subBlockOffset, state.pan);
        sources.constantPan = pan.constant;
        sources.pan = pan.value;
        sources.panCurve = pan.curve;
    }
    return sources;
}

void BasicSynthElement::Render(RenderContext& context, std::uint32_t frames,
                               ProcessingElementState& processingState)
{
    if (GetOutputBus(0) == nullptr || innerBus == nullptr)
        return;
    auto& state = static_cast<BasicSynthElementState&>(processingState);
    // The subtree renders even while muted: voices, envelopes and effect tails go on.
    RenderBlock(context, state, frames);

    const int length = static_cast<int>(frames);
    if (!IsMutedInHierarchy())
    {
        if (state.mutedLastBlock)
        {
            innerBus->FadeIn(length);
            state.mutedLastBlock = false;
        }
        MixToOutput(context, state, frames);
    }
    else if (!state.mutedLastBlock)
    {
        innerBus->FadeOut(length);
        MixToOutput(context, state, frames);
        state.mutedLastBlock = true;
    }
    else
        FeedMonitorSilence(frames);
    RetireBuses();
}

void BasicSynthElement::RenderBlock(RenderContext& context, BasicSynthElementState& state,
                                    std::uint32_t frames)
{
    innerBus->Allocate(&context.GetScratchPool(), static_cast<int>(frames));
    PrepareAuxBuses(context, frames);
    for (BasicSynthElement* child : children)
        child->Process(context, frames);
    RenderAuxEffects(context, frames, true);
    if (!HasSynthFlag(SynthElementFlag::insertsBypassed))
        RenderInserts(context, frames);
    RenderAuxEffects(context, frames, false);
    RenderBusRouters(context, state, frames);
}

void BasicSynthElement::AllocateAuxBuses(RenderContext& context, std::uint32_t frames)
{
    for (const std::shared_ptr<Bus>& bus : auxBuses)
        if (bus != nullptr)
            bus->Allocate(&context.GetScratchPool(), static_cast<int>(frames));
}

void BasicSynthElement::RunAuxEffects(RenderContext& context, std::uint32_t frames, bool preInsert)
{
    for (Element* element : GetAuxEffects())
    {
        auto* aux = static_cast<AuxEffect*>(element);
        if (aux->IsPreInsert() == preInsert)
            aux->Process(context, frames);
    }
}

void BasicSynthElement::RenderBusRouters(RenderContext& context, BasicSynthElementState& state,
                                         std::uint32_t frames)
{
    if (innerBus == nullptr || innerBus->IsSilent())
        return;
    MemoryPool& scratch = context.GetScratchPool();
    MixSources sources;
    bool sourcesRead = false;
    for (std::size_t j = 0; j < busRouters.size(); ++j)
    {
        BusRouter* router = busRouters[j];
        Bus* sendBus = GetSendBus(j);
        if (sendBus == nullptr || router->IsSilent())
            continue;
        sendBusesInUse = true;
        sendBus->Allocate(&scratch, static_cast<int>(frames));
        if (!sourcesRead)
        {
            sources = ReadMixSources(context, state);
            sourcesRead = true;
            // An element whose gain is in its signal already sends it on at unity.
            if (!MixesWithGain())
            {
                sources.constantGain = true;
                sources.gain = 1.0f;
            }
        }
        PanGainMixer mixer = sources.Mixer();
        if (router->IsPreFader())
        {
            mixer.constantGain = true;
            mixer.gain = 1.0f;
            mixer.constantPan = true;
            mixer.pan = 0.0f;
        }
        mixer.MixInto(*innerBus, *sendBus, frames, scratch);
        router->Process(context, frames);
    }
}

void BasicSynthElement::MixToOutput(RenderContext& context, BasicSynthElementState& state,
                                    std::uint32_t frames)
{
    Bus* output = GetOutputBus(0);
    if (output == nullptr || innerBus == nullptr || innerBus->IsSilent())
    {
        FeedMonitorSilence(frames);
        return;
    }
    const PanGainMixer mixer = ReadMixSources(context, state).Mixer();
    mixer.MixInto(*innerBus, *output, frames, context.GetScratchPool());
    FeedMonitor(context, mixer, frames);
}

void BasicSynthElement::FeedWatchedMonitor(RenderContext& context, const PanGainMixer& mixer,
                                           std::uint32_t frames)
{
    monitor.Feed(context.GetScratchPool(), monitorBus.get(), *innerBus, mixer, frames);
}

void BasicSynthElement::FeedMonitorSilence(std::uint32_t frames) noexcept
{
    monitor.FeedSilence(frames);
}

void BasicSynthElement::RetireAuxAndSendBuses() noexcept
{
    // The block's memory goes back to the arena: a writer that reaches one of these buses before its next
    // allocation (a route to a bus rendered later in the tree) must find no buffers, not last block's.
    const auto retireAll = [](const std::vector<std::shared_ptr<Bus>>& buses) noexcept
    {
        for (const std::shared_ptr<Bus>& bus : buses)
            if (Bus* held = bus.get())
                held->Retire();
    };
    retireAll(auxBuses);
    retireAll(sendBuses);
    sendBusesInUse = false;
}
} // namespace vyr
