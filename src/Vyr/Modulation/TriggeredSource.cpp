/*
 * Decides when the run of a modulation source starts over, according to its trigger mode. Voice
 * starts and a switch to Song only set restartPending on a state; the derived class's render has
 * to act on the flag and clear it. The state's voiceCount links starts with releases, which is how
 * Legato knows whether a note is still held.
 */
#include "Vyr/Modulation/TriggeredSource.h"

#include "Vyr/Engine/Runtime/RenderContext.h"
#include "Vyr/Modulation/ModulationElementTypes.h"

namespace vyr
{
namespace
{
const String& Registered(const String& typeName)
{
    RegisterModulationElementTypes();
    return typeName;
}
} // namespace

TriggeredSource::TriggeredSource(const String& typeName, const String& elementName, LfoTriggerMode highest)
    : ControlSignalSource(Registered(typeName), elementName, kBipolar), highestMode(highest)
{
}

void TriggeredSource::SetTriggerMode(std::int32_t mode)
{
    // The number is stored as given; GetUsedTriggerMode maps it to a mode this source supports, so
    // decisions go through that.
    triggerMode = mode;
    SetActive(GetUsedTriggerMode() == LfoTriggerMode::Retrigger);
    if (GetUsedTriggerMode() == LfoTriggerMode::Song)
        RestartLiveState();
}

void TriggeredSource::SetBipolar(bool on)
{
    bipolar = on;
    SetPolarity(on ? kBipolar : kUnipolar);
}

bool TriggeredSource::StartsWithVoice(RenderContext&)
{
    const LfoTriggerMode mode = GetUsedTriggerMode();
    return mode == LfoTriggerMode::Retrigger || mode == LfoTriggerMode::Legato;
}

bool TriggeredSource::ReleasesWithVoice(RenderContext& context)
{
    // Must match StartsWithVoice, so that starts and releases stay paired in voiceCount.
    return StartsWithVoice(context);
}

void TriggeredSource::StartVoice(RenderContext& context, const Event& event, int startArgument)
{
    ControlSignalSource::StartVoice(context, event, startArgument);
    auto* state = static_cast<TriggeredSourceState*>(context.GetElementState(*this));
    if (state == nullptr)
        return;
    const bool legato = GetUsedTriggerMode() == LfoTriggerMode::Legato;
    if (lfo::CountVoiceStart(context, *state, state->voiceCount, legato, event))
        state->restartPending = true;
}
} // namespace vyr
