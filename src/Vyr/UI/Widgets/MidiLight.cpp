/*
 * Shows MIDI activity by polling: Poll compares the part's processed-event count with the one it
 * saw last and moves a deadline when they differ. Binding takes the current count as the baseline
 * before the timer starts, so earlier events do not light it.
 */
#include "Vyr/UI/Widgets/MidiLight.h"

#include "Vyr/Engine/Elements/ElementSignals.h"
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
    DisconnectAll();
    part = nullptr;
}

void MidiLight::ElementChanged(const ElementChange& change)
{
    DisconnectPart();
    part = dynamic_cast<Part*>(change.element);
    if (part == nullptr)
    {
        stopTimer();
        return;
    }
    seenCount = part->GetMidiState().GetProcessedCount();
    part->GetSignals().Destroyed.Connect(this, &MidiLight::OnPartDestroyed);
    startTimer(kPollMs);
}

void MidiLight::OnPartDestroyed(Element*)
{
    // Its signals go with it.
    DisconnectAll();
    part = nullptr;
}

void MidiLight::Poll()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Without a part the count equals seenCount, so moved stays false and part is not dereferenced
    // below, while a lit light can still run out.
    const std::uint32_t count = part != nullptr ? part->GetMidiState().GetProcessedCount() : seenCount;
    const bool moved = count != seenCount;
    // Taken over even while muted, so that unmuting does not light it for events already passed.
    seenCount = count;
    // A MIDI-muted part still tracks its keys but plays nothing: it shows no activity.
    if (moved && !part->GetMidiMute())
    {
        setToggleState(true, juce::dontSendNotification);
        // Each new event moves the deadline: events seen at 1000 and 1030 ms keep it lit until
        // 1080.
        litUntilMs = now + kLitMs;
    }
    else if (getToggleState() && now >= litUntilMs)
    {
        setToggleState(false, juce::dontSendNotification);
    }
}
} // namespace vyr
