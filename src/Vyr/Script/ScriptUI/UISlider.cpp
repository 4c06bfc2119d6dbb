/*
 * Binds one linear slider to a parameter and lays it out by the direction fixed at construction.
 * The name label takes the upper half of a horizontal slider or a fixed strip above a vertical
 * one, and gives its space up when hidden.
 */
#include "Vyr/Script/ScriptUI/UISlider.h"

#include "Vyr/Script/ScriptUI/WidgetValueFormatter.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

namespace vyr::ScriptUI
{
UISlider::UISlider(const juce::String& name, EngineProxy& proxy, const String& elementPath, unsigned parameterId,
                   bool isHorizontal)
    : WidgetWrapper(name, nullptr), horizontal(isHorizontal)
{
    slider.reset(GetFactoryLookAndFeel().CreateParamSlider(
        proxy, elementPath, parameterId, horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical));
    slider->SetFormatter(new WidgetValueFormatter(*this, parameterId));
    SetWidget(slider);
    GetNameLabel().setJustificationType(horizontal ? juce::Justification::bottomLeft
                                                   : juce::Justification::centredBottom);
    lookAndFeelChanged();
}

UISlider::~UISlider() = default;

void UISlider::lookAndFeelChanged()
{
    GetNameLabel().setFont(GetFactoryLookAndFeel().GetDefaultFont(kLabelFontHeight));
}

void UISlider::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (!IsLabelVisible())
        slider->setBounds(0, 0, width, height);
    else if (horizontal)
    {
        // The halves leave a gap of 5: at height 45 the name covers y 0 to 20 and the slider 25 to
        // 45. At height 46 half is still 20, and the last row stays empty.
        const int half = (height - 5) / 2;
        GetNameLabel().setBounds(0, 0, width, half);
        slider->setBounds(0, half + 5, width, half);
    }
    else
    {
        GetNameLabel().setBounds(0, 0, width, 20);
        slider->setBounds(0, 25, width, height - 25);
    }
}
} // namespace vyr::ScriptUI
