/*
 * Draws a title bar as a picture or as text and wraps it in a panel that opens and closes on a
 * click. The panel stacks a closed title, an open title and a transparent toggle button on the
 * same bounds. The button's toggle state is the only record of being open, and a click updates the
 * titles first, then the subclass, then the outside callback.
 */
#include "Vyr/UI/Library/CollapsiblePanel.h"

#include "Vyr/UI/Library/LibraryBrowserLooks.h"
#include "Vyr/UI/LookAndFeel/DrawableCache.h"

namespace vyr
{
TitlePanelSvg::TitlePanelSvg(const juce::String& title, const juce::String& picturePath)
{
    setName(title);
    if (picturePath.isNotEmpty())
        drawable = vyr::DrawableCache::CreateDrawable(vyr::String(picturePath));
    // No picture is a normal case: paint then writes the component's name, and resized has nothing
    // to place.
    if (drawable != nullptr)
    {
        drawable->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*drawable);
    }
}

void TitlePanelSvg::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff212121));
    if (drawable != nullptr)
        return;
    g.setColour(juce::Colours::white);
    g.setFont(LibraryBrowserFonts::Medium(17.0f));
    g.drawText(getName(), getLocalBounds().withTrimmedLeft(10), juce::Justification::centredLeft, true);
}

void TitlePanelSvg::resized()
{
    if (drawable == nullptr)
        return;
    // Leaves the picture about 12 pixels high: a height of 30 gives an inset of 9 and a box of 12.
    // An odd 31 gives 9.5, cut to 9, and a box of 13.
    const float inset = static_cast<float>(static_cast<int>((getHeight() - 12) * 0.5));
    juce::Rectangle<float> box = getLocalBounds().toFloat();
    box = juce::Rectangle<float>(box.getX() + inset, box.getY() + inset, std::max(0.0f, box.getWidth() - 2 * inset),
                                 std::max(0.0f, box.getHeight() - 2 * inset));
    drawable->setTransformToFit(box, juce::RectanglePlacement(juce::RectanglePlacement::xLeft |
                                                              juce::RectanglePlacement::xMid |
                                                              juce::RectanglePlacement::yMid));
}

Panel::Panel(const juce::String& title, const juce::String& closedPicture, const juce::String& openPicture)
    : closedTitle(title, closedPicture), openTitle(title, openPicture)
{
    setName(title);
    addAndMakeVisible(closedTitle);
    addAndMakeVisible(openTitle);
    // Added last so that it lies above both titles and gets the clicks; an alpha of 0 hides it but
    // does not stop mouse events.
    addAndMakeVisible(titleButton);
    titleButton.setClickingTogglesState(true);
    titleButton.setAlpha(0.0f);
    titleButton.onClick = [this]
    {
        ShowTitleForState();
        openStateChanged();
        if (onOpenStateChanged)
            onOpenStateChanged();
    };
    // Sent without notification, so the click handler does not run during construction, when the
    // virtual openStateChanged would not yet reach a subclass. The titles are therefore set by
    // hand below.
    titleButton.setToggleState(true, juce::dontSendNotification);
    ShowTitleForState();
}

void Panel::ShowTitleForState()
{
    closedTitle.setVisible(!IsOpen());
    openTitle.setVisible(IsOpen());
}

// Counts the title bar alone, whatever the width or state; a panel with content has to override it
// to get more room.
int Panel::getPreferredHeight(int)
{
    return kTitleHeight;
}

void Panel::openStateChanged()
{
}

void Panel::resized()
{
    const juce::Rectangle<int> bar(0, 0, getWidth(), TitleHeight());
    closedTitle.setBounds(bar);
    openTitle.setBounds(bar);
    titleButton.setBounds(bar);
}
} // namespace vyr
