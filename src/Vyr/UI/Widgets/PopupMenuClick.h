#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
/** The click that opens a widget's context actions instead of using the widget: the right button, or the
    left one with Ctrl (one-button mice). Every widget asks this one question. */
inline bool IsPopupMenuClick(const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}
} // namespace vyr
