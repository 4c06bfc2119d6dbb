/*
 * Holds a script's meter settings and carries them to the AudioMeter view. The setters store a
 * value and queue an update; CreateComponent builds the view from the fixed path, direction and
 * bus, and ApplyToComponent later copies the changeable settings into it on a full update.
 */
#include "Vyr/Script/ScriptUI/AudioMeterScript.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/UI/Widgets/AudioMeter.h"

#include <algorithm>

namespace vyr::ScriptUI
{
// A null element gives an empty path. Only the path is kept, not the pointer, so the element may
// go before the widget does.
AudioMeterScript::AudioMeterScript(const String& name, const Element* element, bool isVertical,
                                   std::uint32_t bus, bool output)
    : Widget(name), elementPath(element != nullptr ? element->GetPath() : String("")), vertical(isVertical),
      busIndex(bus), useOutput(output)
{
    SetShowLabel(false);
}

void AudioMeterScript::SetDisplayScale(bool on)
{
    displayScale.store(on, std::memory_order_relaxed);
    QueueUpdate();
}

void AudioMeterScript::SetDisplayAsMono(bool on)
{
    displayAsMono.store(on, std::memory_order_relaxed);
    QueueUpdate();
}

void AudioMeterScript::SetStripImage(const String& name, int frames)
{
    stripImage.Set(name);
    // A negative count becomes 0, so -3 is stored as 0. The flag is set after name and count, and
    // the update is queued last.
    stripFrames.store(std::max(frames, 0), std::memory_order_relaxed);
    stripImageSet.store(true, std::memory_order_release);
    QueueUpdate();
}

// The path argument is ignored in favour of the one stored at construction.
std::shared_ptr<WidgetWrapper> AudioMeterScript::CreateComponent(EngineProxy& proxy, const String&)
{
    auto meter = std::make_shared<AudioMeter>(proxy, elementPath, !vertical, busIndex, useOutput);
    return std::make_shared<WidgetWrapper>(GetLabelText().ToJuceString(), std::move(meter));
}

void AudioMeterScript::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    Widget::ApplyToComponent(component, entry);
    auto* meter = dynamic_cast<AudioMeter*>(component.GetContent());
    // Entries of other kinds are left to the base class call above.
    if (meter == nullptr || entry.kind != kFullUpdate)
        return;
    meter->SetScaleVisible(GetDisplayScale());
    meter->SetSingleMeter(GetDisplayAsMono());
    // Until a script sets a strip image, the meter keeps its own drawing. An empty name or an
    // image that does not load likewise leaves the strip untouched.
    if (!IsStripImageSet() || GetWidgetManager() == nullptr)
        return;
    const String name = GetStripImage();
    if (name.IsEmpty())
        return;
    const juce::Image image = GetWidgetManager()->LoadImage(name);
    if (image.isValid())
        meter->SetStripImage(image, GetStripFrames());
}
} // namespace vyr::ScriptUI
