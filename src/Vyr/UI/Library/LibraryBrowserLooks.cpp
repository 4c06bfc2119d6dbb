/*
 * Supplies the browser's fonts, recoloured icons and two button looks. The font holder is made on
 * first use and belongs to JUCE's shutdown list; Medium and Regular go through it, so callers need
 * no test for a font that failed to load.
 */
#include "Vyr/UI/Library/LibraryBrowserLooks.h"

#include "Vyr/UI/LookAndFeel/DrawableCache.h"
#include "Vyr/UI/LookAndFeel/TTFonts.h"

namespace vyr
{
LibraryBrowserFonts* LibraryBrowserFonts::instance = nullptr;

LibraryBrowserFonts& LibraryBrowserFonts::getInstance()
{
    if (instance == nullptr)
    {
        auto* fonts = new LibraryBrowserFonts();
        vyr::TTFonts& files = vyr::TTFonts::Instance();
        // The height of 15 does not reach the callers: Medium and Regular set the wanted one on a
        // copy.
        fonts->medium = files.GetFont(vyr::VyrLookAndFeel::kResourceFontPath, true, 15.0f);
        fonts->regular = files.GetFont(vyr::VyrLookAndFeel::kResourceFontPath, true, 15.0f);
        instance = fonts;
    }
    return *instance;
}

// With the pointer cleared, a getInstance after the deletion makes a new object instead of using
// the deleted one.
LibraryBrowserFonts::~LibraryBrowserFonts()
{
    if (instance == this)
        instance = nullptr;
}

juce::Font LibraryBrowserFonts::Medium(float height)
{
    const std::optional<juce::Font>& font = getInstance().medium;
    return font ? font->withHeight(height) : juce::Font(height);
}

juce::Font LibraryBrowserFonts::Regular(float height)
{
    const std::optional<juce::Font>& font = getInstance().regular;
    return font ? font->withHeight(height) : juce::Font(height);
}

std::shared_ptr<juce::Drawable> makeColouredDrawable(const juce::String& path,
                                                     const std::vector<std::pair<juce::Colour, juce::Colour>>& colours)
{
    std::unique_ptr<juce::Drawable> drawable = vyr::DrawableCache::CreateDrawable(vyr::String(path));
    if (drawable == nullptr)
        return nullptr;
    // A later pair also hits what an earlier one produced: black to white, then white to grey,
    // leaves both grey.
    for (const auto& [from, to] : colours)
        drawable->replaceColour(from, to);
    return std::shared_ptr<juce::Drawable>(std::move(drawable));
}

LibraryBrowserHeaderButtonLnf::LibraryBrowserHeaderButtonLnf()
{
    setColour(juce::DrawableButton::backgroundColourId, juce::Colour(0xff2a2a2a));
}

void LibraryBrowserHeaderButtonLnf::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                         bool, bool down)
{
    // A colour set on the button itself wins over the one from this class's constructor, and the
    // colour passed in is ignored. Brightening keeps the alpha, so a transparent background stays
    // invisible when pressed.
    juce::Colour colour = button.findColour(juce::DrawableButton::backgroundColourId);
    if (down)
        colour = colour.brighter(0.4f);
    g.setColour(colour);
    g.fillRect(button.getLocalBounds());
    if (button.getToggleState())
    {
        g.setColour(juce::Colour(0xffd7d7d7));
        g.fillRect(0, button.getHeight() - 2, button.getWidth(), 2);
    }
}

void FavouriteButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool, bool)
{
    g.setColour(button.findColour(juce::DrawableButton::backgroundColourId));
    g.fillRect(button.getLocalBounds());
}
} // namespace vyr
