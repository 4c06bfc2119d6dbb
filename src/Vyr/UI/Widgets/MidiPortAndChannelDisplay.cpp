/*
 * Keeps a label in step with two parameters of the bound part and lets a menu write them back. A
 * new element and a change of either parameter both lead to RefreshText, which reads the input and
 * the channel again and formats them. The menu is asynchronous: its result reaches
 * ApplyChannelMenuResult, which queues deferred writes and does not touch the text itself.
 */
#include "Vyr/UI/Widgets/MidiPortAndChannelDisplay.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parts/Part.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr int kPortAndChannelItemHeight = 16;
constexpr int kPortAndChannelOmniItem = 1;
constexpr int kPortAndChannelCount = 16;
} // namespace

MidiPortAndChannelDisplay::MidiPortAndChannelDisplay(EngineProxy& proxy, const String& boundPath)
    : juce::Label("MidiPortAndChannelDisplay", {}), ElementParameterView(proxy), path(boundPath)
{
    setEnabled(false);
    setTooltip("MIDI Port and Channel");
    BindParameter(path, Part::GetMidiChannelId());
    BindParameter(path, Part::GetMidiInputId());
}

MidiPortAndChannelDisplay::~MidiPortAndChannelDisplay() = default;

String MidiPortAndChannelDisplay::FormatPortAndChannel(int input, int channel)
{
    // A negative input drops the letter and a negative channel becomes the star: input 1 with
    // channel 2 gives "B3", input -1 with channel 2 gives "3".
    if (input >= 0)
    {
        // Inputs beyond 'Z' are not offered by any host; the letter stays printable.
        const char port = static_cast<char>('A' + std::min(input, 25));
        if (channel >= 0)
            return String("%1%2").Arg(port).Arg(channel + 1);
        return String("%1%2").Arg(port).Arg("*");
    }
    if (channel >= 0)
        return String("%1").Arg(channel + 1);
    return String("*");
}

juce::PopupMenu MidiPortAndChannelDisplay::BuildChannelMenu()
{
    juce::PopupMenu menu;
    menu.addItem(kPortAndChannelOmniItem, "Omni");
    // Ids start at 2 because 1 is Omni and JUCE reports a dismissed menu as 0;
    // ApplyChannelMenuResult undoes this offset.
    for (int channel = 0; channel < kPortAndChannelCount; ++channel)
        menu.addItem(channel + 2, juce::String(channel + 1));
    return menu;
}

void MidiPortAndChannelDisplay::ApplyChannelMenuResult(int result)
{
    // The part is tested again because the binding can change while the menu is open.
    if (result <= 0 || part == nullptr)
        return;
    const ParameterId inputId = Part::GetMidiInputId();
    const ParameterId channelId = Part::GetMidiChannelId();
    EngineProxy& proxy = GetEngineProxy();
    // Both gestures open before the first write and close after the second, so the two changes lie
    // within both.
    proxy.ParameterGestureBegin.Emit(*part, inputId);
    proxy.ParameterGestureBegin.Emit(*part, channelId);
    part->SetParameterDeferred(inputId, std::int32_t{0}, false);
    // Omni (1) becomes -1, and item 5 becomes channel 3, which the label shows as "A4".
    part->SetParameterDeferred(channelId, static_cast<std::int32_t>(result - 2), false);
    proxy.ParameterGestureEnd.Emit(*part, inputId);
    proxy.ParameterGestureEnd.Emit(*part, channelId);
}

void MidiPortAndChannelDisplay::mouseDown(const juce::MouseEvent&)
{
    if (part == nullptr)
        return;
    // The menu returns at once and can outlive this label, so the callback holds a pointer that
    // turns null on deletion.
    juce::Component::SafePointer<MidiPortAndChannelDisplay> self(this);
    BuildChannelMenu().showMenuAsync(juce::PopupMenu::Options()
                                         .withTargetComponent(this)
                                         .withMinimumWidth(getWidth())
                                         .withStandardItemHeight(kPortAndChannelItemHeight),
                                     [self](int result)
                                     {
                                         if (self != nullptr)
                                             self->ApplyChannelMenuResult(result);
                                     });
}

void MidiPortAndChannelDisplay::ElementChanged(const ElementChange& change)
{
    part = change.element;
    if (part == nullptr)
    {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    RefreshText();
}

void MidiPortAndChannelDisplay::IntParameterChanged(const ParameterChange<int>&)
{
    // Which parameter changed does not matter, as the text is built from both.
    RefreshText();
}

void MidiPortAndChannelDisplay::RefreshText()
{
    if (part == nullptr)
        return;
    const int input = part->GetParameter<std::int32_t>(Part::GetMidiInputId());
    const int channel = part->GetParameter<std::int32_t>(Part::GetMidiChannelId());
    setText(FormatPortAndChannel(input, channel).ToJuceString(), juce::dontSendNotification);
}
} // namespace vyr
