#include "Vyr/UI/Widgets/MidiWheel.h"

#include "Vyr/Engine/Parts/Part.h"
#include "Vyr/Utils/Event.h"
#include "Vyr/Utils/MidiState.h"

#include <algorithm>
#include <cmath>

namespace vyr
{
namespace
{
/** How often the wheel looks for events the part processed. */
constexpr int kFollowHz = 30;
constexpr double kStep = 1.0 / 127.0;
} // namespace

MidiWheel::MidiWheel(EngineProxy& proxy, const String& path, int status, int controller)
    : SimpleElementView(proxy), status(status), controller(controller),
      slider(juce::Slider::LinearVertical, false)
{
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange(0.0, 1.0, kStep);
    slider.setValue(RestValue(), juce::dontSendNotification);
    slider.addListener(this);
    slider.addMouseListener(this, false);
    addAndMakeVisible(slider);
    SetPath(path);
    startTimerHz(kFollowHz);
}

MidiWheel::~MidiWheel()
{
    stopTimer();
    DisconnectPart();
    slider.removeMouseListener(this);
    slider.removeListener(this);
}

void MidiWheel::SetImages(const String& thumbPath, const String& backgroundPath)
{
    slider.SetDrawables(thumbPath, backgroundPath, juce::Slider::LinearVertical);
}

void MidiWheel::resized()
{
    slider.setBounds(getLocalBounds());
}

void MidiWheel::ElementChanged(const ElementChange& change)
{
    SimpleElementView::ElementChanged(change);
    DisconnectPart();
    part = dynamic_cast<Part*>(change.element);
    ConnectPart();
    ShowPartValue();
}

void MidiWheel::ConnectPart()
{
    if (part != nullptr)
        part->GetSignals().Destroyed.Connect(this, &MidiWheel::OnPartDestroyed);
}

void MidiWheel::DisconnectPart()
{
    DisconnectAll();
}

void MidiWheel::OnPartDestroyed(Element*)
{
    // Its signals go with it.
    DisconnectAll();
    part = nullptr;
}

void MidiWheel::timerCallback()
{
    if (part != nullptr && part->GetMidiState().GetProcessedCount() != seenCount)
        ShowPartValue();
}

void MidiWheel::ShowPartValue()
{
    if (part == nullptr)
        return;
    const MidiState& state = part->GetMidiState();
    // The count first: the values read after it are at least as new.
    seenCount = state.GetProcessedCount();
    float shown = 0.0f;
    if (status == kControllerStatus)
    {
        const auto number = static_cast<unsigned>(std::clamp(controller, 0, 127));
        shown = static_cast<float>(state.GetPublishedController(number)) * 0.007874016f;
    }
    else if (status == kPitchBendStatus)
    {
        const int bend = state.GetPublishedPitchBend();
        shown = static_cast<float>(bend) * 0.5f * (bend >= 0 ? 1.0f / 8191.0f : 1.0f / 8192.0f) + 0.5f;
    }
    slider.setValue(shown, juce::dontSendNotification);
}

void MidiWheel::sliderValueChanged(juce::Slider*)
{
    if (part == nullptr)
        return;
    const double value = slider.getValue();
    Event event;
    if (status == kControllerStatus)
        event = Event(0, static_cast<int>(EventType::Controller), -1, -1, std::clamp(controller, 0, 127),
                      static_cast<int>(value * 127.0));
    else if (status == kPitchBendStatus)
    {
        // The upper half by 16383, so that the top reaches the largest bend and not one past it. 128 steps
        // have no middle one: the step nearest 0.5 (64/127) would leave a released wheel bent by 64, so it
        // sends the centre itself.
        int bend = static_cast<int>(value >= 0.5 ? value * 16383.0 : value * 16384.0);
        if (std::abs(value - 0.5) <= kStep / 2.0)
            bend = 8192;
        event = Event(0, static_cast<int>(EventType::PitchBend), -1, -1, bend & 0x7F, bend >> 7);
    }
    else
        return;
    event.layer = -1;
    part->QueueEvent(event);
}

void MidiWheel::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent != &slider || !event.mods.isAltDown())
        return;
    SendSoon(RestValue());
}

void MidiWheel::mouseUp(const juce::MouseEvent& event)
{
    if (event.eventComponent != &slider || status != kPitchBendStatus)
        return;
    SendSoon(0.5);
}

void MidiWheel::SendSoon(double value)
{
    // What the part processed so far is older than this value: the timer must not show it back before the
    // notification has sent this one.
    if (part != nullptr)
        seenCount = part->GetMidiState().GetProcessedCount();
    slider.setValue(value, juce::sendNotificationAsync);
}
} // namespace vyr
