/*
 * Keeps a synth element in step with the engine directly above it. Both a new parent and a change
 * of the engine's main bus end in Follow, which copies block size, sample rate and bus 0 where
 * they differ.
 */
#include "Vyr/Engine/SynthEngineLink.h"

#include "Vyr/Engine/BasicSynthElement.h"
#include "Vyr/Engine/Engine.h"

namespace vyr
{
void SynthEngineLink::ParentChanged(Element* parent)
{
    // Null for a missing parent and for one that is not an engine, so both count as leaving.
    auto* newEngine = dynamic_cast<Engine*>(parent);
    if (newEngine == engine)
        return;
    // Dropped first, so the old engine can no longer trigger Follow.
    DisconnectAll();
    const bool wasFollowing = engine != nullptr;
    engine = newEngine;
    if (engine == nullptr)
    {
        // The engine's buses belong to the plug-in: an element that left must not keep writing into them.
        if (wasFollowing)
            element.SetOutputBus(0, nullptr);
        return;
    }
    engine->OutputBusChanged.Connect(this, &SynthEngineLink::OnOutputBusChanged);
    Follow();
}

void SynthEngineLink::OnOutputBusChanged(ProcessingElement*, unsigned index)
{
    if (index == 0)
        Follow();
}

void SynthEngineLink::Follow()
{
    if (engine == nullptr)
        return;
    if (engine->IsPrepared() &&
        (!element.IsPrepared() || element.GetMaxBlockSize() != engine->GetMaxBlockSize() ||
         element.GetSampleRate() != engine->GetSampleRate()))
        element.Prepare(engine->GetMaxBlockSize(), engine->GetSampleRate());
    Bus* main = engine->GetOutputBus(0);
    if (element.GetOutputBus(0) != main)
        element.SetOutputBus(0, main);
}
} // namespace vyr
