/*
 * Stores a knob's strip image, frame count and value-label switch, and carries them into its view.
 * The setters write published or atomic fields and queue an update; ApplyToComponent later reads
 * those fields and sets up the UIKnob and its slider. The frame count has a flag beside it that
 * tells a count the script gave from one left to the image.
 */
#include "Vyr/Script/ScriptUI/Knob.h"

#include "Vyr/Script/ScriptUI/UIKnob.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

namespace vyr::ScriptUI
{
namespace
{
// The strip's name is kept on the loaded image under this key, so a later update can recognise the
// strip already shown.
constexpr const char* kPathProperty = "path";
}

template <typename T>
Knob<T>::Knob(const String& name, T value, T minimum, T maximum) : ValueWidget<T>(name, value, minimum, maximum)
{
    this->SetSize(110, 45);
}

template <typename T> void Knob<T>::SetStripImage(const String& fileName)
{
    stripImage.Set(fileName);
    stripFrames.store(0, std::memory_order_relaxed);
    // Clears bit 0 alone, so GetStripFrames is not consulted and the slider gets no count.
    flags.fetch_and(static_cast<std::uint8_t>(~1u), std::memory_order_relaxed);
    this->QueueUpdate();
}

template <typename T> void Knob<T>::SetStripImage(const String& fileName, int frames)
{
    stripImage.Set(fileName);
    // The flag marks the count as given, so 0 or -5, stored as 1, still reaches the slider as 1.
    stripFrames.store(frames < 2 ? 1 : frames, std::memory_order_relaxed);
    flags.fetch_or(1u, std::memory_order_relaxed);
    this->QueueUpdate();
}

template <typename T> void Knob<T>::SetShowValue(bool show)
{
    showValue.store(show, std::memory_order_relaxed);
    this->QueueUpdate();
}

template <typename T> std::shared_ptr<WidgetWrapper> Knob<T>::CreateComponent(EngineProxy& proxy, const String& path)
{
    return std::make_shared<UIKnob>(this->GetLabelText().ToJuceString(), proxy, path, this->GetParamId());
}

template <typename T> void Knob<T>::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    ValueWidget<T>::ApplyToComponent(component, entry);
    auto* knob = dynamic_cast<UIKnob*>(&component);
    if (entry.kind != kFullUpdate || knob == nullptr)
        return;
    const bool show = GetShowValue();
    knob->SetValueLabelVisible(show);
    ParamSlider& slider = knob->GetSlider();
    // Starts from the widget's setting. A visible value label turns the popup off when there is no
    // strip name or the strip cannot be loaded; with a valid strip the setting stands.
    slider.popupEnabled = this->GetShowPopupDisplay();
    const String name = GetStripImage();
    if (name.IsEmpty())
    {
        if (show)
            slider.popupEnabled = false;
        return;
    }
    // The strip is the one shown already: no second load.
    if (juce::Image shown = slider.GetImage(); slider.GetMode() == vyr::Slider::Mode::Filmstrip &&
                                               shown.isValid() &&
                                               (*shown.getProperties())[kPathProperty].toString() ==
                                                   name.ToJuceString())
        return;
    WidgetManager* manager = this->GetWidgetManager();
    // A missing manager gives an invalid image and so takes the same path as a failed load.
    juce::Image image = manager != nullptr ? manager->LoadImage(name) : juce::Image();
    if (image.isValid())
    {
        // Done only on a valid image, since an invalid one has no properties to write to. Copies
        // of a juce::Image share them, so the slider's image carries the name too.
        image.getProperties()->set(kPathProperty, name.ToJuceString());
        const std::optional<int> frames =
            IsStripFramesGiven() ? std::optional<int>(GetStripFrames()) : std::nullopt;
        if (slider.SetFilmstripImage(image, frames, 1))
            knob->resized(); // the strip sized the slider to a frame; the knob keeps its square
    }
    else if (show)
        slider.popupEnabled = false;
}

// The member bodies are visible only here, so another value type needs its own line here and an
// extern declaration in the header.
template class Knob<float>;
template class Knob<std::int32_t>;
} // namespace vyr::ScriptUI
