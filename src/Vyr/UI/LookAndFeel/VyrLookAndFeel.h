#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class KeyboardComponent;

/*  The look-and-feel every look-and-feel of the editor derives from: LookAndFeel_V2 with the system's colour
    scheme installed by the constructor and the drawing of the system's own widgets (keyboard keys so far).

    Threads: message thread. */
class VyrLookAndFeel : public juce::LookAndFeel_V2
{
  public:
    enum ColourIds
    {
        effectEditorBackgroundColourId = 0x20003000,
        effectEditorTitleBarColourId = 0x20003001,
        effectEditorTextColourId = 0x20003002,
        effectsListTextColourId = 0x20003003,
        columnViewArrowColourId = 0x20004000,
        parameterEditorBackgroundColourId = 0x20009000,
    };

    /** The font every text is drawn with, from the resource archive (DejaVu Sans). */
    static constexpr const char* kResourceFontPath = "fonts/DejaVuSans.ttf";

    VyrLookAndFeel();
    ~VyrLookAndFeel() override = default;

    virtual int GetEffectEditorTitleHeight() { return 15; }
    /** The font texts of the system's own widgets start from: the resource font, JUCE's default sans
        serif while the resource archive cannot be read. */
    virtual juce::Font GetDefaultFont(float height);
    /** The resource font for JUCE's default sans-serif font, so that every text draws the same. */
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // Keyboard keys (orientation as JUCE's: 0 horizontal, 1 vertical facing left, 2 facing right).
    virtual void DrawWhiteNote(KeyboardComponent& keyboard, int note, juce::Graphics& g, int x, int y, int w, int h,
                               bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour);
    virtual void DrawBlackNote(KeyboardComponent& keyboard, int note, juce::Graphics& g, int x, int y, int w, int h,
                               bool isDown, bool isOver, juce::Colour noteFillColour);
    /** The note name with its octave on every C ("C3" for 60), nothing on other keys. */
    virtual juce::String GetWhiteNoteText(KeyboardComponent& keyboard, int note);
};
} // namespace vyr
