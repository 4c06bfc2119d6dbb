#include "Vyr/UI/Widgets/MidiLight.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Utils/MidiState.h"

namespace vyr
{
MidiLight::MidiLight(EngineProxy& proxy, const String& path) : ElementView(proxy), Button({}, {})
{
    setClickingTogglesState(true);
    Bind(path);
}

MidiLight::~MidiLight()
{
    stopTimer();
    DisconnectPart();
}

void MidiLight::DisconnectPart()
{
    if (part == nullptr)
    {
        DisconnectAll();
        return;
    }
    // The audio thread emits the MIDI state's signal while it holds the part's lock.
    ScopedRecursiveLock guard(part->GetLock());
    DisconnectAll();
    part = nullptr;
}

void MidiLight::ElementChanged(const ElementChange& change)
{
    DisconnectPart();
    part = dynamic_cast<Part*>(change.element);
    activity.store(false, std::memory_order_relaxed);
    if (part == nullptr)
    {
        stopTimer();
        return;
    }
    {
        ScopedRecursiveLock guard(part->GetLock());
        part->GetMidiState().ChangedSignal.Connect(this, &MidiLight::OnMidiActivity);
    }
    part->GetSignals().Destroyed.Connect(this, &MidiLight::OnPartDestroyed);
    startTimer(kPollMs);
}

void MidiLight::OnPartDestroyed(Element*)
{
    // Its signals go with it: nothing is left to cut under its lock.
    DisconnectAll();
    part = nullptr;
}

void MidiLight::OnMidiActivity(const MidiState&)
{
    // A MIDI-muted part still tracks its keys but plays nothing: it shows no activity.
    if (part != nullptr && part->GetMidiMute())
        return;
    activity.store(true, std::memory_order_release);
}

void MidiLight::Poll()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (activity.exchange(false, std::memory_order_acquire))
    {
        setToggleState(true, juce::dontSendNotification);
        litUntilMs = now + kLitMs;
    }
    else if (getToggleState() && now >= litUntilMs)
    {
        setToggleState(false, juce::dontSendNotification);
    }
}
} // namespace vyr
