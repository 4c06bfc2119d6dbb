/*
 * Keeps the look of a number box and puts it on the component. On the script's thread each setter
 * stores its value and then queues an update; on the message thread CreateComponent builds the
 * UISpinner and ApplyToComponent dresses it. The update carries no font, alignment or image:
 * ApplyToComponent reads the fields as they stand at that moment, so of several quick changes the
 * last one is shown.
 */
#include "Vyr/Script/ScriptUI/Spinner.h"

#include "Vyr/Script/ScriptUI/UISpinner.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include <string_view>
#include <utility>

namespace vyr::ScriptUI
{
template <typename T>
Spinner<T>::Spinner(const String& name, T value, T minimum, T maximum) : ValueWidget<T>(name, value, minimum, maximum)
{
    this->SetSize(110, 20);
}

template <typename T> void Spinner<T>::SetBackgroundImage(const String& fileName)
{
    backgroundImage.Set(fileName);
    this->QueueUpdate();
}

template <typename T> void Spinner<T>::SetFontSize(float size)
{
    fontSize.store(size, std::memory_order_relaxed);
    this->QueueUpdate();
}

template <typename T> void Spinner<T>::SetFont(const String& fileName)
{
    font.Set(fileName);
    this->QueueUpdate();
}

template <typename T> void Spinner<T>::SetAlign(const String& text)
{
    align.Set(text);
    this->QueueUpdate();
}

template <typename T> void Spinner<T>::SetHitTestOnlyOnText(bool on)
{
    hitTestOnlyOnText.store(on, std::memory_order_relaxed);
    this->QueueUpdate();
}

template <typename T> void Spinner<T>::SetMinimumHorizontalScale(float scale)
{
    minimumScale.store(scale, std::memory_order_relaxed);
    this->QueueUpdate();
}

// The numbers are sums of JUCE's justification flags: topLeft is top 8 + left 1 = 9, and left is 1
// + vertically centred 32 = 33. The match is case-sensitive, so "Left" gives 36, as an empty text
// does.
template <typename T> int Spinner<T>::JustificationOf(const String& text)
{
    static constexpr std::pair<std::string_view, int> kWords[] = {
        {"centred", 36}, {"left", 33},    {"right", 34},      {"top", 12},         {"bottom", 20},
        {"topLeft", 9},  {"topRight", 10}, {"bottomLeft", 17}, {"bottomRight", 18},
    };
    for (const auto& [word, flags] : kWords)
        if (text.View() == word)
            return flags;
    return 36;
}

template <typename T>
std::shared_ptr<WidgetWrapper> Spinner<T>::CreateComponent(EngineProxy& proxy, const String& path)
{
    return std::make_shared<UISpinner>(this->GetLabelText().ToJuceString(), proxy, path, this->GetParamId());
}

template <typename T> void Spinner<T>::ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry)
{
    ValueWidget<T>::ApplyToComponent(component, entry);
    auto* spinner = dynamic_cast<UISpinner*>(&component);
    if (spinner == nullptr)
        return;
    ParamSpinnerLabel& box = spinner->GetValueBox();
    juce::Label& text = spinner->GetTextLabel();
    if (box.isColourSpecified(juce::Label::textColourId))
        text.setColour(juce::Label::textColourId, box.findColour(juce::Label::textColourId));
    const float size = GetFontSize();
    // The default font stays when no font is named, there is no manager, or the font does not
    // load.
    juce::Font shown = spinner->GetFactoryLookAndFeel().GetDefaultFont(size);
    WidgetManager* manager = this->GetWidgetManager();
    if (const String fontName = GetFont(); !fontName.IsEmpty() && manager != nullptr)
        if (std::optional<juce::Font> found = manager->LoadFont(fontName, size))
            shown = *found;
    text.setFont(shown.withHeight(size));
    text.setMinimumHorizontalScale(GetMinimumHorizontalScale());
    box.SetHitTestOnText(GetHitTestOnlyOnText());
    text.setJustificationType(juce::Justification(JustificationOf(GetAlign())));
    // The text style above is applied for any update kind, the image for a full one alone, so an
    // alpha update, say, loads no picture.
    if (entry.kind != kFullUpdate)
        return;
    const String imageName = GetBackgroundImage();
    if (imageName.IsEmpty())
    {
        if (spinner->GetBackgroundImage().isValid())
            spinner->SetBackgroundImage(juce::Image());
        return;
    }
    // A name that does not load leaves the image shown before in place.
    if (const juce::Image image = manager != nullptr ? manager->LoadImage(imageName) : juce::Image(); image.isValid())
        spinner->SetBackgroundImage(image);
}

// The member functions are defined here and the header declares both instances extern, so a
// Spinner of another type would not link.
template class Spinner<float>;
template class Spinner<std::int32_t>;
} // namespace vyr::ScriptUI
