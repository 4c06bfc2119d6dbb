/*
 * Shows a parameter's value as text over a background that this component paints itself. The
 * constructor makes the text label's own background and outline transparent, so that what paint()
 * draws stays visible behind the value.
 */
#include "Vyr/Script/ScriptUI/UISpinner.h"

#include "Vyr/Script/ScriptUI/WidgetValueFormatter.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"
#include "Vyr/UI/Widgets/ParamSpinnerLabel.h"

namespace vyr::ScriptUI
{
UISpinner::UISpinner(const juce::String& name, EngineProxy& proxy, const String& elementPath,
                     unsigned parameterId)
    : WidgetWrapper(name, nullptr)
{
    VyrLookAndFeel& lookAndFeel = GetFactoryLookAndFeel();
    valueBox.reset(lookAndFeel.CreateParamSpinnerLabel(proxy, elementPath, parameterId));
    valueBox->SetFormatter(new WidgetValueFormatter(*this, parameterId));
    SetWidget(valueBox);
    juce::Label& text = GetTextLabel();
    // Zero alpha: an opaque colour here would cover the image or fill.
    text.setColour(juce::Label::backgroundColourId, juce::Colour(0x00ffffffu));
    text.setColour(juce::Label::outlineColourId, juce::Colour(0x00ffffffu));
    text.setColour(juce::Label::textColourId, juce::Colour(kValueTextColour));
    text.setFont(lookAndFeel.GetDefaultFont(14.0f));
}

UISpinner::~UISpinner() = default;

juce::Label& UISpinner::GetTextLabel() noexcept
{
    // The spinner draws nothing but its label, made with the spinner.
    return *valueBox->GetValueLabel();
}

void UISpinner::SetBackgroundImage(const juce::Image& image)
{
    backgroundImage = image;
    repaint();
}

void UISpinner::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (IsLabelVisible())
    {
        // Two thirds of the width left after the gap of 5: at width 200 the name gets 390 / 3 =
        // 130, and the value box starts at 135 with the remaining 65.
        const int labelWidth = (2 * width - 10) / 3;
        GetNameLabel().setBounds(0, 0, labelWidth, height);
        valueBox->setBounds(labelWidth + 5, 0, width - labelWidth - 5, height);
    }
    else
        valueBox->setBounds(0, 0, width, height);
}

void UISpinner::paint(juce::Graphics& g)
{
    if (backgroundImage.isValid())
    {
        // Drawn at its own size from the top left corner, not scaled to the bounds; a valid image
        // replaces the fill altogether.
        g.drawImageAt(backgroundImage, 0, 0);
        return;
    }
    // The colour is looked up on the value box, not on its transparent text label; with none set
    // there, the fill is opaque black.
    g.setColour(valueBox->isColourSpecified(juce::Label::backgroundColourId)
                    ? valueBox->findColour(juce::Label::backgroundColourId)
                    : juce::Colour(0xff000000u));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
}
} // namespace vyr::ScriptUI
