/*
 * Gives a script's linear slider its on-screen component and copies the script's image choices
 * onto it. The image setters store their value first and then queue an update; ApplyToComponent
 * reads the values back on a full update and hands them to the ParamSlider inside the UISlider.
 * The member definitions live here, so the two explicit instantiations at the end supply the code
 * that the header's extern declarations refer to.
 */
#include "Vyr/Script/ScriptUI/LuaSlider.h"

#include "Vyr/Script/ScriptUI/UISlider.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

namespace vyr::ScriptUI
{
namespace
{
juce::Image LoadNamed(WidgetManager* manager, const String& name)
{
    // A null manager or an empty name yields an invalid image, so callers need only one isValid()
    // test.
    return manager != nullptr && !name.IsEmpty() ? manager->LoadImage(name) : juce::Image();
}
} // namespace

template <typename T>
LuaSlider<T>::LuaSlider(const String& name, T value, T minimum, T maximum, bool vertical)
    : ValueWidget<T>(name, value, minimum, maximum), horizontal(!vertical)
{
    if (horizontal)
        this->SetSize(110, 45);
    else
        this->SetSize(55, 95);
}

template <typename T> void LuaSlider<T>::SetHandleImage(const String& fileName)
{
    handleImage.Set(fileName);
    this->QueueUpdate();
}

template <typename T> void LuaSlider<T>::SetBackgroundImage(const String& fileName)
{
    backgroundImage.Set(fileName);
    this->QueueUpdate();
}

template <typename T> void LuaSlider<T>::SetStripImage(const String& fileName, int frames)
{
    stripImage.Set(fileName);
    stripFrames.store(frames < 1 ? 1 : frames, std::memory_order_relaxed);
    // Bit 0 records that a strip was given, which IsStripFramesGiven() reads; nothing in this
    // class clears it again.
    flags.fetch_or(1u, std::memory_order_relaxed);
    this->QueueUpdate();
}

template <typename T>
std::shared_ptr<WidgetWrapper> LuaSlider<T>::CreateComponent(EngineProxy& proxy, const String& path)
{
    return std::make_shared<UISlider>(this->GetLabelText().ToJuceString(), proxy, path, this->GetParamId(),
                                      horizontal);
}

template <typename T> void LuaSlider<T>::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    ValueWidget<T>::ApplyToComponent(component, entry);
    auto* view = dynamic_cast<UISlider*>(&component);
    if (entry.kind != kFullUpdate || view == nullptr)
        return;
    ParamSlider& slider = view->GetSlider();
    slider.popupEnabled = this->GetShowPopupDisplay();
    WidgetManager* manager = this->GetWidgetManager();
    // A named strip takes precedence: this branch returns even if its image does not load, so the
    // handle and background are then left alone. With an empty strip name, control goes on to the
    // handle image.
    if (const String strip = GetStripImage(); IsStripFramesGiven() && !strip.IsEmpty())
    {
        if (const juce::Image image = LoadNamed(manager, strip); image.isValid())
            if (slider.SetFilmstripImage(image, GetStripFrames(), 1))
            {
                slider.setSliderStyle(horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
                view->resized();
            }
        return;
    }
    const juce::Image handle = LoadNamed(manager, GetHandleImage());
    // The background image depends on the handle: without a valid thumb neither is applied.
    if (!handle.isValid())
        return;
    slider.SetThumbImage(handle);
    if (const juce::Image background = LoadNamed(manager, GetBackgroundImage()); background.isValid())
        slider.SetBackgroundImage(background);
}

template class LuaSlider<float>;
template class LuaSlider<std::int32_t>;
} // namespace vyr::ScriptUI
