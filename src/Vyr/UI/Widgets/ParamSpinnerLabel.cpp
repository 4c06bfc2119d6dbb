/*
 * Adds keyboard stepping, a text for the unbound state and a text-sized hit area to the parameter
 * slider, whose binding, dragging and value display it reuses. A mouse press goes through the base
 * class and then takes the keyboard focus, and from then on the up and down keys reach keyPressed.
 * That method reads the bound value, adds or subtracts one step and writes the result to the
 * element, not to the slider.
 */
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Parameters/ParameterDescription.h"
#include "Vyr/Engine/Parameters/ParameterRegistry.h"

#include <cmath>

namespace vyr
{
ParamSpinnerLabel::ParamSpinnerLabel(EngineProxy& proxy)
    : ParamSlider(proxy, juce::Slider::RotaryVerticalDrag)
{
    SetLabelStyle();
}

ParamSpinnerLabel::ParamSpinnerLabel(EngineProxy& proxy, const String& path, unsigned id)
    : ParamSpinnerLabel(proxy)
{
    // Bound here and not through the base constructor, because a virtual call made while the base
    // is being built would not reach this class's ElementChanged.
    SetParameter(path, id);
}

ParamSpinnerLabel::~ParamSpinnerLabel() = default;

void ParamSpinnerLabel::ShowEmptyText()
{
    // Sent without notification, so the label's listeners do not take the placeholder for a typed
    // value.
    if (juce::Label* label = GetValueLabel())
        label->setText(emptyText.IsNull() ? juce::String() : emptyText.ToJuceString(),
                       juce::dontSendNotification);
}

void ParamSpinnerLabel::SetEmptyText(const String& text)
{
    emptyText = text;
    if (GetElement() == nullptr)
        ShowEmptyText();
}

void ParamSpinnerLabel::ElementChanged(const ElementChange& change)
{
    // The base handler goes first, so that the placeholder is the last text written when no
    // element is bound.
    ParamSlider::ElementChanged(change);
    if (GetElement() == nullptr)
        ShowEmptyText();
}

void ParamSpinnerLabel::mouseDown(const juce::MouseEvent& event)
{
    ParamSlider::mouseDown(event);
    // A settings panel that just opened keeps the focus its keys need.
    if (GetSettingsPanel() != nullptr)
        return;
    // JUCE gives the focus only to a component that wants it, so this has to come before the grab.
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
}

bool ParamSpinnerLabel::keyPressed(const juce::KeyPress& key)
{
    Element* element = GetElement();
    if (element == nullptr)
        return false;
    const int code = key.getKeyCode();
    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;
    const bool up = code == juce::KeyPress::upKey;
    const unsigned id = GetResolvedId();
    const ParameterRegistry& registry = ParameterRegistry::Instance();
    switch (GetTypeTag())
    {
    case ParameterType::Int:
    {
        const ParameterDescription<std::int32_t>* description = registry.FindInt(id);
        if (description == nullptr)
            return false;
        // Summed in 64 bits, so that a step past the 32-bit limits is caught by the range test and
        // does not wrap. The value is not clamped: with a range of 0 to 10, a step of 3 and a
        // value of 9, up gives 12 and the value stays 9.
        const std::int64_t next =
            static_cast<std::int64_t>(GetIntValue()) + (up ? description->step : -description->step);
        if (next < description->min || next > description->max)
            return true;
        GetEngineProxy().ParameterGestureBegin.Emit(*element, id);
        element->SetParameterDeferred(id, static_cast<std::int32_t>(next), IsDeferred());
        GetEngineProxy().ParameterGestureEnd.Emit(*element, id);
        return true;
    }
    case ParameterType::Float:
    {
        const ParameterDescription<float>* description = registry.FindFloat(id);
        if (description == nullptr)
            return false;
        const float next = GetFloatValue() + (up ? description->step : -description->step);
        // A NaN would pass both range comparisons, hence the separate finite test.
        if (!std::isfinite(next) || next < description->min || next > description->max)
            return true;
        GetEngineProxy().ParameterGestureBegin.Emit(*element, id);
        element->SetParameterDeferred(id, next, IsDeferred());
        GetEngineProxy().ParameterGestureEnd.Emit(*element, id);
        return true;
    }
    default:
        return false;
    }
}

bool ParamSpinnerLabel::hitTest(int x, int y)
{
    juce::Label* label = GetValueLabel();
    if (!hitTestOnText || label == nullptr)
        return ParamSlider::hitTest(x, y);
    // JUCE 7 has no integer string width: the font's width, rounded up.
    const int w = static_cast<int>(std::ceil(label->getFont().getStringWidthFloat(label->getText())));
    if (w >= getWidth())
        return true;
    const juce::BorderSize<int> border = label->getBorderSize();
    const juce::Rectangle<int> area = getLocalBounds()
                                          .withTrimmedLeft(border.getLeft())
                                          .withTrimmedRight(border.getLeft())
                                          .withTrimmedTop(border.getTop())
                                          .withTrimmedBottom(border.getTop());
    // The box is as wide as the text and as tall as the component, placed as the label justifies
    // it. A centred 40-pixel text in a 200-pixel component spans 80 to 120, so with the margin x
    // counts from 70 to 129.
    const juce::Rectangle<int> textBox =
        label->getJustificationType().appliedToRectangle(juce::Rectangle<int>(0, 0, w, getHeight()), area);
    return textBox.expanded(kHitMargin).contains(x, y);
}
} // namespace vyr
