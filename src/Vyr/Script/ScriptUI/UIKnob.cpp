/*
 * Binds a rotary slider and a value label to one parameter, each with a formatter of its own, and
 * places them beside the name label. The constructor sets the children up once; fonts and bounds
 * are worked out again on later look-and-feel, size or visibility changes.
 */
#include "Vyr/Script/ScriptUI/UIKnob.h"

#include "Vyr/Script/ScriptUI/WidgetValueFormatter.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamSlider.h"

namespace vyr::ScriptUI
{
UIKnob::UIKnob(const juce::String& name, EngineProxy& proxy, const String& elementPath, unsigned parameterId)
    : WidgetWrapper(name, nullptr), valueLabel(proxy, elementPath, parameterId)
{
    slider.reset(GetFactoryLookAndFeel().CreateParamSlider(proxy, elementPath, parameterId,
                                                          juce::Slider::RotaryVerticalDrag));
    slider->SetFormatter(new WidgetValueFormatter(*this, parameterId));
    SetWidget(slider);
    valueLabel.SetFormatter(new WidgetValueFormatter(*this, parameterId));
    valueLabel.setColour(juce::Label::textColourId, juce::Colour(kValueTextColour));
    valueLabel.setJustificationType(juce::Justification::topLeft);
    addAndMakeVisible(valueLabel);
    GetNameLabel().setJustificationType(juce::Justification::bottomLeft);
    // Fonts are set only in that method, so this call gives both labels their first one.
    lookAndFeelChanged();
}

UIKnob::~UIKnob() = default;

void UIKnob::SetValueLabelVisible(bool visible)
{
    if (valueLabel.isVisible() == visible)
        return;
    // Changing visibility leaves the knob's size alone, so the layout is run by hand.
    valueLabel.setVisible(visible);
    resized();
}

void UIKnob::lookAndFeelChanged()
{
    const juce::Font font = GetFactoryLookAndFeel().GetDefaultFont(kLabelFontHeight);
    GetNameLabel().setFont(font);
    valueLabel.setFont(font);
}

void UIKnob::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    slider->setBounds(0, 0, height, height);
    if (IsLabelVisible() || valueLabel.isVisible())
    {
        // At 200 by 45 half is 20: both labels start at x 50, 150 wide, the name at y 0 and the
        // value at y 25.
        const int half = (height - 5) / 2;
        GetNameLabel().setBounds(height + 5, 0, width - height - 5, half);
        valueLabel.setBounds(height + 5, half + 5, width - height - 5, half);
    }
}
} // namespace vyr::ScriptUI
