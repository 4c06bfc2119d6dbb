/*
 * Shows a set of tags as toggle buttons in wrapping rows and turns clicks on them into a selection
 * that getSelectedTags reads back. setTags builds a button per distinct name, setUsedTags then
 * hides or dims those outside a set of ids, and resized flows what is left. A press reaches
 * mouseDown before the button toggles on release, so the other tags are cleared silently first and
 * onSelectionChanged then fires once, with the final selection.
 */
#include "Vyr/UI/Library/TagCloud.h"

namespace vyr
{
TagElement::TagElement(const vyr::DatabaseV2::Tag& shownTag)
    : juce::TextButton(ToJuceString(shownTag.name)), tag(shownTag)
{
    setButtonText(getName());
    setLookAndFeel(&lookAndFeel);
    setClickingTogglesState(true);
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xff333333));
    setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffd8d8d8));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xffd8d8d8));
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xff222222));
}

TagElement::~TagElement()
{
    // The look and feel is a member, gone before the base destructor runs, so the button must let
    // go of it here.
    setLookAndFeel(nullptr);
}

void TagElement::TagLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                      const juce::Colour& backgroundColour, bool, bool)
{
    g.setColour(backgroundColour);
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(), 6.0f);
}

TagCloud::TagCloud()
{
    addAndMakeVisible(viewport);
    viewport.setViewedComponent(&content, false);
}

TagCloud::~TagCloud()
{
    viewport.setViewedComponent(nullptr, false);
    elements.clear();
}

void TagCloud::setTags(const std::vector<vyr::DatabaseV2::Tag>& tags)
{
    // The new buttons start off, so the former selection is lost, and onSelectionChanged is not
    // called for that.
    elements.clear();
    for (const vyr::DatabaseV2::Tag& tag : tags)
    {
        if (elements.count(tag.name) != 0)
            continue; // the first tag of a name wins
        auto element = std::make_shared<TagElement>(tag);
        content.addAndMakeVisible(*element);
        element->addMouseListener(this, false);
        element->onClick = [this]
        {
            if (onSelectionChanged)
                onSelectionChanged();
        };
        elements.emplace(tag.name, std::move(element));
    }
    if (getWidth() >= 1 && getHeight() >= 1)
        resized();
}

int TagCloud::layoutTags(int width, bool measureOnly)
{
    int x = kMargin;
    int y = kMargin;
    bool any = false;
    for (auto& [name, element] : elements)
    {
        if (!element->isVisible())
            continue;
        any = true;
        const int w = element->getBestWidthForHeight(kElementHeight);
        // Width 100, tags 40 and 50 wide: the second would run from 50 to 100, past 95, so it goes
        // to x 5, y 28. The first tag of a row never wraps, however wide it is.
        if (x > kMargin && x + w > width - kMargin)
        {
            x = kMargin;
            y += kRowPitch;
        }
        if (!measureOnly)
            element->setBounds(x, y, w, kElementHeight);
        x += w + kMargin;
    }
    return any ? y + kRowPitch : emptyHeight;
}

std::vector<vyr::DatabaseV2::Tag> TagCloud::getSelectedTags() const
{
    std::vector<vyr::DatabaseV2::Tag> selected;
    for (const auto& [name, element] : elements)
    {
        // Toggled tags that are hidden or disabled keep their state but do not count until they
        // are used again.
        if (element->getToggleState() && element->isVisible() && element->isEnabled())
            selected.push_back(element->tag);
    }
    return selected;
}

void TagCloud::setUsedTags(const std::set<std::int64_t>& used)
{
    for (auto& [name, element] : elements)
    {
        const bool isUsed = used.count(element->tag.id) != 0;
        if (hideUnusedTags)
        {
            element->setVisible(isUsed);
            element->setAlpha(1.0f);
        }
        else
        {
            element->setEnabled(isUsed);
            element->setAlpha(isUsed ? 1.0f : 0.5f);
        }
    }
    resized();
}

void TagCloud::setHideUnusedTags(bool hide)
{
    if (hide == hideUnusedTags)
        return;
    hideUnusedTags = hide;
    for (auto& [name, element] : elements)
    {
        if (hide)
        {
            // isEnabled still tells which tags were in use, so it is read before setEnabled(true)
            // overwrites it.
            element->setVisible(element->isEnabled());
            element->setEnabled(true);
            element->setAlpha(1.0f);
        }
        else
        {
            const bool wasVisible = element->isVisible();
            element->setEnabled(wasVisible);
            element->setAlpha(wasVisible ? 1.0f : 0.5f);
            element->setVisible(true);
        }
    }
}

void TagCloud::scrollToFirstSelected()
{
    const juce::Rectangle<int> visible = viewport.getViewArea();
    const TagElement* first = nullptr;
    for (const auto& [name, element] : elements)
    {
        if (!element->getToggleState())
            continue;
        // One selected tag fully in view is enough: the view stays put.
        if (visible.contains(element->getBounds()))
            return;
        if (first == nullptr)
            first = element.get();
    }
    if (first != nullptr)
        viewport.setViewPosition(0, first->getY());
}

void TagCloud::resized()
{
    viewport.setBounds(getLocalBounds());
    int width = getWidth();
    // Measured at full width first; when that is too tall the scroll bar takes some width, so the
    // rows are measured again before they are placed.
    int height = layoutTags(width, true);
    if (width < 1)
        return;
    if (getHeight() < height)
    {
        width -= viewport.getScrollBarThickness();
        height = layoutTags(width, true);
    }
    content.setBounds(0, 0, width, height);
    layoutTags(width, false);
}

void TagCloud::mouseDown(const juce::MouseEvent& event)
{
    auto* clicked = dynamic_cast<TagElement*>(event.eventComponent);
    // The toggle state is still the one before the click. A press on a tag that is on leaves the
    // others alone, and the release turns it off.
    if (clicked == nullptr || event.mods.isCommandDown() || clicked->getToggleState())
        return;
    for (auto& [name, element] : elements)
    {
        if (element.get() != clicked)
            element->setToggleState(false, juce::dontSendNotification);
    }
}
} // namespace vyr
