#pragma once

#include "Tessorin/UI/TzrLookAndFeel.h"

namespace tzr
{
/** The loop page's look: flat combo boxes with a chevron, drawn at half alpha and without it when disabled. */
class LoopViewLnF : public TzrLookAndFeel
{
  public:
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
};
} // namespace tzr
