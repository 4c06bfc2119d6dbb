#pragma once

#include "Vyr/UI/LookAndFeel/ScreenLookAndFeel.h"

namespace tzr
{
/*  The product's look-and-feel, on the flat screen look. One instance serves the whole process: the first editor makes it JUCE's
    default look-and-feel (GetShared), and it stays until JUCE shuts down, so closing one editor never leaves
    another instance's editor drawing with a dead look-and-feel.

    Threads: message thread. */
class TzrLookAndFeel : public vyr::ScreenLookAndFeel
{
  public:
    /** The product's own ids. */
    enum ColourIds
    {
        headerBackgroundColourId = 0x30010000,
        headerTextColourId = 0x30010001,
        mainAreaBackgroundColourId = 0x30010002,
        keyboardStripBackgroundColourId = 0x30010003,
    };

    TzrLookAndFeel();

    /** The process's instance, made and installed as JUCE's default on the first call. */
    static TzrLookAndFeel& GetShared();

    bool areScrollbarButtonsVisible() override { return false; }
    int GetEffectEditorTitleHeight() override { return 20; }
};
} // namespace tzr
