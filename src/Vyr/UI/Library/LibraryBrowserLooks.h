#pragma once

#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vyr
{
/*  Fonts, recoloured icons and button looks shared by the library browser's components. The two browser
    fonts are the resource archive's DejaVu Sans (the product does not ship the faces the browser was drawn
    with); a font that cannot be read gives JUCE's default font of the wanted height.

    Threads: message thread. */

class LibraryBrowserFonts : public juce::DeletedAtShutdown
{
  public:
    /** Makes the instance and loads both fonts on first use. */
    static LibraryBrowserFonts& getInstance();
    ~LibraryBrowserFonts() override;

    std::optional<juce::Font> medium;
    std::optional<juce::Font> regular;

    /** The browser's font rule: the loaded font at height, else a default font of that height. */
    static juce::Font Medium(float height);
    static juce::Font Regular(float height);

  private:
    LibraryBrowserFonts() = default;
    static LibraryBrowserFonts* instance;
};

/** A fresh drawable of the resource file (relative to "$Resource/") with each (from, to) colour replaced in
    list order; empty when the file cannot be read. */
std::shared_ptr<juce::Drawable> makeColouredDrawable(const juce::String& path,
                                                     const std::vector<std::pair<juce::Colour, juce::Colour>>& colours);

/** The dark tab-style buttons of the browser header and filter bar: 0xff2a2a2a, brighter when pressed,
    a light bar under a toggled-on tab; hovering changes nothing. */
class LibraryBrowserHeaderButtonLnf : public vyr::VyrLookAndFeel
{
  public:
    LibraryBrowserHeaderButtonLnf();
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
};

/** The favourite star's plain background. */
class FavouriteButtonLookAndFeel : public vyr::VyrLookAndFeel
{
  public:
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
};
} // namespace vyr
