/*
 * Fits a button's caption between side indents that shrink on an edge joined to a neighbouring
 * button.
 */
#include "Vyr/UI/Widgets/ButtonTextLayout.h"

#include <algorithm>

namespace vyr
{
void DrawButtonTextFitted(juce::Graphics& g, juce::Button& button, const juce::Font& font)
{
    g.setFont(font);
    const int width = button.getWidth();
    const int height = button.getHeight();
    const int yIndent = std::min(4, button.proportionOfHeight(0.3f));
    const int cornerSize = std::min(width, height) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    // At 100 by 24 with a font 15 high, cornerSize is 12 and fontHeight 9: a free side gets min(9,
    // 2 + 12 / 2) = 8, a joined one min(9, 2 + 12 / 4) = 5.
    const int leftIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    g.drawFittedText(button.getButtonText(), leftIndent, yIndent, width - leftIndent - rightIndent,
                     height - 2 * yIndent, juce::Justification::centred, 2);
}
} // namespace vyr
