#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/*  What a press or drag does on the bar-graph widgets (the multi slider and the arpeggiator's step lanes).
    On Linux JUCE's Command key is Ctrl, so Ctrl cannot both fine-adjust and open the menu: on these widgets
    the menu is the right button only, and every modifier combination of a left press keeps its editing
    gesture. One table so that the two widgets cannot drift apart. */
enum class MultiSliderGesture
{
    Menu,
    FineAdjust,
    DrawDefault,
    Draw,
};

enum class StepLaneGesture
{
    Menu,
    SetLength,
    DrawZero,
    Draw,
};

inline bool IsBarMenuClick(const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown();
}

/** Command (Ctrl here) fine-adjusts one bar; Alt draws the default value; otherwise the mouse draws. */
inline MultiSliderGesture ClassifyMultiSliderGesture(const juce::ModifierKeys& mods) noexcept
{
    if (IsBarMenuClick(mods))
        return MultiSliderGesture::Menu;
    if (mods.isCommandDown())
        return MultiSliderGesture::FineAdjust;
    if (mods.isAltDown())
        return MultiSliderGesture::DrawDefault;
    return MultiSliderGesture::Draw;
}

/** Shift sets the step length (and wins over Alt); Alt draws 0; otherwise the mouse draws. */
inline StepLaneGesture ClassifyStepLaneGesture(const juce::ModifierKeys& mods) noexcept
{
    if (IsBarMenuClick(mods))
        return StepLaneGesture::Menu;
    if (mods.isShiftDown())
        return StepLaneGesture::SetLength;
    if (mods.isAltDown())
        return StepLaneGesture::DrawZero;
    return StepLaneGesture::Draw;
}
} // namespace vyr
