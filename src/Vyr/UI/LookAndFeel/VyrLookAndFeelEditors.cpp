/*
 * Supplies the fonts and flat backgrounds of effect and parameter editors; colours are looked up
 * through the editor component, so one set on the editor itself wins over the look's.
 */
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <algorithm>

namespace vyr
{
namespace
{
constexpr float kEditorCornerSize = 5.0f;

// The label takes 70% of the height up to a cap of 12: height 10 gives 7, and from 18 upwards the
// result stays 12.
float EditorLabelHeight(int height)
{
    return std::min(0.7f * static_cast<float>(height), 12.0f);
}
} // namespace

juce::Font VyrLookAndFeel::GetEffectEditorTitleFont(int height)
{
    return GetDefaultFont(EditorLabelHeight(height));
}

juce::Font VyrLookAndFeel::GetParameterLabelFont(int height)
{
    return GetDefaultFont(EditorLabelHeight(height));
}

void VyrLookAndFeel::DrawEffectEditorBackground(juce::Graphics& g, juce::Component& editor, int width, int height)
{
    g.setColour(editor.findColour(effectEditorBackgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), kEditorCornerSize);
}

void VyrLookAndFeel::DrawEffectEditorTitleBar(juce::Graphics& g, juce::Component& editor, int, int width,
                                              int height)
{
    g.setColour(editor.findColour(effectEditorTitleBarColourId));
    g.fillRect(0, 0, width, height);
}

void VyrLookAndFeel::DrawParameterEditorBackground(juce::Graphics& g, juce::Component& editor)
{
    g.setColour(editor.findColour(parameterEditorBackgroundColourId));
    g.fillRoundedRectangle(editor.getLocalBounds().toFloat(), kEditorCornerSize);
}
} // namespace vyr
